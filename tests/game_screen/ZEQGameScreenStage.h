#pragma once

// The game screen as the deck screen presents it: a fresh container, a deck folder of our own
// making, the testing library's stage with a plain screen to present over, the virtual motion
// device as the motion source, the sounds heard with the (virtual) time they played at, and the
// library's stepped time landing on every timer's deadline (the round's sounds play at exact times).

#include "ZEQDeckCardsTestSupport.h"
#include "UIApplication.h"
#include "UIStage.h"
#include "UIStepping.h"
#include "UITesting.h"
#include "UIViewController.h"
#include "UIWindow.h"
#include "ZEQCaptureDevices.h"
#include "ZEQClock.h"
#include "ZEQGameResults.h"
#include "ZEQGameViewController.h"
#include "ZEQImage.h"
#include "ZEQInterfaceSounds.h"
#include "ZEQMediaAuthorization.h"
#include "ZEQMotionSource.h"
#include "ZEQTestSupport.h"
#include "ZEQUserDefaults.h"
#include "ZEQUserDefaultsKeys.h"
#include "ZEQVirtualMotionDevice.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ZEQGameScreenTest {

struct PlayedSound {
    std::string key;
    double seconds; // on the monotonic clock
};

// A deck of five cards with solid-colour pictures (PNG), terms "Card 1" to "Card 5".
inline std::shared_ptr<ZEQDeck> makeColourDeck(int cards = 5, std::uint32_t colour = 0xFFFF00FF)
{
    ZEQCardsTest::DeckBuilder builder;
    std::vector<std::pair<std::string, std::string>> terms;
    for (int i = 1; i <= cards; ++i) {
        std::string identifier = "card" + std::to_string(i);
        terms.emplace_back(identifier, "Card " + std::to_string(i));
        auto image = ZEQImage::make(200, 200, 1.0, colour);
        std::filesystem::create_directories(builder.cardsFolder());
        EXPECT_TRUE(ui::Testing::writePNG(image, builder.cardsFolder() + "/" + identifier + ".png"));
    }
    builder.contentsTerms(terms);
    return builder.makeLoadedDeck();
}

struct StageOptions {
    bool recording = false; // camera and microphone allowed
    bool showTerms = false;
};

class Stage {
public:
    using Options = StageOptions;

    Stage()
        : Stage(StageOptions())
    {
    }
    explicit Stage(Options options)
        : m_options(options)
    {
        ZEQCaptureDevices::setMode(ZEQCaptureDevices::Mode::Synthetic);
        auto status = options.recording ? ZEQAuthorizationStatusAuthorized : ZEQAuthorizationStatusDenied;
        ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Video, status);
        ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Audio, status);
        ZEQUserDefaults::standardUserDefaults().setBool(options.showTerms, ZEQUserDefaultsKey::ShouldDisplayTermsInGamePlay);
        ZEQMotionSource::setDefaultSource(device);
        ZEQGameViewController::registerScreens("Main_iPhone");
    }

    ~Stage()
    {
        if (game && game->presentingViewController())
            game->dismissViewControllerAnimated(false);
        game.reset();
        ui::Testing::advance(0.1);
        m_screenStage.hide();
        ZEQMotionSource::setDefaultSource(nullptr);
        ZEQCaptureDevices::setMode(ZEQCaptureDevices::Mode::Automatic);
        // Work of the round (saving the deck, the writer) may still answer on the main queue.
        ui::Testing::waitUntil([] { return false; }, 0.05);
    }

    // Presents a new game screen over the root screen, as the deck screen does.
    void present(std::shared_ptr<ZEQDeck> playedDeck, bool autoGamePlay = false)
    {
        deck = std::move(playedDeck);
        game = std::make_shared<ZEQGameViewController>();
        game->setDeck(deck);
        game->configureCardViewOptions();
        game->setBlurryBackgroundImage(ZEQImage::make(320, 568, 1.0, 0xFF8090A0));
        game->setAutoGamePlay(autoGamePlay);
        root->presentViewController(game, false);
        // The cards load on other threads.
        waitUntil([&] { return game->gameState() != nullptr; });
        step(0.6);
    }

    // Moves the virtual clock on, a frame at a time and exactly to each deadline (see
    // ui::Testing::stepToDeadlines). A recording's writer gets longer slices of the main queue.
    void step(double seconds) { ui::Testing::stepToDeadlines(seconds, mainQueueSlice()); }

    // Steps a frame at a time until the condition holds (or the stepped time or a minute of real
    // time has passed); answers whether it held.
    bool stepUntil(const std::function<bool()>& condition, double steppedSeconds = 30)
    {
        return ui::Testing::stepToDeadlinesUntil(condition, steppedSeconds, mainQueueSlice());
    }

    // Waits in real time (the stepped clock stands) for work on other threads.
    bool waitUntil(const std::function<bool()>& condition, double realSeconds = 30)
    {
        return ui::Testing::waitUntil(condition, realSeconds);
    }

    // The motion source reports a change, as the tilt detector hands it to the screen.
    void tilt(ZEFlipState to)
    {
        game->flipDetector(*game->flipDetector(), ZEFlipStateNone, to);
        ui::Testing::tick();
    }

    std::vector<double> timesOf(const std::string& key, double since) const
    {
        std::vector<double> times;
        for (const auto& sound : sounds)
            if (sound.key == key)
                times.push_back(sound.seconds - since);
        return times;
    }
    bool played(const std::string& key) const { return !timesOf(key, 0).empty(); }

    bool isPresented() const { return game && game->presentingViewController() != nullptr; }

    ZEQScopedVirtualClock clock;
    ZEQTest::TemporaryContainer container;
    std::shared_ptr<ZEQVirtualMotionDevice> device = std::make_shared<ZEQVirtualMotionDevice>();

private:
    // The window with the plain screen the game is presented over (made after the container, whose
    // device profile sizes the screen).
    ui::Testing::Stage m_screenStage;

public:
    const std::shared_ptr<ui::Window>& window = m_screenStage.window;
    const std::shared_ptr<ui::ViewController>& root = m_screenStage.root;
    std::shared_ptr<ZEQDeck> deck;
    std::shared_ptr<ZEQGameViewController> game;
    std::vector<PlayedSound> sounds;

private:
    double mainQueueSlice() const { return m_options.recording ? 0.004 : 0.0005; }

    Options m_options;
    ZEQInterfaceSounds::ScopedListener m_soundListener{[this](const std::string& key) {
        sounds.push_back({key, ZEQClock::shared().monotonicSeconds()});
    }};
};

// The test's output folder for pictures that a person looks at.
inline std::string outputFolder()
{
    std::string folder = ZEQTest::makeTemporaryFolder("game-screen-output");
    return folder;
}

} // namespace ZEQGameScreenTest
