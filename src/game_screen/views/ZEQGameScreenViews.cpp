/*
 * Builds the view tree of the game screen and switches it between the start screen, the cards and
 * the outcome of a card. makeRootView must come first, because it fills the view members that the
 * other methods use without a check. The root holds the background picture and the game container;
 * the container holds, from back to front, the camera, the cards, the progress ring, the time, the
 * start views and the countdown number. The cards are made without frames: layoutCardsArea sizes
 * them and then fits the bubble images to those sizes.
 */
#include "ZEQGameScreenViews.h"

#include "UIAnimation.h"
#include "UIApplication.h"
#include "UICircularProgressView.h"
#include "UIImage+ZEQAdditions.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UIScreen.h"
#include "UIVideoView.h"
#include "UIWindow.h"
#include "ZEQImageNamed.h"

#include <algorithm>
#include <limits>
#include <numbers>
#include <string>

namespace {

const ZEQColor kStartWaitingColor{10.0 / 256, 110.0 / 256, 193.0 / 256, 1};

// The screen's own landscape size in points of the screen (long side first).
ui::Size gameScreenLandscapeSize()
{
    // 400 by 800 and 800 by 400 both give 800 by 400, so the layout does not depend on how the
    // screen is turned at the moment.
    ui::Size size = ui::Screen::main().bounds().size;
    return {std::max(size.width, size.height), std::min(size.width, size.height)};
}

// A view that hands the keys of the virtual motion device to its screen.
class ZEQGameView : public ui::View {
public:
    using View::View;
    std::function<bool(int)> onKey;
    bool canBecomeFirstResponder() const override { return true; }
    bool keyPressed(const ui::KeyEvent& event) override
    {
        // A handler that returns true uses the key up. With no handler, or when it returns false,
        // the key goes on to the plain view's handling.
        if (onKey && onKey(static_cast<int>(event.key)))
            return true;
        return View::keyPressed(event);
    }
};

// Makes one card without frames. The picture lies inside the border view, which clips it to the
// rounded corners; the term's banner is added beside the border view and after it, so it is drawn
// over the picture and is not clipped by those corners.
ZEQGameScreenViews::Card makeGameCard()
{
    ZEQGameScreenViews::Card card;
    card.view = ui::View::make();
    card.borderView = ui::View::make();
    card.borderView->setBackgroundColor(ZEQColor::white());
    card.borderView->layer().setBorderColor(ZEQColor::white());
    card.borderView->layer().setBorderWidth(6);
    card.borderView->layer().setCornerRadius(12);
    card.borderView->setClipsToBounds(true);
    card.imageView = std::make_shared<ui::ImageView>();
    card.imageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    card.imageView->setClipsToBounds(true);
    card.borderView->addSubview(card.imageView);
    card.view->addSubview(card.borderView);
    card.termBorderView = ui::View::make();
    card.termBubbleView = std::make_shared<ui::ImageView>();
    card.termBubbleView->setContentMode(ui::ContentMode::ScaleToFill);
    card.termLabel = std::make_shared<ui::Label>();
    card.termLabel->setFont(ui::Font::boldSystemFont(26));
    card.termLabel->setTextColor(ZEQColor::black());
    card.termLabel->setTextAlignment(ui::TextAlignment::Center);
    card.termLabel->setAdjustsFontSizeToFitWidth(true);
    // A long term shrinks to fit its label, down to 26 * 0.4 = 10.4 points.
    card.termLabel->setMinimumScaleFactor(0.4);
    card.termBorderView->addSubview(card.termBubbleView);
    card.termBorderView->addSubview(card.termLabel);
    card.view->addSubview(card.termBorderView);
    return card;
}

void layoutGameCard(const ZEQGameScreenViews::Card& card, ui::Rect frame, bool hasCardBackgrounds)
{
    constexpr double kTermHeight = 56;
    card.view->setFrame(frame);
    ui::Rect bounds(0, 0, frame.width(), frame.height());
    card.borderView->setFrame(bounds);
    // With a border of 6, a card of 780 by 380 has a picture of 768 by 368. With card backgrounds
    // the picture fills the whole card.
    double inset = hasCardBackgrounds ? 0 : card.borderView->layer().borderWidth();
    card.imageView->setFrame(bounds.insetBy(inset, inset));
    // The banner takes the middle 80 percent of the width and ends 12 points above the card's
    // lower edge. On a card of 780 by 380 it lies at (78, 312) and measures 624 by 56; the label
    // in it is 592 by 30, which leaves 24 points below for the tail.
    ui::Rect banner(bounds.width() * 0.1, bounds.height() - kTermHeight - 12, bounds.width() * 0.8, kTermHeight);
    card.termBorderView->setFrame(banner);
    card.termBubbleView->setFrame({0, 0, banner.width(), banner.height()});
    // The bubble's tail takes its lower part; the term sits in its body.
    card.termLabel->setFrame({16, 2, banner.width() - 32, banner.height() - 26});
}

} // namespace

std::shared_ptr<ui::View> ZEQGameScreenViews::makeRootView(std::function<bool(int key)> onKey)
{
    ui::Size screen = gameScreenLandscapeSize();
    auto root = std::make_shared<ZEQGameView>(ui::Rect(0, 0, screen.width, screen.height));
    root->setBackgroundColor(ZEQColor::black());
    root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    root->onKey = std::move(onKey);
    rootView = root;
    ui::Rect bounds = root->bounds();
    auto fill = ui::FlexibleWidth | ui::FlexibleHeight;

    blurryBackgroundImageView = std::make_shared<ui::ImageView>(bounds);
    blurryBackgroundImageView->setContentMode(ui::ContentMode::ScaleToFill);
    // Added before the container, so the game covers it until showBlurryBackground brings it to
    // the front.
    root->addSubview(blurryBackgroundImageView);

    gameContainerView = ui::View::make(bounds);
    gameContainerView->setAutoresizingMask(fill);
    gameContainerView->setClipsToBounds(true);
    gameContainerView->setBackgroundColor(ZEQColor::black());
    root->addSubview(gameContainerView);

    cameraView = ui::VideoView::make(bounds);
    cameraView->setAutoresizingMask(fill);
    gameContainerView->addSubview(cameraView);

    makeCardViews();

    // On a root 800 wide the ring starts at 744 and ends 12 points from the right edge. The
    // flexible left and bottom margins keep it in the top right corner when the container is
    // resized.
    circularProgressView = std::make_shared<ui::CircularProgressView>(ui::Rect(bounds.width() - 56, 12, 44, 44));
    circularProgressView->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleBottomMargin);
    gameContainerView->addSubview(circularProgressView);

    gameTimeLabel = std::make_shared<ui::Label>(ui::Rect(bounds.width() - 80, 60, 70, 20));
    gameTimeLabel->setTextAlignment(ui::TextAlignment::Center);
    gameContainerView->addSubview(gameTimeLabel);

    // Made last so that the start views and the countdown number lie over the cards, the ring and
    // the time.
    makeStartViews(bounds);
    return root;
}

void ZEQGameScreenViews::makeCardViews()
{
    gameCardsView = ui::View::make();
    // With all four margins flexible the cards area keeps its size when the container is resized;
    // only the space around it changes.
    gameCardsView->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleRightMargin | ui::FlexibleTopMargin | ui::FlexibleBottomMargin);
    gameContainerView->addSubview(gameCardsView);
    currentCard = makeGameCard();
    nextCard = makeGameCard();
    gameCardsView->addSubview(currentCard.view);
    gameCardsView->addSubview(nextCard.view);

    // Added after both cards, so that its tint and icon cover whichever card is showing.
    gameStateView = ui::View::make();
    gameStateImageView = std::make_shared<ui::ImageView>();
    gameStateImageView->setContentMode(ui::ContentMode::ScaleAspectFit);
    gameStateView->addSubview(gameStateImageView);
    gameCardsView->addSubview(gameStateView);
}

void ZEQGameScreenViews::makeStartViews(ui::Rect bounds)
{
    auto fill = ui::FlexibleWidth | ui::FlexibleHeight;
    gameStartView = ui::View::make(bounds);
    gameStartView->setAutoresizingMask(fill);
    for (int i = 0; i < 3; ++i) {
        gameStartImageViews[i] = std::make_shared<ui::ImageView>(bounds);
        gameStartImageViews[i]->setAutoresizingMask(fill);
        gameStartImageViews[i]->setContentMode(ui::ContentMode::ScaleAspectFit);
        // The image names count from 1 while the array counts from 0; gameStartImageView() makes
        // the same shift.
        gameStartImageViews[i]->setImage(ZEQImageNamed("GameStart" + std::to_string(i + 1)));
        gameStartView->addSubview(gameStartImageViews[i]);
    }
    gameStartKeysImageView = std::make_shared<ui::ImageView>(gameStartImageViews[0]->bounds());
    gameStartKeysImageView->setAutoresizingMask(fill);
    gameStartKeysImageView->setContentMode(ui::ContentMode::ScaleAspectFit);
    gameStartKeysImageView->setImage(ZEQImageNamed("GameStartKeys"));
    // As a subview of the first start image, the keys picture fades along with that image's alpha
    // and needs no fading of its own.
    gameStartImageViews[0]->addSubview(gameStartKeysImageView);
    gameContainerView->addSubview(gameStartView);

    countDownLabel = std::make_shared<ui::Label>(bounds);
    countDownLabel->setAutoresizingMask(fill);
    countDownLabel->setFont(ui::Font::boldSystemFont(150));
    countDownLabel->setTextColor(ZEQColor::white());
    countDownLabel->setTextAlignment(ui::TextAlignment::Center);
    gameContainerView->addSubview(countDownLabel);
}

void ZEQGameScreenViews::showStartScreen(bool keysMoveTheDevice)
{
    // The players see themselves as in a mirror: the preview turned half round the vertical axis.
    ui::Transform3D mirror = ui::Transform3D::identity();
    // This entry adds perspective, with the eye 1 / 0.002 = 500 points away. After exactly half a
    // turn the picture is flat again, so the perspective shows only at angles in between.
    mirror.m34 = -0.002;
    cameraView->layer().setTransform(mirror.rotated(-std::numbers::pi, 0, 1, 0));

    // The state view is cleared rather than hidden, so it stays in place without a tint until
    // showGuessedState colours it.
    gameStateView->setBackgroundColor(std::nullopt);
    gameStateView->setHidden(false);
    currentCard.view->setHidden(true);
    nextCard.view->setHidden(true);
    gameStartView->setBackgroundColor(kStartWaitingColor);
    gameStartView->setHidden(false);
    // The three images lie on top of each other, so their alphas decide which one is seen; the
    // start screen begins with the first.
    gameStartImageViews[0]->setAlpha(1);
    gameStartImageViews[1]->setAlpha(0);
    gameStartImageViews[2]->setAlpha(0);
    gameStartKeysImageView->setHidden(!keysMoveTheDevice);
    gameTimeLabel->setText("01:00");
    gameTimeLabel->setHidden(true);
    countDownLabel->setHidden(true);
}

void ZEQGameScreenViews::setBubbleImages()
{
    // The bubble stretches between its caps (top 22, left 22, bottom 31, right 48).
    ZEQImage bubble = ZEQImageNamed("GameBubble");
    for (auto* view : {currentCard.termBubbleView.get(), nextCard.termBubbleView.get()}) {
        // The size comes from the frames that layoutGameCard set, so this must run after the
        // layout and again whenever the layout changes.
        ui::Size size = view->bounds().size;
        // With no image or no area there is nothing to resize; the image is set as it is and one
        // card's case does not stop the other's.
        if (bubble.isNull() || size.width <= 0 || size.height <= 0) {
            view->setImage(bubble);
            continue;
        }
        // For a banner of 624 by 56 the caps take 70 points of the width and 53 of the height, so
        // a strip of 554 by 3 points is left to stretch while the corners and the tail keep their
        // shape.
        view->setImage(UIImage::resizeImageToSize(bubble, size, {22, 22, 31, 48}, {}, std::nullopt));
    }
}

void ZEQGameScreenViews::layoutCardsArea(bool cardsAreWide, bool hasCardBackgrounds)
{
    // A layer's border is drawn over its subviews, so it has to go when the picture fills the
    // whole card.
    if (hasCardBackgrounds) {
        currentCard.borderView->layer().setBorderWidth(0);
        nextCard.borderView->layer().setBorderWidth(0);
    }
    // The cards are laid out in the screen's own points, whatever the window's canvas scale.
    ui::Size screen = gameScreenLandscapeSize();
    // On a screen of 800 by 400, wide cards get an area of 800 by 400 and the others a square of
    // 400 by 400.
    double width = cardsAreWide ? screen.width : screen.height;
    ui::Rect root = rootView->bounds();
    // The area is placed by bounds and centre rather than by its frame, because a view's frame
    // also depends on its transform, and this one is about to get a transform.
    gameCardsView->setBounds({0, 0, width, screen.height});
    gameCardsView->setCenter({root.midX(), root.midY()});
    ui::AffineTransform windowTransform = ui::AffineTransform::identity();
    if (auto* window = ui::Application::shared().keyWindow())
        windowTransform = window->transform();
    // The inverse cancels the window's own transform: in a window scaled by 1.5 the cards are
    // scaled by 1 / 1.5, so one unit of the layout stays one point of the screen. Without a key
    // window the identity leaves the cards as they are.
    gameCardsView->setTransform(windowTransform.inverted());

    // Both cards and the state view share this frame, so they cover each other exactly: an area of
    // 800 by 400 gives 780 by 380 at (10, 10).
    ui::Rect cardFrame = ui::Rect(0, 0, width, screen.height).insetBy(10, 10);
    layoutGameCard(currentCard, cardFrame, hasCardBackgrounds);
    layoutGameCard(nextCard, cardFrame, hasCardBackgrounds);
    gameStateView->setFrame(cardFrame);
    double icon = std::min(cardFrame.width(), cardFrame.height()) * 0.5;
    // The icon is placed in the state view's own coordinates, without the margin of 10: in a frame
    // of 780 by 380 it is 190 wide and lies at (295, 95).
    gameStateImageView->setFrame({(cardFrame.width() - icon) / 2, (cardFrame.height() - icon) / 2, icon, icon});
    // This comes last because it reads the bubble views' new sizes.
    setBubbleImages();
}

void ZEQGameScreenViews::showBlurryBackground(const ZEQImage& image)
{
    // The desktop's window turns with the screen, so the deck screen's picture is seen as it was,
    // upright and filling the landscape screen (not turned a quarter, as for a device that the
    // player still holds upright). It lies over the game, which stands in its place from the first
    // frame: the hand-over is a cross-fade, with no frame of a game screen half in place.
    auto& background = *blurryBackgroundImageView;
    background.setImage(image);
    // The transform is reset before the frame is set, since a frame is worked out through the
    // transform in force.
    background.setTransform(ui::AffineTransform::identity());
    background.setFrame(rootView->bounds());
    background.setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    background.setContentMode(ui::ContentMode::ScaleAspectFill);
    // Aspect fill can make the picture larger than the view; clipping keeps the excess from being
    // drawn.
    background.setClipsToBounds(true);
    // Alpha and visibility are put back here, so the method also works after an earlier picture
    // was faded out or hidden.
    background.setAlpha(1);
    background.setHidden(false);
    rootView->bringSubviewToFront(blurryBackgroundImageView.get());
    gameContainerView->setTransform(ui::AffineTransform::identity());
}

void ZEQGameScreenViews::showGuessedState(ZEQGuessedState state)
{
    // The tint comes from the same ZEQCardResult function as the movie overlay's, but the icon
    // from a different one, so a new outcome needs an image for the screen and one for the movie.
    gameStateView->setBackgroundColor(ZEQCardResult::colorForGuessedState(state));
    gameStateView->setHidden(false);
    gameStateImageView->setImage(ZEQCardResult::imageForGuessedState(state));
}

void ZEQGameScreenViews::wiggleGameStateIcon()
{
    // The angle is 5 degrees in radians; the icon swings this far to either side of upright.
    constexpr double kWiggle = 0.0872664626;
    // The layer itself stands at the animation's first angle, so the swing starts without a jump.
    gameStateImageView->layer().setTransform(ui::Transform3D::makeRotation(kWiggle, 0, 0, 1));
    ui::BasicAnimation wiggle("transform");
    wiggle.fromValue = ui::Transform3D::makeRotation(kWiggle, 0, 0, 1);
    wiggle.toValue = ui::Transform3D::makeRotation(-kWiggle, 0, 0, 1);
    wiggle.duration = 0.1;
    // Each way takes 0.1 seconds, so one swing there and back takes 0.2. The repeat count has no
    // end, so the icon keeps moving until the animation is taken off the layer.
    wiggle.autoreverses = true;
    wiggle.repeatCount = std::numeric_limits<double>::infinity();
    gameStateImageView->layer().addAnimation(wiggle, "wiggle");
}

ui::ImageView& ZEQGameScreenViews::gameStartImageView(int number) const
{
    // Numbers run from 1 to 3, and others go to the nearest end: 0 gives the first image, 7 the
    // third. The array is therefore never read out of range, but its views must have been made by
    // makeStartViews.
    return *gameStartImageViews[std::clamp(number, 1, 3) - 1];
}
