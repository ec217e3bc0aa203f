#pragma once

// The deck screen's views and where they sit: the blurred shelf behind, the back image panel with
// the title field, the content area (the description/card-grid switch over its details), the slot
// the papers come out of, the download progress and the strip the bars slide through. The deck
// screen builds it in `loadView` and keeps it; it also switches what the content area shows.
// Main thread only.

#include "UIImageView.h"
#include "UILabel.h"
#include "UIProgressView.h"
#include "UISegmentedControl.h"
#include "UITextField.h"
#include "UIView.h"
#include "ZEQDeckTypes.h"
#include "ZEQImage.h"

#include <memory>

namespace ui {
class Button;
}

class ZEQDeckLayout {
public:
    // The views of a canvas this size; `root()` is the screen's view.
    explicit ZEQDeckLayout(const ui::Rect& canvas);

    const std::shared_ptr<ui::View>& root() const { return m_root; }
    const std::shared_ptr<ui::ImageView>& blurredBackgroundView() const { return m_blurredBackgroundView; }
    const std::shared_ptr<ui::View>& backgroundTapView() const { return m_backgroundTapView; }
    const std::shared_ptr<ui::View>& descriptionBackgroundContainer() const { return m_descriptionBackgroundContainer; }
    const std::shared_ptr<ui::ImageView>& descriptionBackgroundView() const { return m_descriptionBackgroundView; }
    const std::shared_ptr<ui::TextField>& deckTitle() const { return m_deckTitle; }
    const std::shared_ptr<ui::Button>& backgroundBackButton() const { return m_backgroundBackButton; }
    const std::shared_ptr<ui::View>& deckContentView() const { return m_deckContentView; }
    const std::shared_ptr<ui::SegmentedControl>& descriptionCardsSegmentedControl() const { return m_descriptionCardsSegmentedControl; }
    const std::shared_ptr<ui::View>& deckDetailsContainerView() const { return m_deckDetailsContainerView; }
    const std::shared_ptr<ui::View>& recordedMovieView() const { return m_recordedMovieView; }
    const std::shared_ptr<ui::ProgressView>& downloadProgressView() const { return m_downloadProgressView; }
    const std::shared_ptr<ui::View>& buttonsView() const { return m_buttonsView; }
    const std::shared_ptr<ui::Button>& autoPlayButtonView() const { return m_autoPlayButtonView; }
    const std::shared_ptr<ui::Label>& deckContentVersionLabel() const { return m_deckContentVersionLabel; }

    // The shelf behind moves with the tilt (a desktop has no tilt: the effects only stand).
    void addTiltEffects();
    // The whole content area shows `view` (the description of a deck to obtain, the results).
    void replaceContentWith(const std::shared_ptr<ui::View>& view);
    // The area under the description/card-grid switch shows `view`.
    void setupDeckDetailsContainerContent(const std::shared_ptr<ui::View>& view);
    // The back image, with the title field over it for a custom deck and hidden otherwise.
    void showBackImage(const ZEQImage& image, ZEQDeckType deckType);
    void placeDeckTitleOverBackImage(ZEQDeckType deckType);
    // Where the back image is drawn in its panel (the panel without one).
    ui::Rect backImageRect() const;
    // For a screen that leaves at once: only the blurred shelf stays in sight, over a clear
    // ground, so that when the way back takes it away the shelf shows and nothing of this screen.
    void showOnlyBlurredBackground();

private:
    void buildBackPanel(double width, double panelHeight);
    void fillAroundBackImage();
    void buildContentArea(double width, double height, double contentTop);

    std::shared_ptr<ui::View> m_root;
    std::shared_ptr<ui::ImageView> m_blurredBackgroundView;
    std::shared_ptr<ui::View> m_backgroundTapView;
    std::shared_ptr<ui::View> m_descriptionBackgroundContainer;
    std::shared_ptr<ui::ImageView> m_descriptionBackgroundView;
    // The back's outermost columns drawn out to the panel's left and right edges.
    std::shared_ptr<ui::ImageView> m_backEdgeFills[2];
    std::shared_ptr<ui::TextField> m_deckTitle;
    std::shared_ptr<ui::Button> m_backgroundBackButton;
    std::shared_ptr<ui::View> m_deckContentView;
    std::shared_ptr<ui::SegmentedControl> m_descriptionCardsSegmentedControl;
    std::shared_ptr<ui::View> m_deckDetailsContainerView;
    std::shared_ptr<ui::View> m_recordedMovieView;
    std::shared_ptr<ui::ProgressView> m_downloadProgressView;
    std::shared_ptr<ui::View> m_buttonsView;
    std::shared_ptr<ui::Button> m_autoPlayButtonView;
    std::shared_ptr<ui::Label> m_deckContentVersionLabel;
};
