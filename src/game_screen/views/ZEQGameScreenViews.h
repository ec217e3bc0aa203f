#pragma once

// The views of the game screen: built once with the screen's root view, laid out for the deck's
// cards, and set to each step's look by the objects of the round (the card dealer, the clocks) and
// the screen itself. The views are open members: the objects of the round and the tests reach
// them directly. Main thread only.

#include "UIGeometry.h"
#include "ZEQCardResult.h"
#include "ZEQImage.h"

#include <functional>
#include <memory>

namespace ui {
class CircularProgressView;
class ImageView;
class Label;
class VideoView;
class View;
}

class ZEQGameScreenViews {
public:
    // A card on the screen: its picture in a white border, and the term on a bubble beneath.
    struct Card {
        std::shared_ptr<ui::View> view;
        std::shared_ptr<ui::View> borderView;
        std::shared_ptr<ui::ImageView> imageView;
        std::shared_ptr<ui::View> termBorderView;
        std::shared_ptr<ui::ImageView> termBubbleView;
        std::shared_ptr<ui::Label> termLabel;
    };

    // Builds the views into a new root view of the screen's landscape size; `onKey` hears the
    // keys pressed while the root is the first responder (true: the key was used).
    std::shared_ptr<ui::View> makeRootView(std::function<bool(int key)> onKey);

    // The look before the round starts: the start screen over the mirrored preview, no card.
    // `keysMoveTheDevice`: the keys stand in for the motion sensors, and the start picture says
    // which one starts the round.
    void showStartScreen(bool keysMoveTheDevice);
    // Lays the cards out in the screen's own points: square, or as wide as the screen for wide
    // cards; cards with backgrounds fill their border, which has no width then.
    void layoutCardsArea(bool cardsAreWide, bool hasCardBackgrounds);
    // The deck screen's blurred picture over the game, which stands in its place beneath.
    void showBlurryBackground(const ZEQImage& image);
    void showGuessedState(ZEQGuessedState state);
    // The time-up icon wiggles until the screen goes.
    void wiggleGameStateIcon();
    // The start pictures are numbered 1 to 3.
    ui::ImageView& gameStartImageView(int number) const;

    std::shared_ptr<ui::View> rootView;
    std::shared_ptr<ui::View> gameContainerView;
    std::shared_ptr<ui::ImageView> blurryBackgroundImageView;
    std::shared_ptr<ui::VideoView> cameraView;
    std::shared_ptr<ui::View> gameCardsView;
    Card currentCard;
    Card nextCard;
    std::shared_ptr<ui::View> gameStartView;
    std::shared_ptr<ui::ImageView> gameStartImageViews[3];
    // Over the first start picture, so that it goes when the forehead is reached.
    std::shared_ptr<ui::ImageView> gameStartKeysImageView;
    std::shared_ptr<ui::Label> countDownLabel;
    std::shared_ptr<ui::View> gameStateView;
    std::shared_ptr<ui::ImageView> gameStateImageView;
    std::shared_ptr<ui::CircularProgressView> circularProgressView;
    std::shared_ptr<ui::Label> gameTimeLabel;

private:
    void makeCardViews();
    void makeStartViews(ui::Rect bounds);
    void setBubbleImages();
};
