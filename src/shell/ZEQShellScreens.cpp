#include "ZEQShellScreens.h"

#include "UIStoryboard.h"
#include "ZEQDeckCustomCoverTemplateViewController.h"
#include "ZEQNavigationController.h"
#include "ZEQShelfPlaceholderViewController.h"

namespace {
constexpr const char* kShelfIdentifier = "ZEQDeckCollectionViewController";
}

void ZEQRegisterShellScreens()
{
    ui::Storyboard::registerViewController(ZEQMainStoryboardName, "ZEQNavigationController", [] {
        auto shelf = ui::Storyboard(ZEQMainStoryboardName).instantiateViewControllerWithIdentifier(kShelfIdentifier);
        return ZEQNavigationController::make(shelf);
    }, true);
    if (!ui::Storyboard(ZEQMainStoryboardName).hasViewController(kShelfIdentifier)) {
        ui::Storyboard::registerViewController(ZEQMainStoryboardName, kShelfIdentifier, [] { return ZEQShelfPlaceholderViewController::make(); });
    }
    ZEQDeckCustomCoverTemplateViewController::registerInterfaceFile();
}
