#include "ZEQDeckLayout.h"

#include "UIButton.h"
#include "UIMotionEffect.h"
#include "UIView+UIQRemoveAllSubviews.h"
#include "ZEQImageNamed.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The screen's own layout (points of the portrait screen).
constexpr double kDeckBarHeight = 60;
constexpr double kSegmentHeight = 29;
constexpr double kBackButtonSize = 36;

// The deck title over the back panel. Every deck's back has its picture on the left and the room
// for its title on the right, between these shares of its width; a custom deck's title is the
// user's own and is shown there by the title field.
constexpr double kBackTitleLeft = 0.42;
constexpr double kBackTitleRight = 0.93;
// A long title takes two lines and a smaller size, typed or not, rather than being cut.
constexpr double kTitleHeight = 56;
constexpr double kTitleFontSize = 26;
constexpr double kTitleSmallestFontSize = 8;
constexpr int kTitleLines = 2;

// The screen's rows from the top of the canvas: the back image panel, the content area under it
// and the slot the papers come out of; the bar sits at the bottom. The canvas is 320 points wide
// everywhere, but a tablet's 3:4 screen makes it only 427 high: there the panel is lower and the
// slot moves up, so that a paper that has come out still shows its picture above the bar.
struct ZEQDeckScreenRows {
    double panelHeight;
    double contentTop;
    double slotTop;
};

ZEQDeckScreenRows rowsForCanvasHeight(double height)
{
    constexpr double kPhoneShortestHeight = 480;
    constexpr double kPaperShownAboveBar = 160;
    constexpr double kSlotBelowContentTop = 136;
    constexpr double kLeastContentAboveSlot = 50;
    const double panelHeight = height < kPhoneShortestHeight ? 150 : 180;
    const double contentTop = panelHeight + 6;
    const double room = height - kDeckBarHeight - kPaperShownAboveBar - contentTop;
    return {panelHeight, contentTop, contentTop + std::clamp(room, kLeastContentAboveSlot, kSlotBelowContentTop)};
}

} // namespace

ZEQDeckLayout::ZEQDeckLayout(const ui::Rect& canvas)
{
    const double width = canvas.width();
    const double height = canvas.height();
    const ZEQDeckScreenRows rows = rowsForCanvasHeight(height);
    m_root = ui::View::make({0, 0, width, height});
    m_root->setBackgroundColor(ZEQColor::black());

    m_blurredBackgroundView = std::make_shared<ui::ImageView>(ui::Rect{0, 0, width, height});
    m_blurredBackgroundView->setContentMode(ui::ContentMode::ScaleAspectFill);
    m_root->addSubview(m_blurredBackgroundView);

    m_backgroundTapView = ui::View::make({0, 0, width, height});
    m_root->addSubview(m_backgroundTapView);

    buildBackPanel(width, rows.panelHeight);
    buildContentArea(width, height, rows.contentTop);

    m_recordedMovieView = ui::View::make({(width - 250) / 2, rows.slotTop, 250, 0});
    m_root->addSubview(m_recordedMovieView);

    m_downloadProgressView = std::make_shared<ui::ProgressView>(ui::Rect{20, height - kDeckBarHeight - 8, width - 40, 4});
    m_downloadProgressView->setHidden(true);
    m_root->addSubview(m_downloadProgressView);

    m_buttonsView = ui::View::make({0, height - kDeckBarHeight, width, kDeckBarHeight});
    m_buttonsView->setClipsToBounds(true);
    m_root->addSubview(m_buttonsView);

    m_autoPlayButtonView = std::make_shared<ui::Button>(ui::Rect{width - 50, 6, 44, 44});
    m_autoPlayButtonView->setHidden(true);
    m_root->addSubview(m_autoPlayButtonView);
    m_deckContentVersionLabel = std::make_shared<ui::Label>(ui::Rect{width - 80, rows.panelHeight - 20, 70, 16});
    m_deckContentVersionLabel->setHidden(true);
    m_root->addSubview(m_deckContentVersionLabel);
}

void ZEQDeckLayout::buildBackPanel(double width, double panelHeight)
{
    m_descriptionBackgroundContainer = ui::View::make({0, 0, width, panelHeight});
    m_descriptionBackgroundContainer->setClipsToBounds(true);
    // The back is shown whole, its frame with all four lines. Where the panel's shape differs
    // from the back's (at the sides of the tablet's lower panel, a little on the phone's), the
    // back's own outermost pixels are drawn out to the panel's edges beneath it, so that the
    // header stays the deck's colours edge to edge and the shelf behind never shows in it.
    for (auto& fill : m_backEdgeFills) {
        fill = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 0, 0});
        fill->setContentMode(ui::ContentMode::ScaleToFill);
        fill->setHidden(true);
        m_descriptionBackgroundContainer->addSubview(fill);
    }
    m_descriptionBackgroundView = std::make_shared<ui::ImageView>(ui::Rect{0, 0, width, panelHeight});
    m_descriptionBackgroundView->setContentMode(ui::ContentMode::ScaleAspectFit);
    m_descriptionBackgroundContainer->addSubview(m_descriptionBackgroundView);
    m_deckTitle = std::make_shared<ui::TextField>(ui::Rect{50, panelHeight / 2 - kTitleHeight / 2, width - 100, kTitleHeight});
    m_deckTitle->setTextAlignment(ui::TextAlignment::Center);
    m_deckTitle->setFont(ui::Font::named("AvenirNext-BoldItalic", kTitleFontSize));
    m_deckTitle->setNumberOfLines(kTitleLines);
    m_deckTitle->setAdjustsFontSizeToFitWidth(true);
    m_deckTitle->setMinimumFontSize(kTitleSmallestFontSize);
    m_deckTitle->setTextColor(ZEQColor::white());
    m_descriptionBackgroundContainer->addSubview(m_deckTitle);
    m_root->addSubview(m_descriptionBackgroundContainer);

    // A dark disc with the bar's back arrow, so that the button stands out on any back image; it
    // keeps to the corner, clear of the disc with the deck's picture on the back.
    m_backgroundBackButton = std::make_shared<ui::Button>(ui::Rect{6, 6, kBackButtonSize, kBackButtonSize});
    m_backgroundBackButton->setImage(ZEQImageNamed("ThreeButtonsBackArrow"));
    m_backgroundBackButton->setBackgroundColor(ZEQColor::fromWhite(0, 0.5));
    m_backgroundBackButton->layer().setCornerRadius(kBackButtonSize / 2);
    m_backgroundBackButton->layer().setBorderWidth(1.5);
    m_backgroundBackButton->layer().setBorderColor(ZEQColor::fromWhite(1, 0.8));
    m_root->addSubview(m_backgroundBackButton);
}

void ZEQDeckLayout::buildContentArea(double width, double height, double contentTop)
{
    m_deckContentView = ui::View::make({10, contentTop, width - 20, height - kDeckBarHeight - contentTop - 6});
    // The deck's texts (its description, the results) are drawn in its text colour, which is
    // meant for a dark ground like the cover's.
    m_deckContentView->setBackgroundColor(ZEQColor::fromWhite(0.15, 0.85));
    m_deckContentView->setClipsToBounds(true);
    const double contentWidth = m_deckContentView->bounds().width();
    m_descriptionCardsSegmentedControl = std::make_shared<ui::SegmentedControl>(ui::Rect{10, 8, contentWidth - 20, kSegmentHeight},
                                                                                std::vector<std::string>{"Description", "Card Collection"});
    m_descriptionCardsSegmentedControl->setSelectedSegmentIndex(0);
    m_deckContentView->addSubview(m_descriptionCardsSegmentedControl);
    const double detailsTop = kSegmentHeight + 16;
    m_deckDetailsContainerView = ui::View::make({0, detailsTop, contentWidth, m_deckContentView->bounds().height() - detailsTop});
    m_deckContentView->addSubview(m_deckDetailsContainerView);
    m_root->addSubview(m_deckContentView);
}

void ZEQDeckLayout::addTiltEffects()
{
    auto vertical = std::make_shared<ui::InterpolatingMotionEffect>("center.y", ui::InterpolatingMotionEffectType::TiltAlongVerticalAxis);
    vertical->setMinimumRelativeValue(20);
    vertical->setMaximumRelativeValue(-20);
    auto horizontal = std::make_shared<ui::InterpolatingMotionEffect>("center.x",
                                                                      ui::InterpolatingMotionEffectType::TiltAlongHorizontalAxis);
    horizontal->setMinimumRelativeValue(20);
    horizontal->setMaximumRelativeValue(-20);
    auto group = std::make_shared<ui::MotionEffectGroup>();
    group->setMotionEffects({vertical, horizontal});
    m_blurredBackgroundView->addMotionEffect(group);
}

void ZEQDeckLayout::showOnlyBlurredBackground()
{
    m_root->setBackgroundColor(ZEQColor::clear());
    for (const auto& view : m_root->subviews())
        view->setHidden(view != m_blurredBackgroundView);
}

void ZEQDeckLayout::setupDeckDetailsContainerContent(const std::shared_ptr<ui::View>& view)
{
    UIView::removeAllSubviews(*m_deckDetailsContainerView);
    view->setFrame(m_deckDetailsContainerView->bounds());
    m_deckDetailsContainerView->addSubview(view);
}

void ZEQDeckLayout::replaceContentWith(const std::shared_ptr<ui::View>& view)
{
    UIView::removeAllSubviews(*m_deckContentView);
    view->setFrame(m_deckContentView->bounds());
    m_deckContentView->addSubview(view);
}

void ZEQDeckLayout::showBackImage(const ZEQImage& image, ZEQDeckType deckType)
{
    m_descriptionBackgroundView->setImage(image);
    fillAroundBackImage();
    placeDeckTitleOverBackImage(deckType);
}

namespace {

// The image's outermost column as an image of its own, to be stretched across a fill. Each pixel
// is the median, channel by channel, of its neighbours in the column, as many above as below
// (fewer near the ends): the back's colours and shading run on without a seam, but a spot of its
// pattern that touches the edge is not drawn out into a streak.
ZEQImage outermostColumn(const ZEQImage& image, int x)
{
    const int height = image.pixelHeight();
    std::vector<std::uint32_t> column(height);
    for (int y = 0; y < height; ++y)
        column[y] = image.pixel(x, y);
    const int reach = std::max(1, height / 8);
    ZEQImage strip = ZEQImage::make(1, height, image.scale());
    std::vector<std::uint32_t> channel;
    for (int y = 0; y < height; ++y) {
        const int around = std::min({reach, y, height - 1 - y});
        std::uint32_t argb = 0;
        for (int shift : {0, 8, 16, 24}) {
            channel.clear();
            for (int j = y - around; j <= y + around; ++j)
                channel.push_back((column[j] >> shift) & 0xFF);
            std::nth_element(channel.begin(), channel.begin() + channel.size() / 2, channel.end());
            argb |= channel[channel.size() / 2] << shift;
        }
        strip.setPixel(0, y, argb);
    }
    return strip;
}

} // namespace

// Every back we ship is narrower than the panel's shape: it leaves room at the sides, none above
// or below.
void ZEQDeckLayout::fillAroundBackImage()
{
    const ZEQImage& image = m_descriptionBackgroundView->image();
    const ui::Rect panel = m_descriptionBackgroundContainer->bounds();
    const ui::Rect back = backImageRect();
    const bool roomAtTheSides = !image.isNull() && back.width() < panel.width() - 0.5;
    for (auto& fill : m_backEdgeFills)
        fill->setHidden(!roomAtTheSides);
    if (!roomAtTheSides)
        return;
    // Each strip reaches a point under the back, so that no seam opens between them.
    constexpr double kUnderBack = 1;
    m_backEdgeFills[0]->setFrame({0, back.minY(), back.minX() + kUnderBack, back.height()});
    m_backEdgeFills[0]->setImage(outermostColumn(image, 0));
    m_backEdgeFills[1]->setFrame({back.maxX() - kUnderBack, back.minY(), panel.width() - back.maxX() + kUnderBack, back.height()});
    m_backEdgeFills[1]->setImage(outermostColumn(image, image.pixelWidth() - 1));
}

// Where the back is drawn in the panel: as large as fits, centred.
ui::Rect ZEQDeckLayout::backImageRect() const
{
    const ui::Rect panel = m_descriptionBackgroundContainer->bounds();
    const ZEQImage& image = m_descriptionBackgroundView->image();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return panel;
    const double scale = std::min(panel.width() / image.width(), panel.height() / image.height());
    const double width = image.width() * scale;
    const double height = image.height() * scale;
    return {(panel.width() - width) / 2, (panel.height() - height) / 2, width, height};
}

// A deck's back carries its title in its picture, except a custom deck's: its title is the
// user's, so the title field shows it in the back's title room, where it can be renamed.
void ZEQDeckLayout::placeDeckTitleOverBackImage(ZEQDeckType deckType)
{
    if (deckType != ZEQDeckTypeCustom) {
        m_deckTitle->setHidden(true);
        return;
    }
    const ui::Rect back = backImageRect();
    m_deckTitle->setFrame({back.minX() + back.width() * kBackTitleLeft, back.midY() - kTitleHeight / 2,
                           back.width() * (kBackTitleRight - kBackTitleLeft), kTitleHeight});
    m_deckTitle->setHidden(false);
}
