/*
 * Tells the storyboard factory how to build the shell's screens; the factories run only when a
 * screen is asked for.
 */
#include "ZEQShellScreens.h"

#include "UIStoryboard.h"
#include "ZEQDeckCustomCoverTemplateViewController.h"
#include "ZEQMovieViewController.h"
#include "ZEQNavigationController.h"
#include "ZEQShelfPlaceholderViewController.h"

void ZEQRegisterShellScreens()
{
    ui::Storyboard::registerViewController(
        ZEQMainStoryboardName, ZEQNavigationController::kStoryboardIdentifier,
        [] {
            // The shelf is looked up when the navigation controller is built, not at registration,
            // so its own entry may follow further down.
            auto shelf = ui::Storyboard(ZEQMainStoryboardName).instantiateViewControllerWithIdentifier(ZEQShelfStoryboardIdentifier);
            return ZEQNavigationController::make(shelf);
        },
        true);
    // Without this check the placeholder would be registered over a real shelf that came first.
    if (!ui::Storyboard(ZEQMainStoryboardName).hasViewController(ZEQShelfStoryboardIdentifier)) {
        ui::Storyboard::registerViewController(ZEQMainStoryboardName, ZEQShelfPlaceholderViewController::kStoryboardIdentifier,
                                               [] { return ZEQShelfPlaceholderViewController::make(); });
    }
    ui::Storyboard::registerViewController(ZEQMainStoryboardName, ZEQMovieViewController::kStoryboardIdentifier,
                                           [] { return ZEQMovieViewController::make(); });
    ZEQDeckCustomCoverTemplateViewController::registerInterfaceFile();
}
