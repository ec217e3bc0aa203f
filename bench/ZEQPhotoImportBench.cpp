// A camera photo of 8000 x 6000 (48 megapixels, a JPEG of about 20 MB) chosen from the album on a
// custom deck's screen, as a new card and as the cover: from the choice to the card on the paper
// with its picture saved, and to the cover drawn and saved with the camera closed. The deck
// screen, its camera (the synthetic one) and the cover's template are the application's own, on
// the real clock, as the player waits for them. Target: each import within 5 s, with no alert and
// the picture kept at the size its place needs. Prints each import's time and the slowest. The
// process keeps the cores it is given, so that the background queues have one beside the main
// thread, as on a phone:
//   taskset -c 0,1 ZEQPhotoImportBench [imports of each kind, 3 by default]

#include "UIAlertView.h"
#include "UIImagePickerController.h"
#include "UIScreen.h"
#include "UIWindow.h"
#include "ZEQAppEnvironment.h"
#include "ZEQBenchAllocator.h"
#include "ZEQBenchCustomDeck.h"
#include "ZEQBenchShortRun.h"
#include "ZEQBenchSupport.h"
#include "ZEQCamCaptureSession.h"
#include "ZEQCamPreviewView.h"
#include "ZEQCamViewController.h"
#include "ZEQCaptureDevices.h"
#include "ZEQCard.h"
#include "ZEQCardCollectionViewController.h"
#include "ZEQCardViewController.h"
#include "ZEQDeckBarStack.h"
#include "ZEQDeckCustomCoverTemplateViewController.h"
#include "ZEQDeckScreens.h"
#include "ZEQDeckViewController.h"
#include "ZEQFonts.h"
#include "ZEQImageQt.h"
#include "ZEQInterfaceSounds.h"
#include "ZEQMediaAuthorization.h"
#include "ZEQNavigationController.h"
#include "ZEQQueue.h"
#include "ZEQThreeButtons.h"

#include <QApplication>
#include <QPainter>
#include <QRadialGradient>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

namespace {

constexpr double kBudgetSeconds = 5.0;
constexpr int kPhotoWidth = 8000;
constexpr int kPhotoHeight = 6000;

struct Import {
    double seconds = -1; // -1: it did not come about within a minute
    std::string problem;
};

// One import on a deck screen of its own, opened as the player opens it, with the camera up.
Import importPhoto(const std::string& work, int number, bool cover)
{
    auto deck = ZEQBench::makeCustomDeck(work + "/home/Decks/" + ZEQAppEnvironment::shared().bundleIdentifier() + ".Deck.BuildYourOwn"
                                         + std::to_string(number));
    auto opened = ZEQBench::openDeckScreenOnCards(deck);
    auto& screen = opened.screen;
    auto& navigation = opened.navigation;

    auto camera = screen->camViewController();
    if (cover)
        screen->captureCoverAction(*screen->cardsViewController());
    else
        screen->captureNewCardAction(*screen->cardsViewController());
    const bool cameraUp = ZEQQueue::runMainUntil(
        [&] {
            return camera->view().superview() && camera->sessionRunningAndDeviceAuthorized() && camera->previewView()->framesShown() > 2;
        },
        30);
    Import import;
    if (!cameraUp) {
        import.problem = "the camera did not come up";
    } else {
        const auto& bars = screen->barStack();
        auto done = [&] {
            if (cover)
                return std::filesystem::exists(*deck->customCoverImageURL()) && !camera->view().superview();
            auto card = screen->cardViewController()->card();
            return card && bars.frontBar() == bars.shareDeckButtonsView() && card->imageURL() && std::filesystem::exists(*card->imageURL());
        };
        const auto started = std::chrono::steady_clock::now();
        if (cover)
            screen->showImagePickerForCover();
        else
            screen->showImagePickerForCard();
        if (ZEQQueue::runMainUntil(done, 60))
            import.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        else
            import.problem = "the import did not come about within a minute";
        if (!ui::AlertView::visibleAlerts().empty())
            import.problem = "an alert: " + ui::AlertView::visibleAlerts().front()->message();
    }
    if (import.problem.empty()) {
        // The picture is kept at the size its place needs, not at the photo's.
        const double scale = ui::Screen::main().scale();
        auto kept = ZEQImage::readFile(cover ? *deck->customBaseImageURL() : *screen->cardViewController()->card()->imageURL());
        const int height = static_cast<int>(cover ? ZEQDeckCustomCoverTemplateViewController::kPhotoHeight * scale : 640 * scale);
        if (!kept || kept.value().pixelHeight() != height)
            import.problem = "the picture was not kept at " + std::to_string(height) + " pixels high";
    }

    for (const auto& alert : ui::AlertView::visibleAlerts())
        alert->dismissWithClickedButtonIndex(0, false);
    screen->backAction();
    ZEQQueue::runMainUntil([&] { return navigation->viewControllers().size() == 1 && !navigation->isTransitioning(); }, 10);
    ZEQQueue::runMainUntil([&] { return !camera->session() || !camera->session()->isRunning(); }, 10);
    opened.window->setHidden(true);
    return import;
}

} // namespace

int main(int argc, char** argv)
{
    if (!ZEQBench::limitAllocatorArenasAsTheGameDoes())
        return 2;
    const std::string work = ZEQBench::prepareOffscreenWork("photo-import-bench");
    QApplication app(argc, argv);
    ZEQBench::useAlbumEnvironment(argc, argv, work);
    // A short run makes one import of each kind and holds no time to the budget: it only shows
    // that every import comes about.
    const bool shortRun = ZEQBench::isShortRun();
    const int imports = shortRun ? 1 : (argc > 1 ? std::max(1, std::atoi(argv[1])) : 3);
    const bool timed = !shortRun;

    ZEQCaptureDevices::setMode(ZEQCaptureDevices::Mode::Synthetic);
    ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Video, ZEQAuthorizationStatusAuthorized);
    ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Photos, ZEQAuthorizationStatusAuthorized);
    ZEQRegisterDeckScreens();
    ZEQDeckCustomCoverTemplateViewController::registerInterfaceFile();
    ZEQInterfaceSounds::ScopedListener silence([](const std::string&) {}); // the bench measures the import, not sound

    std::mt19937 random(48);
    std::printf("making a camera photo of %d x %d...\n", kPhotoWidth, kPhotoHeight);
    const ZEQData photo = ZEQBench::makeCameraPhoto(random, kPhotoWidth, kPhotoHeight);
    const std::string photoPath = work + "/album/IMG_4800.JPG";
    ZEQBench::writeText(photoPath, std::string(photo.begin(), photo.end()));
    ui::ImagePickerController::setFileChooser([photoPath](const std::string&, auto answer) { answer(photoPath); });
    std::printf("photo: %.1f MB as a JPEG; %d imports of each kind; scale %.0f\n", static_cast<double>(photo.size()) / 1e6, imports,
                ui::Screen::main().scale());

    double slowest = 0;
    bool everyImportDone = true;
    int number = 0;
    for (bool cover : {false, true}) {
        std::vector<double> times;
        for (int i = 0; i < imports; ++i) {
            const Import import = importPhoto(work, ++number, cover);
            if (!import.problem.empty()) {
                std::printf("%s %d: %s\n", cover ? "cover" : "card", i + 1, import.problem.c_str());
                everyImportDone = false;
                continue;
            }
            times.push_back(import.seconds);
            slowest = std::max(slowest, import.seconds);
            std::printf("%s %d: %.2f s\n", cover ? "cover" : "card", i + 1, import.seconds);
        }
        if (!times.empty())
            std::printf("%s: median %.2f s, slowest %.2f s\n", cover ? "as the cover" : "as a card", ZEQBench::median(times),
                        *std::max_element(times.begin(), times.end()));
    }

    const bool ok = everyImportDone && (!timed || slowest <= kBudgetSeconds);
    std::printf("%s: the slowest import %.2f s, at most %.1f s (ratio %.3f)%s\n", ok ? "OK" : (everyImportDone ? "TOO SLOW" : "FAILED"),
                slowest, kBudgetSeconds, slowest / kBudgetSeconds, everyImportDone ? "" : "; not every import came about");

    ui::ImagePickerController::setFileChooser({});
    std::error_code error;
    std::filesystem::remove_all(work, error);
    return ZEQBench::verdict(ok, everyImportDone);
}
