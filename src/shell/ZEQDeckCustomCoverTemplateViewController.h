#pragma once

#include "UIImageView.h"
#include "UILabel.h"
#include "UIViewController.h"
#include "ZEQCustomCoverImageCreationBlock.h"

#include <memory>

// The template of a custom deck's cover (the interface file "DeckCustomCoverTemplateView"): the
// user's photo in a frame with the deck's title over it.
class ZEQDeckCustomCoverTemplateViewController : public ui::ViewController {
public:
    static constexpr const char* kInterfaceFileName = "DeckCustomCoverTemplateView";
    static constexpr const char* kStoryboardIdentifier = "ZEQDeckCustomCoverTemplateViewController";
    // The template's size in points: a cover as the shelf shows it.
    static constexpr double kWidth = 238;
    static constexpr double kHeight = 368;
    // The size of the photo's place in the template (points); the photo fills it.
    static constexpr double kPhotoWidth = kWidth - 40;
    static constexpr double kPhotoHeight = kHeight - 116;

    // Registers the interface file with the screen factory.
    static void registerInterfaceFile();
    // The renderer built on the template: the deck argument is not used; the completion (if any)
    // gets the cover on the next turn of the main queue. Main thread only.
    static ZEQCustomCoverImageCreationBlock coverRenderer();

    void loadView() override;

    // Outlets, held weakly by the controller (the view owns them).
    ui::Label* deckTitleLabel() const { return m_deckTitleLabel.lock().get(); }
    ui::ImageView* customCoverImageView() const { return m_customCoverImageView.lock().get(); }

private:
    std::weak_ptr<ui::Label> m_deckTitleLabel;
    std::weak_ptr<ui::ImageView> m_customCoverImageView;
};
