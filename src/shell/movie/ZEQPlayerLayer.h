#pragma once

#include "ZEQMoviePlayer.h"
#include "UIVideoView.h"

#include <memory>

// What shows a movie player's pictures on screen: a video view fed by the player through the
// view's latest-frame slot. Its geometry (anchor point, bounds, position, transform) is that of
// the view's layer. Main thread only.
class ZEQPlayerLayer {
public:
    static std::shared_ptr<ZEQPlayerLayer> make();
    static std::shared_ptr<ZEQPlayerLayer> playerLayerWithPlayer(std::shared_ptr<ZEQMoviePlayer> player);
    ~ZEQPlayerLayer();

    const std::shared_ptr<ui::VideoView>& view() const { return m_view; }
    ui::Layer& layer() const { return m_view->layer(); }
    const std::shared_ptr<ZEQMoviePlayer>& player() const { return m_player; }
    // The new player's pictures go to this view (and the old player's nowhere).
    void setPlayer(std::shared_ptr<ZEQMoviePlayer> player);
    void setVideoGravity(ui::VideoGravity gravity) { m_view->setVideoGravity(gravity); }

private:
    ZEQPlayerLayer();

    std::shared_ptr<ui::VideoView> m_view;
    std::shared_ptr<ui::VideoFrameSlot> m_slot;
    std::shared_ptr<ZEQMovieVideoOutput> m_output;
    std::shared_ptr<ZEQMoviePlayer> m_player;
};
