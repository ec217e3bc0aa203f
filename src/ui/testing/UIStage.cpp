/*
 * Puts a view controller on screen in a window for as long as the stage lives. The shorter
 * constructors delegate to the three-argument one, which sets up the members, then scales the
 * window, gives it its root and shows it.
 */
#include "UIStage.h"

#include "UINavigationController.h"
#include "UIScreen.h"
#include "UIViewController.h"
#include "UIWindow.h"

#include <utility>

namespace ui::Testing {

namespace {

std::shared_ptr<NavigationController> navigationOver(const std::shared_ptr<ViewController>& screen, Stage::Presentation presentation)
{
    if (presentation != Stage::Presentation::InNavigation)
        return nullptr;
    return std::make_shared<NavigationController>(screen);
}

} // namespace

Stage::Stage()
    : Stage(std::make_shared<ViewController>())
{
}

Stage::Stage(std::shared_ptr<ViewController> screen, Presentation presentation)
    : Stage(std::move(screen), presentation, 0)
{
}

// The members initialise in the header's order: navigation has to read screen before root's
// initialiser may move it away.
Stage::Stage(std::shared_ptr<ViewController> screen, Presentation presentation, double canvasWidth)
    : window(std::make_shared<Window>())
    , navigation(navigationOver(screen, presentation))
    , root(navigation ? std::static_pointer_cast<ViewController>(navigation) : std::move(screen))
{
    // On a screen 1200 points wide a canvas of 800 gives a scale of 1.5; a width of 0 leaves the
    // window unscaled.
    if (canvasWidth > 0) {
        const double scale = Screen::main().bounds().width() / canvasWidth;
        window->setTransform(AffineTransform::makeScale(scale, scale));
    }
    window->setRootViewController(root);
    window->makeKeyAndVisible();
}

Stage::~Stage()
{
    hide();
}

View& Stage::screen()
{
    return root->view();
}

void Stage::hide()
{
    window->setHidden(true);
}

} // namespace ui::Testing
