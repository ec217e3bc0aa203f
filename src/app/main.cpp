// The game's entry point: the Qt application, the private container and the main window.

#include "ZEQAppEnvironment.h"
#include "ZEQFonts.h"
#include "ZEQLog.h"
#include "ZEQQueue.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <cstdlib>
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
    ZEQFonts::registerApplicationFonts();
    QApplication::setApplicationName(QString::fromStdString(environment->bundleIdentifier()));

    QMainWindow window;
    window.setWindowTitle(environment->isTamloEdition() ? "Brovix Tamlo" : "Brovix");
    const auto& profile = environment->deviceProfile();
    window.resize(static_cast<int>(profile.screenWidthPoints), static_cast<int>(profile.screenHeightPoints));
    window.show();

    // --exit-after SECONDS ends the process cleanly after a while (smoke tests of the run command).
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--exit-after") {
            int ms = static_cast<int>(std::atof(argv[i + 1]) * 1000);
            QTimer::singleShot(ms, &app, [] { QApplication::quit(); });
        }
    }
    return app.exec();
}
