/*
 * Builds a card view in code and turns it into an image with a given photo and title. Each
 * rendering uses its own controller: it is filled, its view is hung beside the screen, and a later
 * turn of the main queue draws it, detaches it and hands over the image.
 */
#include "ZEQDeckCustomCoverTemplateViewController.h"

#include "UIApplication.h"
#include "UIScreen.h"
#include "UIStoryboard.h"
#include "UIWindow.h"
#include "ZEQQueue.h"

void ZEQDeckCustomCoverTemplateViewController::registerInterfaceFile()
{
    ui::Storyboard::registerViewController(
        kInterfaceFileName, kStoryboardIdentifier, [] { return std::make_shared<ZEQDeckCustomCoverTemplateViewController>(); }, true);
}

void ZEQDeckCustomCoverTemplateViewController::loadView()
{
    // A card of warm paper with a white-framed photo and the title on a band below it.
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, kWidth, kHeight});
    root->setBackgroundColor(ZEQColor::fromRGBA255(245, 236, 214));
    root->layer().setCornerRadius(14);
    root->setClipsToBounds(true);

    // Leaves 14 points at the left, right and top. It ends at kHeight - 90, 10 points above the
    // band.
    auto frame = std::make_shared<ui::View>(ui::Rect{14, 14, kWidth - 28, kHeight - 104});
    frame->setBackgroundColor(ZEQColor::white());
    frame->layer().setCornerRadius(6);
    root->addSubview(frame);

    // Starts 6 points inside the white frame. Aspect fill can overflow these bounds, so clipping
    // is needed to keep the border visible.
    auto photo = std::make_shared<ui::ImageView>(ui::Rect{20, 20, kPhotoWidth, kPhotoHeight});
    photo->setContentMode(ui::ContentMode::ScaleAspectFill);
    photo->setClipsToBounds(true);
    photo->setBackgroundColor(ZEQColor::fromWhite(0.85));
    root->addSubview(photo);

    auto band = std::make_shared<ui::View>(ui::Rect{0, kHeight - 80, kWidth, 80});
    band->setBackgroundColor(ZEQColor::fromRGBA255(196, 58, 40));
    root->addSubview(band);

    // Leaves 4 points of the 80-point band above and below. A long title may shrink from 26 to 13
    // points.
    auto title = std::make_shared<ui::Label>(ui::Rect{12, kHeight - 76, kWidth - 24, 72});
    title->setFont(ui::Font::boldSystemFont(26));
    title->setTextColor(ZEQColor::white());
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setNumberOfLines(2);
    title->setAdjustsFontSizeToFitWidth(true);
    title->setMinimumScaleFactor(0.5);
    title->setShadowColor(ZEQColor::fromWhite(0, 0.35));
    title->setShadowOffset({0, 1});
    root->addSubview(title);

    m_customCoverImageView = photo;
    m_deckTitleLabel = title;
    setView(root);
}

ZEQCustomCoverImageCreationBlock ZEQDeckCustomCoverTemplateViewController::coverRenderer()
{
    return [](std::shared_ptr<ZEQDeck>, ZEQImage photo, std::string title, std::function<void(ZEQImage)> completion) {
        auto controller = std::static_pointer_cast<ZEQDeckCustomCoverTemplateViewController>(
            ui::Storyboard(kInterfaceFileName).instantiateViewControllerWithIdentifier(kStoryboardIdentifier));
        // The cast above is unchecked but passes null through, so a failed lookup ends up here.
        if (!controller)
            controller = std::make_shared<ZEQDeckCustomCoverTemplateViewController>();
        // Asked for first, because loadView creates the image view and label used next.
        ui::View& view = controller->view();
        controller->customCoverImageView()->setImage(std::move(photo));
        controller->deckTitleLabel()->setText(std::move(title));

        // Placed beside the visible area of the main window, so that it is laid out and drawn
        // like any view of the window without being seen.
        auto windows = ui::Application::shared().windows();
        double screenWidth = ui::Screen::main().bounds().width();
        // The left edge lies half a view width past the screen: with widths 320 and 200, the
        // centre is at 520 and the edge at 420.
        view.setCenter({screenWidth + view.bounds().width(), screenWidth * 0.5});
        if (!windows.empty())
            windows.front()->addSubview(controller->viewPointer());
        view.setNeedsDisplay();

        // The captured controller keeps the view alive until this turn.
        ZEQQueue::main().async([controller, completion = std::move(completion)] {
            ui::View& template_ = controller->view();
            // Not opaque, so the area outside the rounded corners can stay transparent. Drawn
            // before the view leaves the window.
            ZEQImage cover = template_.renderImage(false, 0, false);
            template_.removeFromSuperview();
            if (completion)
                completion(cover);
        });
    };
}
