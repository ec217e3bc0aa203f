// A round of the game screen in real time: the synthetic camera (640 x 480 at 30 frames per
// second) feeds the mirrored, blurred preview and the recording with the card overlay, on a pool
// started with 2 workers. Over 20 seconds from the forehead start it measures the preview frames
// shown per second, the recorded frames dropped and the process's processor time per second of
// wall time. Targets: at least 29 frames shown per second, no frame dropped, at most 0.8 of one
// core. Ends with 0 when every target is met, 1 when one is missed, 2 when the round did not run
// (no preview frame shown or no frame recorded; a short run too).

#include "UIApplication.h"
#include "UITesting.h"
#include "UIVideoView.h"
#include "UIViewController.h"
#include "UIWindow.h"
#include "ZEQAppEnvironment.h"
#include "ZEQBenchAllocator.h"
#include "ZEQBenchSupport.h"
#include "ZEQCaptureDevices.h"
#include "ZEQFonts.h"
#include "ZEQGameState.h"
#include "ZEQGameVideoCamera.h"
#include "ZEQGameViewController.h"
#include "ZEQMovieWriter.h"
#include "ZEQQueue.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// A short run watches two seconds of the round.
const double kMeasuredSeconds = ZEQBench::repetitions(20.0, 2.0);

std::string makeDeck(const std::string& folder)
{
    std::string deck = folder + "/net.brovix.Brovix.Deck.Bench";
    ZEQBench::writePlist(deck + "/Info.plist", ZEQValue(ZEQDictionary{{"ContentVersion", "1.0"}}));
    ZEQBench::writePlist(deck + "/Contents/Deck.plist", ZEQValue(ZEQDictionary{{"ZEQDeckType", 0}}));
    std::string terms;
    for (int i = 1; i <= 20; ++i)
        terms += "\"card" + std::to_string(i) + "\" = \"Card " + std::to_string(i) + "\";\n";
    ZEQBench::writeText(deck + "/Contents/en.lproj/Cards.strings", terms);
    return deck;
}

} // namespace

int main(int argc, char** argv)
{
    if (!ZEQBench::limitAllocatorArenasAsTheGameDoes())
        return 2;
    ZEQQueue::configureGlobalPool(2, 64);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && !std::getenv("BROVIX_RESOURCES"))
        ::setenv("BROVIX_RESOURCES", (executable.parent_path().parent_path() / "resources").c_str(), 1);
    std::string scratch = std::filesystem::temp_directory_path().string() + "/brovix-round-bench-XXXXXX";
    if (!::mkdtemp(scratch.data()))
        return 2;
    ::setenv("BROVIX_HOME", (scratch + "/container").c_str(), 1);
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        std::filesystem::create_directories(scratch + "/runtime");
        std::filesystem::permissions(scratch + "/runtime", std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", (scratch + "/runtime").c_str(), 1);
    }
    ZEQCaptureDevices::setMode(ZEQCaptureDevices::Mode::Synthetic);

    QApplication app(argc, argv);
    auto environment = std::make_shared<ZEQAppEnvironment>(ZEQAppEnvironment::optionsFromProcess(argc, argv));
    environment->ensureContainerFolders();
    ZEQAppEnvironment::setShared(environment);
    ZEQFonts::registerApplicationFonts();

    auto deck = ZEQDeckTestAccess::makeDeck(makeDeck(scratch + "/decks"));
    bool loaded = false;
    deck->loadWithCompletionHandler([&](std::optional<ZEQError>) { loaded = true; });
    ZEQQueue::runMainUntil([&] { return loaded; }, 30);

    auto window = std::make_shared<ui::Window>();
    auto root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto game = std::make_shared<ZEQGameViewController>();
    game->setDeck(deck);
    game->configureCardViewOptions();
    root->presentViewController(game, false);
    if (!ZEQQueue::runMainUntil([&] { return game->gameState() != nullptr; }, 30) || !game->recorder()) {
        std::printf("the game screen did not start its round with a recording\n");
        return 2;
    }
    // Time for the capture to start, then the forehead, as the player's key gives it.
    ZEQQueue::runMainUntil([] { return false; }, 1.0);
    ui::Testing::pressKey(ui::Key::Space);
    ZEQQueue::runMainUntil(
        [&] { return game->gameState()->isDisplayingWord() || dynamic_cast<const ZEQGameStateCountdownRunning*>(game->gameState().get()); },
        10);

    auto wallStart = std::chrono::steady_clock::now();
    double cpuStart = ZEQBench::processSeconds();
    auto shownStart = game->cameraView().framesShown();
    auto recordedStart = game->recorder()->statistics().videoFramesReceived;
    ZEQQueue::runMainUntil([] { return false; }, kMeasuredSeconds);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    double cpu = ZEQBench::processSeconds() - cpuStart;
    auto shown = game->cameraView().framesShown() - shownStart;
    double shownPerSecond = static_cast<double>(shown) / wall;
    auto recorded = game->recorder()->statistics().videoFramesReceived - recordedStart;
    auto dropped = game->recorder()->statistics().videoFramesDropped + game->camera()->droppedFrameCount();

    std::printf("round of %.0f s from the forehead start, synthetic camera 640x480 at 30 fps, pool of 2 workers\n", wall);
    std::printf("preview frames shown per second: %.1f  (ratio to the target of 29: %.3f)\n", shownPerSecond, shownPerSecond / 29);
    std::printf("recorded frames received:        %llu\n", static_cast<unsigned long long>(recorded));
    std::printf("recorded frames dropped:         %llu  (camera lanes and encoder input)\n", static_cast<unsigned long long>(dropped));
    std::printf("processor time per wall second:  %.3f of one core  (ratio to the target of 0.8: %.3f)\n", cpu / wall, cpu / wall / 0.8);
    // Without a preview frame shown or a frame recorded the round did not run: no figure above
    // says anything, in a short run too.
    const bool ranThrough = shown > 0 && recorded > 0;
    const bool ok = shownPerSecond >= 29 && dropped == 0 && cpu / wall <= 0.8;
    if (!ranThrough)
        std::printf("NOT RUN: %s\n", shown == 0 ? "no preview frame was shown" : "no frame was recorded");
    else
        std::printf("%s\n", ok ? "OK: every target met" : "MISSED: at least one target");

    ui::Application::shared().enterBackground();
    ZEQQueue::runMainUntil([&] { return game->presentingViewController() == nullptr; }, 10);
    ZEQQueue::runMainUntil([] { return false; }, 1.0);
    std::filesystem::remove_all(scratch, error);
    return ZEQBench::verdict(ok, ranThrough);
}
