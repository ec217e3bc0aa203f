// The game's entry point: the Qt application, the private container, then the application's own
// start-up (the main storyboard, the launch handler, the main window with the launch lid).

#include "UIApplication.h"
#include "ZEQAppDelegate.h"
#include "ZEQAppEnvironment.h"
#include "ZEQCreditsViewController.h"
#include "ZEQDeckCollectionViewController.h"
#include "ZEQFonts.h"
#include "ZEQLog.h"
#include "ZEQShellScreens.h"
#include "ZEQShellSounds.h"
#include "ZEQSoundManager.h"

#include <QApplication>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <string>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Brovix");

    auto options = ZEQAppEnvironment::optionsFromProcess(argc, argv);
    auto environment = std::make_shared<ZEQAppEnvironment>(options);
    if (!environment->ensureContainerFolders()) {
        ZEQLog("The private container at " + environment->containerPath() + " cannot be used; quitting.");
        return 1;
    }
    ZEQAppEnvironment::setShared(environment);
    QApplication::setApplicationName(QString::fromStdString(environment->bundleIdentifier()));
    QApplication::setApplicationDisplayName(environment->isTamloEdition() ? "Brovix Tamlo" : "Brovix");
    ZEQFonts::registerApplicationFonts();

    ZEQShellSounds::setPlayer({
        [](const std::string& key) { ZEQSoundManager::sharedSoundManager().playSoundForKey(key); },
        [](const std::string& key) { ZEQSoundManager::sharedSoundManager().initSoundForKey(key); },
    });
    ZEQDeckCollectionViewController::registerScreens();
    ZEQCreditsViewController::registerScreens();
    ZEQRegisterShellScreens();
    ui::Application::shared().launch(std::make_shared<ZEQAppDelegate>(), ZEQMainStoryboardName);

    // --exit-after SECONDS ends the process cleanly after a while (smoke tests of the run command).
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--exit-after") {
            int ms = static_cast<int>(std::atof(argv[i + 1]) * 1000);
            QTimer::singleShot(ms, &app, [] { QApplication::quit(); });
        }
    }
    int status = app.exec();
    ui::Application::shared().terminate();
    return status;
}
