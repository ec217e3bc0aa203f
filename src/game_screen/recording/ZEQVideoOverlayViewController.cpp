/*
 * Keeps a small card view that follows the round for the movie and turns it into a picture after
 * each change. loadView builds the views, viewDidLoad hides them and sets the border, and
 * adjustToVideoSize gives them their size. After that a countdown number, a card or an outcome
 * changes the views and ends in handOverPicture, which passes a snapshot to the handler. A new
 * number or card also hides the tint of the last outcome.
 */
#include "ZEQVideoOverlayViewController.h"

#include "UIApplication.h"
#include "UIDevice+UIQPlatform.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UIScreen.h"
#include "UIStoryboard.h"
#include "UIWindow.h"
#include "ZEQCardResult.h"
#include "ZEQImageNamed.h"

#include <algorithm>
#include <cmath>

namespace {

double borderWidthForDevice()
{
    return UIDevice::isTablet() ? 6 : 12;
}

} // namespace

void ZEQVideoOverlayViewController::registerScreens()
{
    // The recording's constructor gets its overlay by instantiating this storyboard's initial
    // controller, so the registration has to be done by then.
    ui::Storyboard::registerViewController(
        kStoryboardName, kStoryboardIdentifier, [] { return std::make_shared<ZEQVideoOverlayViewController>(); }, true);
}

ZEQVideoOverlayViewController::Geometry ZEQVideoOverlayViewController::geometryForVideoHeight(int videoHeight, bool widescreen,
                                                                                              ui::Size screenSize, bool tablet)
{
    // The shares are single-precision values.
    float factor = widescreen ? (tablet ? 0.4f : 0.5f) : (tablet ? 0.3f : 0.4f);
    // On a phone, a video 720 pixels high gives 720 * 0.4 = 288, so the overlay is 288 by 288. The
    // single-precision share makes the product a tiny bit larger than 288, which the rounding
    // below takes away.
    double side = static_cast<double>(videoHeight) * static_cast<double>(factor);
    Geometry geometry{side, side};
    if (widescreen) {
        double shorter = std::min(screenSize.width, screenSize.height);
        double longer = std::max(screenSize.width, screenSize.height);
        // In widescreen on a phone, 720 gives a side of 360; on a screen of 800 by 400 the ratio
        // is 2, so the overlay is 360 by 180. Sorting the sides first gives the same result
        // however the screen is turned. For an empty screen size the division is skipped and the
        // height stays equal to the side.
        if (shorter > 0)
            geometry.height = side / (longer / shorter);
    }
    geometry.width = std::round(geometry.width);
    geometry.height = std::round(geometry.height);
    return geometry;
}

std::string ZEQVideoOverlayViewController::countDownImageName(unsigned long number, bool widescreen)
{
    return std::string("GameCountDownVideo") + (widescreen ? "Wide" : "") + std::to_string(number);
}

void ZEQVideoOverlayViewController::loadView()
{
    auto root = ui::View::make();
    root->setBackgroundColor(std::nullopt);
    m_cardOverlayView = ui::View::make();
    m_cardOverlayView->setBackgroundColor(ZEQColor::white());
    m_cardOverlayView->layer().setBorderColor(ZEQColor::white());
    m_cardView = std::make_shared<ui::ImageView>();
    m_cardView->setContentMode(ui::ContentMode::ScaleAspectFill);
    m_cardView->setClipsToBounds(true);
    m_cardGameStateColorView = ui::View::make();
    m_cardGameStateIconView = std::make_shared<ui::ImageView>();
    m_cardGameStateIconView->setContentMode(ui::ContentMode::ScaleAspectFit);
    m_termView = std::make_shared<ui::Label>();
    // The icon lies on the tint, so that hiding the tint for the next card hides the icon too.
    m_cardGameStateColorView->addSubview(m_cardGameStateIconView);
    // The order of adding is the drawing order: the picture at the back, the tint over it, the
    // term on top.
    m_cardOverlayView->addSubview(m_cardView);
    m_cardOverlayView->addSubview(m_cardGameStateColorView);
    m_cardOverlayView->addSubview(m_termView);
    root->addSubview(m_cardOverlayView);
    setView(root);
}

void ZEQVideoOverlayViewController::viewDidLoad()
{
    m_cardOverlayView->setHidden(true);
    // The width must be set before layoutCardArea runs, which reads it back from the layer to
    // inset the picture.
    m_cardOverlayView->layer().setBorderWidth(borderWidthForDevice());
    m_cardGameStateColorView->setHidden(true);
    m_termView->setHidden(true);
}

void ZEQVideoOverlayViewController::layoutCardArea()
{
    ui::Rect bounds = view().bounds();
    m_cardOverlayView->setFrame(bounds);
    // With an overlay of 288 by 288 and a border of 12, the picture and the tint get 264 by 264 at
    // (12, 12).
    double border = m_cardOverlayView->layer().borderWidth();
    ui::Rect inside = ui::Rect(0, 0, bounds.width(), bounds.height()).insetBy(border, border);
    m_cardView->setFrame(inside);
    m_cardGameStateColorView->setFrame(inside);
    double icon = std::min(inside.width(), inside.height()) * 0.6;
    // The icon is a subview of the tint, so its position counts from the tint's corner: in an area
    // of 264 by 264 it is 158.4 wide and starts at 52.8.
    m_cardGameStateIconView->setFrame({(inside.width() - icon) / 2, (inside.height() - icon) / 2, icon, icon});
    m_termView->setFrame(inside);
}

void ZEQVideoOverlayViewController::adjustToVideoSize(ZEQPixelSize videoSize, bool widescreen)
{
    m_isWidescreen = widescreen;
    ui::Size screen = ui::Screen::main().bounds().size;
    auto geometry = geometryForVideoHeight(videoSize.height, widescreen, screen, UIDevice::isTablet());
    // The shorter side is the same in portrait and landscape, so x does not depend on how the
    // screen is turned: 400 by 800 and 800 by 400 both give 800.
    double s = std::min(screen.width, screen.height);
    view().setFrame({2 * s, 0, geometry.width, geometry.height});
    layoutCardArea();
    if (auto* window = ui::Application::shared().keyWindow())
        window->insertSubview(viewPointer(), 0);
}

void ZEQVideoOverlayViewController::gameStartCountDownTimerFired(unsigned long number)
{
    m_cardOverlayView->setHidden(false);
    m_cardGameStateColorView->setHidden(true);
    m_cardView->setImage(ZEQImageNamed(countDownImageName(number, m_isWidescreen)));
    m_termView->setText("");
    m_termView->setHidden(true);
    handOverPicture();
}

void ZEQVideoOverlayViewController::updateCardTerm(const std::string& term, const ZEQImage& image)
{
    m_cardOverlayView->setHidden(false);
    m_cardView->setImage(image);
    m_cardGameStateColorView->setHidden(true);
    // The term is handed over but never shown in the movie.
    m_termView->setText(term);
    m_termView->setHidden(true);
    handOverPicture();
}

void ZEQVideoOverlayViewController::showGuessedState(ZEQGuessedState state)
{
    m_cardGameStateColorView->setBackgroundColor(ZEQCardResult::colorForGuessedState(state));
    m_cardGameStateIconView->setImage(ZEQCardResult::videoImageForGuessedState(state));
    // The tint lies inside the card's overlay view, which stays hidden until a number or a card
    // has been shown; an outcome alone does not reveal it.
    m_cardGameStateColorView->setHidden(false);
    handOverPicture();
}

void ZEQVideoOverlayViewController::correctWordForGameState(const std::shared_ptr<const ZEQGameState>&)
{
    showGuessedState(ZEQGuessedStateCorrect);
}

void ZEQVideoOverlayViewController::passWordForGameState(const std::shared_ptr<const ZEQGameState>&)
{
    showGuessedState(ZEQGuessedStatePass);
}

void ZEQVideoOverlayViewController::finishGameForGameState(const std::shared_ptr<const ZEQGameState>&)
{
    showGuessedState(ZEQGuessedStateTimeUp);
}

void ZEQVideoOverlayViewController::cleanUp()
{
    // Asking first avoids touching the view of an overlay that was never loaded.
    if (isViewLoaded())
        view().removeFromSuperview();
}

void ZEQVideoOverlayViewController::handOverPicture()
{
    if (!m_pictureHandler)
        return;
    // A scaled picture (the outcome's icon) is drawn directly the first time and from its layer's
    // scaled copy after that, with a slightly different filter; drawn twice, the movie gets the
    // overlay as every later drawing of it looks.
    snapshotImage();
    m_pictureHandler(snapshotImage());
}

ZEQImage ZEQVideoOverlayViewController::snapshotImage()
{
    return view().renderImage(false, 1.0, false);
}
