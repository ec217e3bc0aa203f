/*
 * Connects a movie player to a video view through an output object that forwards pictures into the
 * frame slot the view was given. The view and slot stay the same for the layer's lifetime;
 * changing players only moves the output from one to the other.
 */
#include "ZEQPlayerLayer.h"

namespace {

// Hands the player's pictures to the view's slot.
class SlotOutput final : public ZEQMovieVideoOutput {
public:
    explicit SlotOutput(std::shared_ptr<ui::VideoFrameSlot> slot)
        : m_slot(std::move(slot))
    {
    }
    void publishImage(const ZEQImage& image) override { m_slot->publish(image); }
    void clearImage() override { m_slot->clear(); }

private:
    std::shared_ptr<ui::VideoFrameSlot> m_slot;
};

} // namespace

ZEQPlayerLayer::ZEQPlayerLayer()
    : m_view(ui::VideoView::make())
    , m_slot(std::make_shared<ui::VideoFrameSlot>())
    , m_output(std::make_shared<SlotOutput>(m_slot))
{
    m_view->setFrameSlot(m_slot);
}

ZEQPlayerLayer::~ZEQPlayerLayer()
{
    // The player can outlive this layer or have been given another output since, so only this
    // layer's own output is taken off.
    if (m_player && m_player->videoOutput() == m_output)
        m_player->setVideoOutput(nullptr);
}

std::shared_ptr<ZEQPlayerLayer> ZEQPlayerLayer::make()
{
    return std::shared_ptr<ZEQPlayerLayer>(new ZEQPlayerLayer());
}

std::shared_ptr<ZEQPlayerLayer> ZEQPlayerLayer::playerLayerWithPlayer(std::shared_ptr<ZEQMoviePlayer> player)
{
    auto layer = make();
    layer->setPlayer(std::move(player));
    return layer;
}

void ZEQPlayerLayer::setPlayer(std::shared_ptr<ZEQMoviePlayer> player)
{
    if (player == m_player)
        return;
    if (m_player && m_player->videoOutput() == m_output)
        m_player->setVideoOutput(nullptr);
    m_player = std::move(player);
    // Without a new player nothing would replace the last picture, so the slot is emptied.
    if (m_player)
        m_player->setVideoOutput(m_output);
    else
        m_slot->clear();
}
