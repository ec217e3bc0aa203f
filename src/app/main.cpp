// The game's entry point: the Qt application, the private container, then the application's own
// start-up (the main storyboard, the launch handler, the main window with the launch lid).

#include "UIApplication.h"
#include "ZEQAppDelegate.h"
#include "ZEQCaptureDevices.h"
#include "ZEQAppEnvironment.h"
#include "ZEQContainerCheck.h"
#include "ZEQCreditsViewController.h"
#include "ZEQDeckCollectionViewController.h"
#include "ZEQDeckScreens.h"
#include "ZEQDeckTourOption.h"
#include "ZEQFonts.h"
#include "ZEQGameViewController.h"
#include "ZEQLog.h"
#include "ZEQPlayDeckOption.h"
#include "ZEQProcessMemory.h"
#include "ZEQQuitSignals.h"
#include "ZEQScreenAlertPresenters.h"
#include "ZEQShellScreens.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// What the allocator ran with, the cap as the start of `main` set it: the end-to-end tests read
// this line.
void logAllocatorArenas()
{
    const auto arenas = ZEQProcessMemory::allocatorArenaCount();
    const auto cap = ZEQProcessMemory::allocatorArenaCapSet();
    ZEQLog("Allocator: " + (arenas ? std::to_string(*arenas) : std::string("unknown")) + " arenas in use, at most "
           + (cap ? std::to_string(*cap) : std::string("unknown")));
}

} // namespace

int main(int argc, char** argv)
{
    // The allocator's settings are the application's alone and must come before any other thread.
    if (!ZEQProcessMemory::limitAllocatorArenas())
        ZEQLog("Allocator: other threads ran before the arena cap was set; the cap may not hold");
    ZEQQuitSignals::install();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Brovix");
    ZEQQuitSignals::listen();

    auto options = ZEQAppEnvironment::optionsFromProcess(argc, argv);
    auto environment = std::make_shared<ZEQAppEnvironment>(options);
    if (auto problem = ZEQContainerCheck::problemWith(*environment)) {
        ZEQContainerCheck::report(environment->containerPath(), *problem, ZEQContainerCheck::displayExists(),
                                  [](const std::string& title, const std::string& text) {
                                      QMessageBox::critical(nullptr, QString::fromStdString(title), QString::fromStdString(text));
                                  });
        return 1;
    }
    ZEQAppEnvironment::setShared(environment);
    QApplication::setApplicationName(QString::fromStdString(environment->bundleIdentifier()));
    QApplication::setApplicationDisplayName(environment->isTamloEdition() ? "Brovix Tamlo" : "Brovix");
    ZEQFonts::registerApplicationFonts();

    ZEQDeckCollectionViewController::registerScreens();
    ZEQCreditsViewController::registerScreens();
    ZEQRegisterShellScreens();
    ZEQRegisterDeckScreens();
    ZEQGameViewController::registerScreens(ZEQMainStoryboardName);
    ZEQInstallScreenAlertPresenters();
    auto playDeck = ZEQPlayDeckOption::fromArguments(argc, argv);
    if (playDeck)
        playDeck->prepare();
    auto tour = ZEQDeckTourOption::fromArguments(argc, argv);
    if (tour)
        tour->prepare();
    ui::Application::shared().launch(std::make_shared<ZEQAppDelegate>(), ZEQMainStoryboardName);
    ZEQCaptureDevices::checkMicrophone();
    if (playDeck)
        playDeck->start();
    if (tour)
        tour->start();

    // --exit-after SECONDS ends the process cleanly after a while (smoke tests of the run command).
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--exit-after") {
            int ms = static_cast<int>(std::atof(argv[i + 1]) * 1000);
            QTimer::singleShot(ms, &app, [] { QApplication::quit(); });
        }
    }
    int status = app.exec();
    logAllocatorArenas();
    // The window was closed, the time of --exit-after passed or a quit signal came: the game's
    // work ends in order before the application object and the static objects go away.
    ui::Application::shared().terminate();
    if (!ZEQAppDelegate::finishWork()) {
        // Work still running would use what is destroyed next: end here instead.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
