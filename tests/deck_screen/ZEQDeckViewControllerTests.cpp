// The deck screen on a window under the navigation controller: its first bar and content per deck,
// the play bar, the bar stack, the deck's notices, the camera and microphone questions before a
// round, leaving, the back image and the saving of a round's movie.

#include "ZEQDeckCardsTestSupport.h"
#include "UIAlertView.h"
#include "UIApplication.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UILongPressGestureRecognizer.h"
#include "UIProgressView.h"
#include "UIScreen.h"
#include "UISegmentedControl.h"
#include "UIStage.h"
#include "UIStepping.h"
#include "UITesting.h"
#include "UITextField.h"
#include "ZEQAppEnvironment.h"
#include "ZEQCamViewController.h"
#include "ZEQCard.h"
#include "ZEQCardCollectionViewController.h"
#include "ZEQCaptureDevices.h"
#include "ZEQClock.h"
#include "ZEQDeck.h"
#include "ZEQDeckDescriptionViewController.h"
#include "ZEQDeckViewController.h"
#include "ZEQGameResults.h"
#include "ZEQGameViewController.h"
#include "ZEQInterfaceSounds.h"
#include "ZEQMediaAuthorization.h"
#include "ZEQMovieWriter.h"
#include "ZEQDeckScreens.h"
#include "ZEQNavigationController.h"
#include "ZEQOnAirHelper.h"
#include "ZEQPaperSlot.h"
#include "ZEQRecordedMovie.h"
#include "ZEQRatingPrompt.h"
#include "ZEQRecordedMovieTestSupport.h"
#include "ZEQResultCollectionViewController.h"
#include "ZEQShellScreens.h"
#include "ZEQTestSupport.h"
#include "ZEQThreeButtons.h"
#include "ZEQUserDefaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <vector>

using ZEQCardsTest::DeckBuilder;
using Strings = std::vector<std::string>;
namespace Testing = ui::Testing;
namespace fs = std::filesystem;

namespace {

std::string middleTitle(const ZEQThreeButtons& bar)
{
    return bar.middleButton()->currentTitle();
}

// The deck screen pushed over a plain shelf, on a window, in stepped time. The window scales a
// canvas 320 points wide onto the device's screen, as the game's main window does.
struct DeckStage {
    explicit DeckStage(ZEQDeviceProfile profile = {})
        : container(ZEQEdition::Word, std::move(profile))
    {
        ZEQRegisterDeckScreens();
        ZEQGameViewController::registerScreens(ZEQMainStoryboardName);
        screenStage.emplace(navigation, Testing::Stage::Presentation::AsRoot, 320);
    }

    ZEQTest::TemporaryContainer container;
    ZEQScopedVirtualClock clock;
    std::shared_ptr<ui::ViewController> shelf = std::make_shared<ui::ViewController>();
    std::shared_ptr<ZEQNavigationController> navigation = ZEQNavigationController::make(shelf);
    // Shown once the screens are registered.
    std::optional<Testing::Stage> screenStage;
    std::shared_ptr<ZEQDeckViewController> screen;
    Strings sounds;
    ZEQInterfaceSounds::ScopedListener soundListener{[this](const std::string& key) { sounds.push_back(key); }};
    ~DeckStage()
    {
        for (const auto& alert : ui::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        ZEQMediaAuthorization::setRequestAnswerer({});
        // A round that started goes away first (it turned the interface to landscape).
        if (screen && screen->presentedViewController())
            screen->dismissViewControllerAnimated(false);
        Testing::advance(0.1);
        screenStage->hide();
        screen.reset();
        Testing::waitUntil([] { return false; }, 0.02);
    }

    std::shared_ptr<ZEQDeckViewController> open(const std::shared_ptr<ZEQDeck>& deck)
    {
        screen = ZEQDeckViewController::make();
        screen->setDeck(deck);
        navigation->pushViewController(screen, false);
        step(0.5);
        return screen;
    }
    // Frames of stepped time with no real time in between: what other threads answer waits for a
    // waitUntil, so each test decides where it lands.
    void step(double seconds) { Testing::advance(seconds); }
    bool waitUntil(const std::function<bool()>& condition) { return Testing::waitUntil(condition, 20); }

    ZEQThreeButtons& frontBar() { return *std::static_pointer_cast<ZEQThreeButtons>(screen->layout().buttonsView()->subviews().back()); }
};

std::shared_ptr<ZEQDeck> makeDeck(ZEQDeckType type, ZEQDeckState state, bool withImage, const std::string& name = "Animals")
{
    DeckBuilder builder(type, type == ZEQDeckTypeCustom ? ZEQCardsTest::customDeckName() : name);
    if (type == ZEQDeckTypeCustom) {
        builder.customTerms({{"c00", "term"}});
        fs::create_directories(builder.path() + "/UserContents");
    } else {
        builder.contentsTerms({{"c00", "term"}});
    }
    if (withImage)
        builder.cardFile("c00.png");
    auto deck = builder.makeLoadedDeck();
    deck->setDeckState(state);
    ZEQCardsTest::loadCards(deck);
    return deck;
}

// A round's results with its movie's one owner, which the game makes once the writer has finished
// the file (ZEQRecordedMovie::make); none for a round without a movie.
std::shared_ptr<ZEQGameResults> resultsWithMovie(std::shared_ptr<ZEQRecordedMovie> movie)
{
    auto results = std::make_shared<ZEQGameResults>();
    results->setRecordedMovie(std::move(movie));
    return results;
}

TEST(ZEQDeckViewController, FirstBarAndContentFollowTheDeckTypeAndState)
{
    struct Case {
        const char* name;
        ZEQDeckType type;
        ZEQDeckState state;
        bool downloadAddress;
        bool withImage;
        const char* bar; // the bar in front
        bool descriptionFillsContent;
        bool middleEnabled;
        bool rightHidden;
    };
    const Case cases[] = {
        {"obtainable with an address", ZEQDeckTypeDefault, ZEQDeckStateObtainable, true, false, "download", true, true, true},
        {"obtainable without an address", ZEQDeckTypeDefault, ZEQDeckStateObtainable, false, false, "learnMore", true, true, true},
        {"obtainable custom", ZEQDeckTypeCustom, ZEQDeckStateObtainable, false, false, "download", true, true, true},
        {"owned playable", ZEQDeckTypeDefault, ZEQDeckStatePlayable, false, true, "play", true, true, true},
        {"owned word deck (terms, no pictures)", ZEQDeckTypeDefault, ZEQDeckStatePlayable, false, false, "play", true, true, true},
        {"owned, still installing", ZEQDeckTypeDefault, ZEQDeckStateInstallingContent, false, true, "play", true, false, true},
        {"custom playable", ZEQDeckTypeCustom, ZEQDeckStatePlayable, false, true, "play", false, true, false},
        {"scavenger hunt playable", ZEQDeckTypeScavengerHunt, ZEQDeckStatePlayable, false, true, "play", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeckStage stage;
        auto deck = makeDeck(c.type, c.state, c.withImage);
        if (c.downloadAddress)
            deck->setDownloadContentsURL(std::string("http://127.0.0.1:9/decks/Animals.zip"));
        auto screen = stage.open(deck);
        std::map<std::string, std::shared_ptr<ZEQThreeButtons>> bars = {{"download", screen->barStack().downloadButtonsView()},
                                                                        {"learnMore", screen->barStack().learnMoreButtonsView()},
                                                                        {"play", screen->barStack().playButtonsView()}};
        EXPECT_EQ(&stage.frontBar(), bars[c.bar].get());
        ASSERT_EQ(screen->barStack().bars().size(), 1u);
        EXPECT_EQ(screen->barStack().frontBar(), bars[c.bar]);
        const auto& content = screen->layout().deckContentView()->subviews();
        auto description = screen->descriptionViewController()->viewPointer();
        if (c.descriptionFillsContent) {
            ASSERT_EQ(content.size(), 1u);
            EXPECT_EQ(content.front(), description);
            EXPECT_EQ(description->frame(), screen->layout().deckContentView()->bounds());
        } else {
            EXPECT_TRUE(screen->layout().descriptionCardsSegmentedControl()->isDescendantOfView(screen->layout().deckContentView().get()));
            EXPECT_TRUE(description->isDescendantOfView(screen->layout().deckDetailsContainerView().get()));
        }
        EXPECT_EQ(stage.frontBar().middleButton()->isEnabled(), c.middleEnabled);
        EXPECT_EQ(stage.frontBar().rightButton()->isHidden(), c.rightHidden);
    }
}

TEST(ZEQDeckViewController, PlayBarFollowsTheDeckAndItsCardPictures)
{
    {
        SCOPED_TRACE("custom deck: the camera until the first photo, then Play! and the camera on the right");
        DeckStage stage;
        auto deck = makeDeck(ZEQDeckTypeCustom, ZEQDeckStatePlayable, false);
        auto screen = stage.open(deck);
        auto& bar = *screen->barStack().playButtonsView();
        EXPECT_EQ(middleTitle(bar), "");
        EXPECT_FALSE(bar.middleButton()->imageForState(ui::ControlStateNormal).isNull()) << "the camera icon";
        EXPECT_TRUE(bar.rightButton()->isHidden());
        EXPECT_TRUE(screen->layout().deckTitle()->isUserInteractionEnabled()) << "an owned custom deck's title can be edited";

        // The first photo arrives: the card's own notice is enough, at once.
        fs::create_directories(deck->cardsDirectoryURL().value());
        ZEQDeckTest::writeText(deck->cardsDirectoryURL().value() + "/c00.png", "image");
        ASSERT_TRUE(deck->hasAnyImage());
        ZEQNotificationCenter::defaultCenter().postNotificationName(ZECardImageDidChangeNotification, deck->cardSet()->front());
        EXPECT_EQ(middleTitle(bar), "Play!");
        EXPECT_TRUE(bar.middleButton()->imageForState(ui::ControlStateNormal).isNull());
        EXPECT_FALSE(bar.rightButton()->isHidden());
        EXPECT_EQ(bar.middleButton()->titleLabel().font().pointSize(), 23);

        // After a round with results the camera button stays away, whatever the deck says next.
        screen->roundFlow().setGameResults(resultsWithMovie(nullptr));
        bar.hideRightButton();
        ZEQNotificationCenter::defaultCenter().postNotificationName(ZEQDeckCardsDidChangeNotification, deck);
        EXPECT_TRUE(bar.rightButton()->isHidden());
        EXPECT_EQ(middleTitle(bar), "Play Again!");
    }
    {
        SCOPED_TRACE("scavenger hunt without pictures: Add Cards to Play, which opens the card segment");
        DeckStage stage;
        auto screen = stage.open(makeDeck(ZEQDeckTypeScavengerHunt, ZEQDeckStatePlayable, false));
        auto& bar = *screen->barStack().playButtonsView();
        EXPECT_EQ(middleTitle(bar), "       Add Cards to Play");
        EXPECT_EQ(bar.middleButton()->titleLabel().font().pointSize(), 21);
        EXPECT_EQ(bar.middleButton()->titleLabel().font().name(), "AvenirNext-Bold");
        Testing::tap(*bar.middleButton());
        EXPECT_EQ(screen->layout().descriptionCardsSegmentedControl()->selectedSegmentIndex(), 1);
        EXPECT_TRUE(screen->cardsViewController()->view().isDescendantOfView(screen->layout().deckDetailsContainerView().get()));
    }
    {
        SCOPED_TRACE("a notice of another deck changes nothing; the deck's own does");
        DeckStage stage;
        auto deck = makeDeck(ZEQDeckTypeDefault, ZEQDeckStateInstallingContent, true);
        auto other = makeDeck(ZEQDeckTypeDefault, ZEQDeckStatePlayable, true, "Plants");
        auto screen = stage.open(deck);
        EXPECT_FALSE(screen->barStack().playButtonsView()->middleButton()->isEnabled());
        ZEQNotificationCenter::defaultCenter().postNotificationName(ZEQDeckStateDidChangeNotification, other);
        ZEQNotificationCenter::defaultCenter().postNotificationName(ZEQDeckCardsDidChangeNotification, other);
        EXPECT_FALSE(screen->barStack().playButtonsView()->middleButton()->isEnabled());
        deck->setDeckState(ZEQDeckStatePlayable);
        stage.step(0.1);
        EXPECT_TRUE(screen->barStack().playButtonsView()->middleButton()->isEnabled());
    }
}

TEST(ZEQDeckViewController, BarStackKeepsItsBottomBarAndIgnoresTapsOnBarsNotInFront)
{
    DeckStage stage;
    auto screen = stage.open(makeDeck(ZEQDeckTypeDefault, ZEQDeckStatePlayable, true));
    auto play = screen->barStack().playButtonsView();
    auto share = screen->barStack().shareMovieButtonsView();

    int completions = 0;
    screen->barStack().pop([&](bool) { ++completions; });
    screen->barStack().exchangeWith(play, [&](bool) { ++completions; });
    screen->barStack().exchangeWith(nullptr, [&](bool) { ++completions; });
    stage.step(0.5);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(screen->barStack().bars(), (std::vector<std::shared_ptr<ZEQThreeButtons>>{play}));
    EXPECT_EQ(&stage.frontBar(), play.get());

    // While the share bar slides in, neither bar acts; once it is in front only it does.
    screen->barStack().push(share, [&](bool finished) { completions += finished ? 10 : 100; });
    EXPECT_TRUE(screen->barStack().isExchangingBars());
    stage.step(0.1);
    auto popsBefore = screen->barStack().bars().size();
    Testing::tap(*share->leftButton());
    EXPECT_EQ(screen->barStack().bars().size(), popsBefore) << "a tap during the change is ignored";
    stage.step(0.3);
    EXPECT_EQ(completions, 10);
    EXPECT_FALSE(play->superview()) << "the old bar left the bar area";
    EXPECT_EQ(share->frame(), screen->layout().buttonsView()->bounds());
    // The play bar's actions, called through its button while it is not in front, do nothing.
    play->middleButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_FALSE(screen->roundFlow().gameViewController());

    screen->barStack().pop();
    screen->barStack().pop();
    stage.step(0.5);
    EXPECT_EQ(screen->barStack().bars(), (std::vector<std::shared_ptr<ZEQThreeButtons>>{play}));
    EXPECT_EQ(&stage.frontBar(), play.get());
}

TEST(ZEQDeckViewController, ProgressShowsOnlyBetweenTheEnds)
{
    DeckStage stage;
    auto deck = makeDeck(ZEQDeckTypeDefault, ZEQDeckStateObtainable, false);
    deck->setDownloadContentsURL(std::string("http://127.0.0.1:9/decks/Animals.zip"));
    auto screen = stage.open(deck);
    auto progress = screen->layout().downloadProgressView();
    EXPECT_TRUE(progress->isHidden());
    for (auto [value, hidden] : {std::pair{0.5f, false}, {0.0f, true}, {0.25f, false}, {1.0f, true}}) {
        deck->setDownloadProgress(value);
        stage.step(0.05);
        EXPECT_EQ(progress->isHidden(), hidden) << value;
        EXPECT_DOUBLE_EQ(progress->progress(), value);
    }
    EXPECT_FALSE(screen->barStack().downloadButtonsView()->middleButton()->isEnabled());
}

TEST(ZEQDeckViewController, CameraAndMicrophoneQuestionsBeforeARound)
{
    using Status = ZEQAuthorizationStatus;
    struct Case {
        const char* name;
        Status video;
        Status audio;
        bool answerVideo;       // the answer to a question about the camera
        Strings asked;          // the questions, in order
        const char* alertTitle; // "" when the round starts without an alert
    };
    const Case cases[] = {
        {"fresh installation, both granted",
         ZEQAuthorizationStatusNotDetermined,
         ZEQAuthorizationStatusNotDetermined,
         true,
         {"video", "audio"},
         ""},
        {"camera refused at the question", ZEQAuthorizationStatusNotDetermined, ZEQAuthorizationStatusNotDetermined, false, {"video"}, ""},
        {"both denied", ZEQAuthorizationStatusDenied, ZEQAuthorizationStatusDenied, true, {}, "Gameplay video recording is disabled."},
        {"camera restricted",
         ZEQAuthorizationStatusRestricted,
         ZEQAuthorizationStatusAuthorized,
         true,
         {},
         "The access to camera or microphone is restricted."},
        {"both allowed", ZEQAuthorizationStatusAuthorized, ZEQAuthorizationStatusAuthorized, true, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeckStage stage;
        ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Video, c.video);
        ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Audio, c.audio);
        Strings asked;
        ZEQMediaAuthorization::setRequestAnswerer([&](ZEQMediaType type) {
            asked.push_back(type == ZEQMediaType::Video ? "video" : "audio");
            return type == ZEQMediaType::Video ? c.answerVideo : true;
        });
        auto screen = stage.open(makeDeck(ZEQDeckTypeDefault, ZEQDeckStatePlayable, true));
        Testing::tap(*screen->barStack().playButtonsView()->middleButton());
        if (std::string(c.alertTitle).empty()) {
            ASSERT_TRUE(stage.waitUntil([&] { return screen->roundFlow().gameViewController() != nullptr; }));
            EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
            EXPECT_EQ(asked, c.asked);
            continue;
        }
        auto alerts = ui::AlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), c.alertTitle);
        EXPECT_EQ(alerts[0]->message().find("%"), std::string::npos) << alerts[0]->message();
        ASSERT_EQ(alerts[0]->numberOfButtons(), 2);
        EXPECT_EQ(alerts[0]->buttonTitleAtIndex(alerts[0]->cancelButtonIndex()), "Cancel");
        EXPECT_EQ(alerts[0]->buttonTitleAtIndex(1), "Play");
        EXPECT_FALSE(screen->roundFlow().gameViewController());
        // "Cancel" leaves the screen idle; "Play!" again starts at once, the question being asked.
        alerts[0]->tapButtonAtIndex(alerts[0]->cancelButtonIndex());
        EXPECT_FALSE(screen->roundFlow().gameViewController());
        Testing::tap(*screen->barStack().playButtonsView()->middleButton());
        EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
        EXPECT_TRUE(screen->roundFlow().gameViewController());
    }
}

TEST(ZEQDeckViewController, TheDeniedAlertIsShownOncePerInstallationAndItsPlayButtonStartsTheRound)
{
    DeckStage stage;
    ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Video, ZEQAuthorizationStatusDenied);
    ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Audio, ZEQAuthorizationStatusDenied);
    auto deck = makeDeck(ZEQDeckTypeDefault, ZEQDeckStatePlayable, true);
    auto first = stage.open(deck);
    Testing::tap(*first->playButtonsView()->middleButton());
    auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(ZEQCamViewController::alreadyShowedCameraPermissionsAlertAfterDenial());
    alerts[0]->tapButtonAtIndex(1); // "Play"
    EXPECT_TRUE(first->gameViewController());

    // Another deck screen, later: no alert any more.
    stage.navigation->popViewControllerAnimated(false);
    stage.step(0.5);
    auto second = stage.open(deck);
    Testing::tap(*second->playButtonsView()->middleButton());
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
    EXPECT_TRUE(second->gameViewController());
}

TEST(ZEQDeckViewController, LeavingCountsSavedRoundsAsksForARatingOnceAndClearsTheOpenedMark)
{
    DeckStage stage;
    auto deck = makeDeck(ZEQDeckTypeDefault, ZEQDeckStatePlayable, true);
    auto& defaults = ZEQUserDefaults::standardUserDefaults();
    struct Case {
        bool shared;
        std::int64_t sharesAfter;
        bool prompted;
    };
    for (const auto& c : {Case{false, 0, false}, Case{true, 1, false}, Case{true, 2, true}, Case{true, 3, true}}) {
        deck->setDeckOpened(true);
        auto screen = stage.open(deck);
        auto results = resultsWithMovie(nullptr);
        results->setWasShared(c.shared);
        screen->roundFlow().setGameResults(results);
        ASSERT_FALSE(screen->camViewController()->isViewLoaded());
        screen->backAction();
        stage.step(1.0);
        EXPECT_EQ(defaults.integerForKey("ZEQNumberOfShares"), c.sharesAfter);
        EXPECT_EQ(ZEQDidPromptForAppRating(), c.prompted);
        EXPECT_FALSE(deck->isDeckOpened());
        EXPECT_EQ(stage.navigation->viewControllers().size(), 1u);
        EXPECT_FALSE(screen->camViewController()->isViewLoaded()) << "no camera is made only to be taken away";
        EXPECT_FALSE(screen->purchasedDeck());
    }
}

TEST(ZEQDeckViewController, TheScreenFillsTheCanvasWithItsBarAndPaperInSightAtPhoneAndTabletSizes)
{
    const std::string folder = ZEQTest::makeTemporaryFolder("deck-screen");
    for (const auto& [name, profile] : {std::pair{"phone", ZEQDeviceProfile::phone()}, std::pair{"tablet", ZEQDeviceProfile::tablet()}}) {
        SCOPED_TRACE(name);
        DeckStage stage(profile);
        auto screen = stage.open(makeDeck(ZEQDeckTypeDefault, ZEQDeckStatePlayable, true));
        const ui::Rect canvas = stage.navigation->view().bounds();
        EXPECT_DOUBLE_EQ(canvas.width(), 320);
        EXPECT_EQ(screen->view().frame(), canvas);

        const ui::Rect panel = screen->layout().descriptionBackgroundContainer()->frame();
        const ui::Rect content = screen->layout().deckContentView()->frame();
        const ui::Rect bar = screen->layout().buttonsView()->frame();
        EXPECT_DOUBLE_EQ(panel.width(), canvas.width());
        EXPECT_DOUBLE_EQ(bar.width(), canvas.width());
        EXPECT_DOUBLE_EQ(bar.maxY(), canvas.height());
        EXPECT_GT(content.minY(), panel.maxY());
        EXPECT_LT(content.maxY(), bar.minY());
        EXPECT_LE(content.maxX(), canvas.width());
        // A paper hanging out of the slot shows its picture above the bar.
        const double slot = screen->layout().recordedMovieView()->frame().minY();
        EXPECT_GT(slot, content.minY());
        EXPECT_GE(bar.minY() - slot, 150);

        // The play bar is drawn where it lies: its button is the bar's blue beside the title.
        ZEQImage image = ui::Testing::renderScreen(1);
        ui::Testing::writePNG(image, folder + "/deck-" + name + ".png");
        const double scale = image.pixelWidth() / canvas.width();
        ui::Button& play = *screen->barStack().playButtonsView()->middleButton();
        const ui::Point middle = play.convertPoint({play.bounds().minX() + 6, play.bounds().midY()}, &stage.navigation->view());
        const std::uint32_t pixel = image.pixel(static_cast<int>(middle.x * scale), static_cast<int>(middle.y * scale));
        EXPECT_GT(pixel & 0xFF, ((pixel >> 16) & 0xFF) + 100) << std::hex << pixel;
    }
}

namespace {

// How many pixels of the rectangle (canvas points) show the colour, within a small tolerance.
int pixelsOfColourIn(const ZEQImage& image, double scale, const ui::Rect& rect, std::uint32_t rgb)
{
    int count = 0;
    for (int y = static_cast<int>(rect.minY() * scale); y < static_cast<int>(rect.maxY() * scale); ++y) {
        for (int x = static_cast<int>(rect.minX() * scale); x < static_cast<int>(rect.maxX() * scale); ++x) {
            const std::uint32_t pixel = image.pixel(x, y);
            bool near = true;
            for (int shift : {0, 8, 16})
                near = near && std::abs(static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF)) <= 12;
            count += near;
        }
    }
    return count;
}

} // namespace

TEST(ZEQDeckViewController, EveryBarIsWholeAndTheMiddleGivesBackTheRightButtonsPlace)
{
    // A magenta backdrop right behind the bars: any hole in a bar shows it.
    constexpr std::uint32_t kBackdrop = 0xFF00FF;
    const std::string folder = ZEQTest::makeTemporaryFolder("deck-bars");
    using Screen = ZEQDeckViewController;
    const std::vector<std::pair<const char*, std::function<std::shared_ptr<ZEQThreeButtons>(Screen&)>>> twoButtonBars{
        {"play", [](Screen& s) { return s.barStack().playButtonsView(); }},
        {"download", [](Screen& s) { return s.barStack().downloadButtonsView(); }},
        {"buy", [](Screen& s) { return s.barStack().learnMoreButtonsView(); }},
        {"save-movie", [](Screen& s) { return s.barStack().shareMovieButtonsView(); }},
        {"saved-movie", [](Screen& s) { return s.barStack().sharedMovieButtonsView(); }},
        {"saved-deck", [](Screen& s) { return s.barStack().sharedDeckButtonsView(); }},
    };
    auto check = [&](DeckStage& stage, ZEQThreeButtons& shown, const std::string& name, bool rightShown) {
        SCOPED_TRACE(name);
        auto screen = stage.screen;
        screen->layout().buttonsView()->setBackgroundColor(ZEQColor::fromRGBA255(255, 0, 255));
        screen->barStack().exchangeWith(std::static_pointer_cast<ZEQThreeButtons>(shown.shared_from_this()));
        stage.step(0.4);
        ASSERT_EQ(&stage.frontBar(), &shown);
        ZEQImage image = Testing::renderScreen(1);
        Testing::writePNG(image, folder + "/bar-" + name + ".png");
        const double scale = image.pixelWidth() / stage.navigation->view().bounds().width();
        const ui::Rect area = screen->layout().buttonsView()->frame();
        EXPECT_EQ(pixelsOfColourIn(image, scale, area, kBackdrop), 0) << "the backdrop shows through the bar";
        EXPECT_EQ(shown.rightButton()->isHidden(), !rightShown);
        if (rightShown) {
            // The right button is back in its own place, beside the middle one, in its colour.
            EXPECT_LE(shown.middleButton()->frame().maxX(), shown.rightButton()->frame().minX());
            const ui::Rect right = shown.rightButton()->convertRect(shown.rightButton()->bounds(), &stage.navigation->view());
            EXPECT_GT(pixelsOfColourIn(image, scale, right, 0x0689D3), right.width() * right.height() * scale * scale / 4);
        }
    };
    {
        DeckStage stage;
        stage.open(makeDeck(ZEQDeckTypeDefault, ZEQDeckStatePlayable, true));
        for (const auto& [name, barOf] : twoButtonBars)
            check(stage, *barOf(*stage.screen), name, false);
    }
    {
        // A custom deck's play bar: the camera on the right once the deck can be played, none before.
        DeckStage stage;
        auto deck = makeDeck(ZEQDeckTypeCustom, ZEQDeckStatePlayable, false);
        stage.open(deck);
        check(stage, *stage.screen->barStack().playButtonsView(), "custom-unplayable", false);
        fs::create_directories(deck->cardsDirectoryURL().value());
        ZEQDeckTest::writeText(deck->cardsDirectoryURL().value() + "/c00.png", "image");
        ZEQNotificationCenter::defaultCenter().postNotificationName(ZECardImageDidChangeNotification, deck->cardSet()->front());
        check(stage, *stage.screen->barStack().playButtonsView(), "custom-playable", true);
        stage.screen->barStack().playButtonsView()->hideRightButton();
        check(stage, *stage.screen->barStack().playButtonsView(), "custom-hidden-again", false);
    }
}

TEST(ZEQDeckViewController, TheCardGridStandsInTheMiddleOfTheScreen)
{
    const std::string folder = ZEQTest::makeTemporaryFolder("deck-grid");
    for (const auto& [name, profile] : {std::pair{"phone", ZEQDeviceProfile::phone()}, std::pair{"tablet", ZEQDeviceProfile::tablet()}}) {
        SCOPED_TRACE(name);
        DeckStage stage(profile);
        auto screen = stage.open(makeDeck(ZEQDeckTypeCustom, ZEQDeckStatePlayable, true));
        screen->layout().descriptionCardsSegmentedControl()->setSelectedSegmentIndex(1);
        screen->segmentSwitch();
        auto& grid = screen->cardsViewController()->collectionView();
        stage.waitUntil([&] { return grid.numberOfItemsInSection(3) == 1; });
        stage.step(0.2);
        ASSERT_FALSE(grid.visibleCells().empty());
        ZEQImage image = Testing::renderScreen(1);
        Testing::writePNG(image, folder + "/grid-" + name + ".png");

        // Every tile (the cover, the card, the add-card tile) has as much room on its left as on
        // its right, in the content area and on the screen.
        ui::View& canvas = stage.navigation->view();
        const ui::Rect content = screen->layout().deckContentView()->frame();
        for (const auto& cell : grid.visibleCells()) {
            const ui::Rect tile = cell->convertRect(cell->bounds(), &canvas);
            EXPECT_NEAR(tile.minX() - content.minX(), content.maxX() - tile.maxX(), 0.5) << tile.minX() << " .. " << tile.maxX();
            EXPECT_NEAR(tile.midX(), canvas.bounds().midX(), 0.5);
        }
    }
}

TEST(ZEQDeckViewController, TheBackButtonInTheHeaderStandsOutAndGoesBack)
{
    const std::string folder = ZEQTest::makeTemporaryFolder("deck-back-button");
    // A white back image and a black one: the button shows on either.
    for (const auto& [name, argb] : {std::pair{"white", 0xFFFFFFFFu}, std::pair{"black", 0xFF000000u}}) {
        SCOPED_TRACE(name);
        DeckStage stage(ZEQDeviceProfile::phone());
        auto screen = stage.open(makeDeck(ZEQDeckTypeDefault, ZEQDeckStatePlayable, true));
        screen->layout().descriptionBackgroundView()->setImage(ZEQImage::make(320, 180, 1.0, argb));
        stage.step(0.1);
        auto button = screen->layout().backgroundBackButton();
        ASSERT_FALSE(button->isHidden());
        ZEQImage image = Testing::renderScreen(1);
        Testing::writePNG(image, folder + "/header-" + name + ".png");

        // Within the button, a good share of the pixels is far from the panel's own colour: the
        // arrow and the disc under it, not a lone small glyph.
        ui::View& canvas = stage.navigation->view();
        const double scale = image.pixelWidth() / canvas.bounds().width();
        const ui::Rect place = button->convertRect(button->bounds(), &canvas);
        EXPECT_GE(place.width(), 36);
        EXPECT_GE(place.height(), 36);
        const int all = static_cast<int>(place.width() * scale) * static_cast<int>(place.height() * scale);
        const int likeThePanel = pixelsOfColourIn(image, scale, place, argb & 0xFFFFFF);
        EXPECT_GT(all - likeThePanel, all / 5) << likeThePanel << " of " << all << " pixels look like the panel";

        // A click on it, through the screen, goes back to the shelf.
        Testing::tap(*button);
        stage.step(1.0);
        EXPECT_EQ(stage.navigation->viewControllers().size(), 1u);
    }
}

namespace {

// The lightness of one row of the picture (canvas points), over a few columns.
int rowLightness(const ZEQImage& image, int y, int fromX, int toX)
{
    int sum = 0;
    for (int x = fromX; x < toX; ++x) {
        const std::uint32_t p = image.pixel(x, y);
        sum += static_cast<int>((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF));
    }
    return sum / std::max(1, toX - fromX);
}

// Whether a band of rows holds a line much lighter than the band around it: the back's white frame.
bool bandHoldsALightLine(const ZEQImage& image, int fromY, int toY, int fromX, int toX)
{
    std::vector<int> rows;
    for (int y = std::max(0, fromY); y < std::min(image.pixelHeight(), toY); ++y)
        rows.push_back(rowLightness(image, y, fromX, toX));
    if (rows.empty())
        return false;
    std::vector<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    return sorted.back() >= sorted[sorted.size() / 2] + 90;
}

bool nearColour(std::uint32_t a, std::uint32_t b, int tolerance)
{
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

} // namespace

// The backs the game ships, in the header as the player sees it at both sizes: the whole back with
// its frame, the header filled edge to edge in the back's own colours (nothing of the shelf behind),
// and the back disc clear of the disc in the back's picture.
TEST(ZEQDeckViewController, AShippedBackShowsWholeAcrossTheHeaderClearOfTheBackDisc)
{
    // Where the shipped backs draw their picture's disc: centre and radius in shares of the back's
    // height, the centre 0.22 of its width in.
    constexpr double kDiscCentreX = 0.22;
    constexpr double kDiscRadius = 0.34;
    constexpr std::uint32_t kShelf = 0xFF00FF;
    struct Case {
        const char* name;
        const char* back;
    };
    const Case backs[] = {
        {"animals", "/Decks/net.brovix.Brovix.Deck.Animals/Contents/Back.png"},
        {"tamlo-clock", "/Decks/net.brovix.BrovixTamlo.Deck.ClockTime/Contents/Back.png"},
        {"build-your-own", "/DeckTemplates/BuildYourOwn/Contents/Back.png"},
    };
    const std::string folder = ZEQTest::picturesFolder("deck-header");
    for (const auto& [profileName, profile] :
         {std::pair{"phone", ZEQDeviceProfile::phone()}, std::pair{"tablet", ZEQDeviceProfile::tablet()}}) {
        for (const Case& c : backs) {
            const std::string name = std::string(profileName) + "-" + c.name;
            SCOPED_TRACE(name);
            DeckStage stage(profile);
            DeckBuilder builder(ZEQDeckTypeDefault, "Header");
            builder.contentsTerms({{"c00", "term"}}).cardFile("c00.png");
            fs::copy_file(ZEQTest::resourcesPath() + c.back, builder.path() + "/Contents/Back.png");
            auto deck = builder.makeLoadedDeck();
            deck->setDeckState(ZEQDeckStatePlayable);
            auto screen = stage.open(deck);
            ASSERT_TRUE(stage.waitUntil([&] { return !screen->layout().descriptionBackgroundView()->image().isNull(); }));
            // The shelf behind in a colour of its own, so that any of it that shows can be counted.
            screen->layout().blurredBackgroundView()->setImage(ZEQImage::make(8, 8, 1.0, 0xFF000000 | kShelf));
            stage.step(0.1);
            ZEQImage shown = Testing::renderScreen(1);
            Testing::writePNG(shown, folder + "/" + name + ".png");

            ui::View& canvas = stage.navigation->view();
            const double scale = shown.pixelWidth() / canvas.bounds().width();
            const ui::Rect panel = screen->layout().descriptionBackgroundContainer()->convertRect(
                screen->layout().descriptionBackgroundContainer()->bounds(), &canvas);
            const ui::Rect back = screen->layout().backImageRect();
            ASSERT_GE(back.minX(), panel.minX() - 0.01);
            ASSERT_LE(back.maxX(), panel.maxX() + 0.01);
            ASSERT_GE(back.minY(), panel.minY() - 0.01);
            ASSERT_LE(back.maxY(), panel.maxY() + 0.01);

            // Nothing of the shelf in the header, and the room beside the back is the back's own
            // colour running on, row by row (but for the rows where a spot of its pattern touches
            // its edge).
            EXPECT_EQ(pixelsOfColourIn(shown, scale, panel, kShelf), 0) << "the shelf shows in the header";
            if (back.minX() > panel.minX() + 1) {
                int like = 0;
                int rows = 0;
                const int gapX = static_cast<int>((panel.minX() + back.minX()) / 2 * scale);
                const int edgeX = static_cast<int>((back.minX() + 0.5) * scale);
                for (int y = static_cast<int>((back.minY() + 2) * scale); y < static_cast<int>((back.maxY() - 2) * scale); ++y, ++rows)
                    like += nearColour(shown.pixel(gapX, y), shown.pixel(edgeX, y), 24);
                EXPECT_GE(like, rows * 3 / 4) << "beside the back, its own colours";
            }

            // The frame's top and bottom lines, between the picture and the title.
            const int fromX = static_cast<int>((back.minX() + back.width() * 0.45) * scale);
            const int toX = static_cast<int>((back.minX() + back.width() * 0.55) * scale);
            const double band = back.height() * 0.1;
            const int top = static_cast<int>(back.minY() * scale);
            const int bottom = static_cast<int>(back.maxY() * scale);
            const int bandRows = static_cast<int>(band * scale);
            EXPECT_TRUE(bandHoldsALightLine(shown, top, top + bandRows, fromX, toX)) << "the frame's top line";
            EXPECT_TRUE(bandHoldsALightLine(shown, bottom - bandRows, bottom, fromX, toX)) << "the frame's bottom line";

            // The back disc's pixels (what changes when it hides) stay out of the back's own disc.
            auto button = screen->layout().backgroundBackButton();
            ASSERT_FALSE(button->isHidden());
            button->setHidden(true);
            stage.step(0.1);
            const ZEQImage without = Testing::renderScreen(1);
            button->setHidden(false);
            const ui::Point centre{back.minX() + back.width() * kDiscCentreX, back.midY()};
            const double radius = back.height() * kDiscRadius;
            int discPixels = 0;
            int overlapping = 0;
            const ui::Rect place = button->convertRect(button->bounds(), &canvas);
            for (int y = static_cast<int>(place.minY() * scale); y < static_cast<int>(place.maxY() * scale); ++y) {
                for (int x = static_cast<int>(place.minX() * scale); x < static_cast<int>(place.maxX() * scale); ++x) {
                    if (nearColour(shown.pixel(x, y), without.pixel(x, y), 4))
                        continue;
                    ++discPixels;
                    overlapping += std::hypot(x / scale - centre.x, y / scale - centre.y) <= radius;
                }
            }
            EXPECT_GT(discPixels, place.width() * place.height() * scale * scale / 2);
            EXPECT_EQ(overlapping, 0) << "the back disc lies over the back's own disc";
        }
    }
}

TEST(ZEQDeckViewController, AMissingOrBrokenBackImageLeavesTheTitleOverTheEmptyPanel)
{
    for (bool corrupt : {false, true}) {
        SCOPED_TRACE(corrupt ? "corrupt back image" : "no back image");
        DeckStage stage;
        DeckBuilder builder(ZEQDeckTypeDefault, "Broken");
        builder.contentsTerms({{"c00", "term"}}).cardFile("c00.png");
        if (corrupt)
            ZEQDeckTest::writeText(builder.path() + "/Contents/Back.png", "not a picture");
        auto deck = builder.makeLoadedDeck();
        deck->setDeckState(ZEQDeckStatePlayable);
        ZEQTest::LogCapture log;
        auto screen = stage.open(deck);
        stage.waitUntil([&] { return log.contains("Error: missing back image for deck"); });
        stage.step(0.1);
        EXPECT_TRUE(log.contains("Error: missing back image for deck"));
        EXPECT_TRUE(screen->layout().descriptionBackgroundView()->image().isNull());
        EXPECT_FALSE(screen->layout().deckTitle()->isHidden());
        EXPECT_EQ(screen->layout().deckTitle()->text(), deck->localizedTitle());
        EXPECT_TRUE(fs::exists(builder.path() + "/Contents/Cards/c00.png")) << "nothing is deleted";
        EXPECT_EQ(corrupt, fs::exists(builder.path() + "/Contents/Back.png"));
    }
}

TEST(ZEQDeckViewController, SavingTheMovieShowsTheSavedBarOnlyAfterTheAlbumHasIt)
{
    DeckStage stage;
    const std::string folder = ZEQTest::makeTemporaryFolder("deck-movie");
    const std::string movie = folder + "/round.mov";
    ASSERT_TRUE(ZEQTest::writeRecordedMovie(stage.clock.clock(), movie, 1.0));
    // Movies damaged after the round: cut off half way, or overwritten with other bytes.
    const std::string cut = folder + "/cut/round.mov";
    const std::string garbage = folder + "/garbage/round.mov";
    fs::create_directories(fs::path(cut).parent_path());
    ZEQTest::writeTruncatedCopy(movie, cut, 0.5);
    ZEQTest::writeBytes(garbage, std::string(20000, '\x5a'));
    ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Photos, ZEQAuthorizationStatusAuthorized);
    const std::string album = ZEQAppEnvironment::shared().albumPath();

    struct Case {
        const char* name;
        std::string path;
        // "Save" at once, while the paper's player is still reading the movie.
        bool beforeThePlayerHasReadIt;
        // The alert's message for a movie that is not saved; none when it is saved.
        std::optional<std::string> refusal;
    };
    const std::string unplayable = "The movie could not be played.";
    const Case cases[] = {
        {"a movie that has gone", "/nonexistent/round.mov", false, unplayable},
        {"a movie cut off half way", cut, false, unplayable},
        {"a movie overwritten with other bytes", garbage, false, unplayable},
        {"a damaged movie saved before the player has read it", garbage, true, unplayable},
        {"a movie saved before the player has read it", movie, true, std::nullopt},
        {"the album takes the movie", movie, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(album);
        auto screen = stage.open(makeDeck(ZEQDeckTypeDefault, ZEQDeckStatePlayable, true));
        auto results = resultsWithMovie(ZEQRecordedMovie::make(c.path));
        screen->roundFlow().setGameResults(results);
        screen->recordedMovieViewController()->playRecordedMovieWithGameResults(results);
        screen->paperSlot()->setCurrentPaper(screen->recordedMovieViewController());
        screen->presentMovieOnPaper();
        if (!c.beforeThePlayerHasReadIt) {
            auto item = screen->recordedMovieViewController()->playerLayer()->player()->currentItem();
            ASSERT_TRUE(stage.waitUntil([&] { return item->status() != ZEQMoviePlayerItem::StatusUnknown; }));
            stage.step(0.5);
            ASSERT_EQ(&stage.frontBar(), screen->barStack().shareMovieButtonsView().get());
        }
        stage.sounds.clear();
        // The album answers on the main queue, which does not run before the check.
        screen->saveRecordedMovieButton();
        EXPECT_EQ(&stage.frontBar(), screen->barStack().shareMovieButtonsView().get()) << "nothing is claimed before the album answers";
        ASSERT_TRUE(stage.waitUntil([&] { return screen->recordedMovieViewController()->lastSaveSucceeded().has_value(); }));
        stage.step(0.5);
        if (c.refusal) {
            EXPECT_EQ(screen->recordedMovieViewController()->lastSaveSucceeded(), std::optional<bool>(false));
            EXPECT_EQ(&stage.frontBar(), screen->barStack().shareMovieButtonsView().get());
            auto alerts = ui::AlertView::visibleAlerts();
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0]->title(), "The video could not be saved.");
            EXPECT_EQ(alerts[0]->message(), *c.refusal);
            EXPECT_EQ(std::count(stage.sounds.begin(), stage.sounds.end(), "IAPComplete"), 0);
            EXPECT_FALSE(results->wasShared());
            EXPECT_FALSE(fs::exists(album) && !fs::is_empty(album)) << "nothing is put into the album";
            alerts[0]->tapButtonAtIndex(0);
        } else {
            EXPECT_EQ(&stage.frontBar(), screen->barStack().sharedMovieButtonsView().get());
            EXPECT_EQ(middleTitle(stage.frontBar()), "         Saved to Camera Roll!");
            EXPECT_EQ(std::count(stage.sounds.begin(), stage.sounds.end(), "IAPComplete"), 1);
            EXPECT_TRUE(results->wasShared());
            stage.step(1.5);
            EXPECT_EQ(&stage.frontBar(), screen->barStack().playButtonsView().get());
            EXPECT_EQ(screen->barStack().bars().size(), 1u);
            EXPECT_TRUE(fs::exists(album + "/round.mov")) << album;
        }
        stage.navigation->popViewControllerAnimated(false);
        stage.step(0.5);
    }
}

TEST(ZEQDeckViewController, PlayCancelsThePendingPaperAndUnloadsTheOldMovie)
{
    DeckStage stage;
    std::string movie = ZEQTest::makeTemporaryFolder("deck-movie") + "/round.mov";
    ASSERT_TRUE(ZEQTest::writeRecordedMovie(stage.clock.clock(), movie, 1.0));
    ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Video, ZEQAuthorizationStatusAuthorized);
    ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Audio, ZEQAuthorizationStatusAuthorized);
    auto screen = stage.open(makeDeck(ZEQDeckTypeDefault, ZEQDeckStatePlayable, true));
    auto results = resultsWithMovie(ZEQRecordedMovie::make(movie));
    auto game = std::make_shared<ZEQGameViewController>();
    game->setGameResults(results);
    screen->roundFlow().setGameViewController(game);
    screen->roundFlow().setGameResults(results);
    screen->recordedMovieViewController()->playRecordedMovieWithGameResults(results);
    screen->paperSlot()->setCurrentPaper(screen->recordedMovieViewController());

    // The results have been presented: the paper would come out 2 seconds later, but "Play!" comes first.
    screen->displayingResultsDidFinish({});
    EXPECT_TRUE(screen->roundFlow().hasPaperOutTimer());
    stage.step(1.0);
    Testing::tap(*screen->barStack().playButtonsView()->middleButton());
    EXPECT_FALSE(screen->roundFlow().hasPaperOutTimer());
    EXPECT_FALSE(screen->recordedMovieViewController()->recordedMovieURL()) << "the paper let go of the old movie";
    EXPECT_FALSE(screen->recordedMovieViewController()->playerLayer());
    stage.step(2.5);
    EXPECT_NE(screen->paperSlot()->currentPaperPosition(), ZEQPaperPositionMax);
    EXPECT_EQ(screen->barStack().bars().size(), 1u) << "no share bar for a movie that is gone";
}

TEST(ZEQDeckViewController, TheMoviePaperIsPulledOutAndTornOffWithTheMouse)
{
    const std::string folder = ZEQTest::makeTemporaryFolder("deck-movie-paper");
    DeckStage stage(ZEQDeviceProfile::phone());
    std::string movie = folder + "/round.mov";
    ASSERT_TRUE(ZEQTest::writeRecordedMovie(stage.clock.clock(), movie, 1.0));
    auto screen = stage.open(makeDeck(ZEQDeckTypeDefault, ZEQDeckStatePlayable, true));

    // The paper as a round leaves it once its bar has closed it: the movie on it, peeking out.
    auto results = resultsWithMovie(ZEQRecordedMovie::make(movie));
    screen->roundFlow().setGameResults(results);
    auto& paper = *screen->recordedMovieViewController();
    auto& slot = *screen->paperSlot();
    paper.playRecordedMovieWithGameResults(results);
    slot.setCurrentPaper(screen->recordedMovieViewController());
    const double full = paper.adoptViewToMovie() + ZEQDeckViewController::kPaperMaxPositionRecording;
    slot.setPaperMaxPositionRecording(full);
    slot.setPaperMaxPosition(full);
    slot.movePaperToPosition(ZEQPaperPositionClosed, false, 0, ui::CurveEaseOut);
    slot.showPaperWithPeeking();
    stage.step(0.6);
    ASSERT_EQ(slot.currentPaperPosition(), ZEQPaperPositionPeekLow);

    // Where the paper shows on the screen: the part of it inside the slot.
    ui::View& canvas = stage.navigation->view();
    auto shownPaper = [&] {
        const ui::Rect sheet = paper.view().convertRect(paper.view().bounds(), &canvas);
        const ui::Rect region = screen->layout().recordedMovieView()->frame();
        return ui::Rect{sheet.minX(), region.minY(), sheet.width(), sheet.maxY() - region.minY()};
    };
    // On the phone the canvas is the screen itself: a point dragged is a point of the screen.
    EXPECT_DOUBLE_EQ(ui::Screen::main().bounds().width(), canvas.bounds().width());

    // 250 points down from the peeking strip: the paper comes fully out, the share bar in front.
    ui::Rect shown = shownPaper();
    ui::Point from{shown.midX(), shown.maxY() - 15};
    Testing::drag(canvas, from, {from.x, from.y + 250}, 12);
    stage.step(0.5);
    EXPECT_EQ(slot.currentPaperPosition(), ZEQPaperPositionMax);
    EXPECT_NEAR(screen->layout().recordedMovieView()->frame().height(), full + 35, 0.5);
    EXPECT_EQ(&stage.frontBar(), screen->barStack().shareMovieButtonsView().get());
    EXPECT_TRUE(paper.enableSharingInteraction());
    Testing::writePNG(Testing::renderScreen(), folder + "/paper-out.png");

    // A second drag, past the threshold (half of the 35 points beyond the full position): the
    // strip is torn off, the paper peeks out again and the play bar is back in front.
    shown = shownPaper();
    from = {shown.midX(), shown.maxY() - 40};
    stage.sounds.clear();
    Testing::drag(canvas, from, {from.x, from.y + 40}, 8);
    EXPECT_TRUE(slot.isTearingOff());
    Testing::writePNG(Testing::renderScreen(), folder + "/paper-tearing.png");
    stage.step(2.0);
    EXPECT_EQ(std::count(stage.sounds.begin(), stage.sounds.end(), "TearOff"), 1);
    EXPECT_EQ(slot.currentPaperPosition(), ZEQPaperPositionPeekLow);
    EXPECT_EQ(&stage.frontBar(), screen->barStack().playButtonsView().get());
    EXPECT_EQ(screen->barStack().bars().size(), 1u);
    Testing::writePNG(Testing::renderScreen(), folder + "/paper-torn-off.png");
}

TEST(ZEQDeckViewController, TheLastMovieIsDeletedOnlyOnceASaveInProgressHasCopiedIt)
{
    DeckStage stage;
    ZEQCaptureDevices::setMode(ZEQCaptureDevices::Mode::Synthetic);
    for (auto type : {ZEQMediaType::Video, ZEQMediaType::Audio, ZEQMediaType::Photos})
        ZEQMediaAuthorization::setAuthorizationStatus(type, ZEQAuthorizationStatusAuthorized);
    auto screen = stage.open(makeDeck(ZEQDeckTypeDefault, ZEQDeckStatePlayable, true));

    // The last round's game screen and its movie, as a round leaves them.
    auto game = std::make_shared<ZEQGameViewController>();
    ASSERT_TRUE(game->recorder());
    const std::string movie = game->recorder()->movieURL();
    fs::create_directories(fs::path(movie).parent_path());
    ASSERT_TRUE(ZEQTest::writeRecordedMovie(stage.clock.clock(), movie, 1.0));
    auto results = resultsWithMovie(ZEQRecordedMovie::make(movie));
    screen->roundFlow().setGameViewController(game);
    screen->roundFlow().setGameResults(results);
    screen->recordedMovieViewController()->playRecordedMovieWithGameResults(results);
    screen->paperSlot()->setCurrentPaper(screen->recordedMovieViewController());
    screen->presentMovieOnPaper();
    stage.step(0.5);

    // "Save", and "Play Again!" before the album has answered (the album answers on the main
    // queue, which does not run in between).
    screen->saveRecordedMovieButton();
    screen->playAction();
    EXPECT_TRUE(fs::exists(movie)) << "the album is still copying it";
    ASSERT_TRUE(stage.waitUntil([&] { return screen->recordedMovieViewController()->lastSaveSucceeded().has_value(); }));
    stage.step(0.1);
    EXPECT_EQ(screen->recordedMovieViewController()->lastSaveSucceeded(), std::optional<bool>(true));
    EXPECT_FALSE(fs::exists(movie)) << "deleted once the copy was done";
    EXPECT_TRUE(fs::exists(ZEQAppEnvironment::shared().albumPath() + "/" + fs::path(movie).filename().string()));
    ZEQCaptureDevices::setMode(ZEQCaptureDevices::Mode::Automatic);
}

// In Da Rud mode the movie goes into the album as soon as the round is back; "Save" then finds it
// there and shows the saved bar without a second copy.
TEST(ZEQDeckViewController, InDaRudModeSaveDoesNotCopyTheAutoSavedMovieAgain)
{
    DeckStage stage;
    ZEQCardsTest::ScopedOnAir onAir(true);
    ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Photos, ZEQAuthorizationStatusAuthorized);
    const std::string album = ZEQAppEnvironment::shared().albumPath();
    fs::remove_all(album);
    const std::string movie = ZEQTest::makeTemporaryFolder("deck-onair-movie") + "/round.m4v";
    ASSERT_TRUE(ZEQTest::writeRecordedMovie(stage.clock.clock(), movie, 1.0));
    auto screen = stage.open(makeDeck(ZEQDeckTypeDefault, ZEQDeckStatePlayable, true));
    auto albumFiles = [&] {
        std::vector<std::string> names;
        if (fs::exists(album))
            for (const auto& entry : fs::directory_iterator(album))
                names.push_back(entry.path().filename().string());
        return names;
    };

    // The round comes back with its results and movie, as its game screen leaves them.
    auto game = std::make_shared<ZEQGameViewController>();
    auto results = resultsWithMovie(ZEQRecordedMovie::make(movie));
    game->setGameResults(results);
    screen->roundFlow().setGameViewController(game);
    ASSERT_TRUE(screen->roundFlow().returnFromRound(game));
    screen->roundFlow().revealRoundResults(game);
    EXPECT_FALSE(screen->roundFlow().gameViewController()) << "the round is over: its game screen is let go of";
    ASSERT_TRUE(stage.waitUntil([&] { return results->recordedMovie()->isSaved(); }));
    EXPECT_EQ(albumFiles(), Strings{"round.m4v"});
    stage.step(0.6);
    screen->presentMovieOnPaper();
    auto item = screen->recordedMovieViewController()->playerLayer()->player()->currentItem();
    ASSERT_TRUE(stage.waitUntil([&] { return item->status() != ZEQMoviePlayerItem::StatusUnknown; }));
    stage.step(0.5);
    ASSERT_EQ(&stage.frontBar(), screen->barStack().shareMovieButtonsView().get());

    // "Save": the saved bar at once, no second file.
    stage.sounds.clear();
    screen->saveRecordedMovieButton();
    stage.step(0.5);
    EXPECT_EQ(&stage.frontBar(), screen->barStack().sharedMovieButtonsView().get());
    EXPECT_EQ(std::count(stage.sounds.begin(), stage.sounds.end(), "IAPComplete"), 1);
    EXPECT_TRUE(results->wasShared()) << "the player's save counts as a share";
    EXPECT_EQ(albumFiles(), Strings{"round.m4v"});
    stage.step(1.5);
    EXPECT_EQ(&stage.frontBar(), screen->barStack().playButtonsView().get());

    // Leaving takes the movie's file with the screen; the album keeps its copy.
    screen->backAction();
    stage.step(1.0);
    EXPECT_FALSE(fs::exists(movie));
    EXPECT_EQ(albumFiles(), Strings{"round.m4v"});
}

TEST(ZEQDeckViewController, LearnMoreExplainsAndATapBesideTheContentGoesBack)
{
    DeckStage stage;
    auto deck = makeDeck(ZEQDeckTypeDefault, ZEQDeckStateObtainable, false);
    deck->setDeckOpened(true);
    auto screen = stage.open(deck);
    ASSERT_EQ(&stage.frontBar(), screen->barStack().learnMoreButtonsView().get());
    Testing::tap(*screen->barStack().learnMoreButtonsView()->middleButton());
    auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "Device seems to be offline");
    EXPECT_EQ(alerts[0]->message(), "Please connect to the Internet to download or purchase more decks.");
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(alerts[0]->cancelButtonIndex()), "OK");
    alerts[0]->tapButtonAtIndex(alerts[0]->cancelButtonIndex());

    Testing::tap(*screen->layout().backgroundTapView(), {4, 300});
    stage.step(1.0);
    EXPECT_EQ(stage.navigation->viewControllers().size(), 1u);
    EXPECT_FALSE(deck->isDeckOpened());
    EXPECT_FALSE(screen->purchasedDeck()) << "the deck is still only offered";
}

TEST(ZEQDeckViewController, ACancelledRoundGoesStraightBackToTheShelf)
{
    DeckStage stage;
    ZEQCaptureDevices::setMode(ZEQCaptureDevices::Mode::Synthetic);
    ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Video, ZEQAuthorizationStatusDenied);
    ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Audio, ZEQAuthorizationStatusDenied);
    ZEQCamViewController::setAlreadyShowedCameraPermissionsAlertAfterDenial(true);
    auto deck = makeDeck(ZEQDeckTypeDefault, ZEQDeckStatePlayable, true);
    deck->setDeckOpened(true);
    auto screen = stage.open(deck);
    Testing::tap(*screen->barStack().playButtonsView()->middleButton());
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
    stage.step(0.6);
    auto game = screen->roundFlow().gameViewController();
    ASSERT_TRUE(game);
    ASSERT_EQ(screen->presentedViewController(), game.get());
    ASSERT_TRUE(stage.waitUntil([&] { return game->gameState() != nullptr; }));
    stage.step(0.6);

    // Swiped away on the start screen.
    Testing::drag(game->gameContainerView(), {300, 40}, {300, 260});
    for (int i = 0; i < 300 && stage.navigation->viewControllers().size() > 1; ++i)
        stage.step(0.05);
    EXPECT_TRUE(game->gameCanceled());
    EXPECT_TRUE(screen->dissmissImmediately());
    EXPECT_EQ(stage.navigation->viewControllers().size(), 1u);
    stage.step(0.5);
    EXPECT_FALSE(deck->isDeckOpened());
    ZEQCaptureDevices::setMode(ZEQCaptureDevices::Mode::Automatic);
}

TEST(ZEQDeckViewController, ARoundWithResultsShowsThemSlidesThePaperOutAndAutoSavesWithoutCountingAShare)
{
    DeckStage stage;
    ZEQCaptureDevices::setMode(ZEQCaptureDevices::Mode::Synthetic);
    for (auto type : {ZEQMediaType::Video, ZEQMediaType::Audio, ZEQMediaType::Photos})
        ZEQMediaAuthorization::setAuthorizationStatus(type, ZEQAuthorizationStatusAuthorized);
    ZEQUserDefaults::standardUserDefaults().setBool(true, "AutoSaveToPhotoRoll");
    auto deck = makeDeck(ZEQDeckTypeCustom, ZEQDeckStatePlayable, true);
    auto screen = stage.open(deck);
    ASSERT_FALSE(screen->barStack().playButtonsView()->rightButton()->isHidden());
    Testing::tap(*screen->barStack().playButtonsView()->middleButton());
    stage.step(0.6);
    auto game = screen->roundFlow().gameViewController();
    ASSERT_TRUE(game);
    ASSERT_TRUE(stage.waitUntil([&] { return game->gameState() != nullptr; }));
    // A real-time pause each frame lets the camera and the writer keep up.
    auto run = [&](double seconds) {
        for (double t = 0; t < seconds; t += 0.05) {
            stage.step(0.05);
            Testing::waitUntil([] { return false; }, 0.004);
        }
    };
    run(1.0);
    game->flipDetector(*game->flipDetector(), ZEFlipStateNone, ZEFlipStateForehead);
    run(5.0);
    game->handleKey(static_cast<int>(ui::Key::Escape)); // the three-finger tap ends the round
    for (int i = 0; i < 400 && screen->presentedViewController(); ++i)
        run(0.05);
    ASSERT_FALSE(screen->presentedViewController());
    ASSERT_TRUE(game->gameResults());
    ASSERT_TRUE(game->gameResults()->recordedMovieURL());
    const std::string movie = *game->gameResults()->recordedMovieURL();

    // Back: the results replace the content, the bar asks to play again without the camera.
    EXPECT_EQ(screen->roundFlow().gameResults(), game->gameResults());
    EXPECT_EQ(screen->layout().deckContentView()->subviews().back(), screen->resultCollectionViewController()->viewPointer());
    EXPECT_EQ(middleTitle(*screen->barStack().playButtonsView()), "Play Again!");
    EXPECT_TRUE(screen->barStack().playButtonsView()->rightButton()->isHidden());
    EXPECT_TRUE(screen->paperSlot()->isMoviePaperCurrent());

    // The album has the movie at once; no share is counted for it.
    const std::string saved = ZEQAppEnvironment::shared().albumPath() + "/" + fs::path(movie).filename().string();
    ASSERT_TRUE(stage.waitUntil([&] { return fs::exists(saved); }));
    EXPECT_FALSE(game->gameResults()->wasShared());

    // The results come one a second, then the summary; 2 seconds later the paper is out.
    for (int i = 0; i < 200 && !screen->resultCollectionViewController()->showSummary(); ++i)
        run(0.1);
    ASSERT_TRUE(screen->resultCollectionViewController()->showSummary());
    run(0.5);
    EXPECT_TRUE(screen->roundFlow().hasPaperOutTimer());
    EXPECT_NE(&stage.frontBar(), screen->barStack().shareMovieButtonsView().get());
    run(2.0);
    EXPECT_EQ(screen->paperSlot()->currentPaperPosition(), ZEQPaperPositionMax);
    EXPECT_EQ(&stage.frontBar(), screen->barStack().shareMovieButtonsView().get());

    // Leaving: no share counted, the movie file goes with the screen.
    screen->backAction();
    stage.step(1.0);
    EXPECT_EQ(ZEQUserDefaults::standardUserDefaults().integerForKey("ZEQNumberOfShares"), 0);
    EXPECT_TRUE(stage.waitUntil([&] { return !fs::exists(movie); }));
    EXPECT_TRUE(fs::exists(saved));
    ZEQCaptureDevices::setMode(ZEQCaptureDevices::Mode::Automatic);
}

// After a round with a movie, "Play Again!" starts a round that brings no movie back: one ended
// by going to the background (no results), or one recorded without the camera (results without a
// movie). The sheet of the round before does not come out again, empty, and does not peek.
TEST(ZEQDeckViewController, ARoundThatBringsNoMovieBackBringsNoSheetOut)
{
    enum class End { Background, WithoutCamera };
    for (End end : {End::Background, End::WithoutCamera}) {
        SCOPED_TRACE(end == End::Background ? "ended in the background" : "recorded without the camera");
        DeckStage stage;
        ZEQCaptureDevices::setMode(ZEQCaptureDevices::Mode::Synthetic);
        for (auto type : {ZEQMediaType::Video, ZEQMediaType::Audio})
            ZEQMediaAuthorization::setAuthorizationStatus(type, ZEQAuthorizationStatusAuthorized);
        auto screen = stage.open(makeDeck(ZEQDeckTypeDefault, ZEQDeckStatePlayable, true));
        // A real-time pause each frame lets the camera and the writer keep up.
        auto run = [&](double seconds) {
            for (double t = 0; t < seconds; t += 0.05) {
                stage.step(0.05);
                Testing::waitUntil([] { return false; }, 0.004);
            }
        };
        auto startRound = [&] {
            Testing::tap(*screen->barStack().playButtonsView()->middleButton());
            stage.step(0.6);
            auto game = screen->roundFlow().gameViewController();
            EXPECT_TRUE(game && stage.waitUntil([&] { return game->gameState() != nullptr; }));
            run(1.0);
            game->flipDetector(*game->flipDetector(), ZEFlipStateNone, ZEFlipStateForehead);
            run(5.0);
            return game;
        };
        auto waitForReturn = [&] {
            for (int i = 0; i < 400 && screen->presentedViewController(); ++i)
                run(0.05);
            ASSERT_FALSE(screen->presentedViewController());
        };

        // The first round: its results, its movie out on the sheet, then the sheet put back so
        // that it peeks and "Play Again!" is in front.
        auto first = startRound();
        first->handleKey(static_cast<int>(ui::Key::Escape));
        waitForReturn();
        ASSERT_TRUE(first->gameResults() && first->gameResults()->recordedMovieURL());
        for (int i = 0; i < 200 && screen->paperSlot()->currentPaperPosition() != ZEQPaperPositionMax; ++i)
            run(0.1);
        ASSERT_EQ(screen->paperSlot()->currentPaperPosition(), ZEQPaperPositionMax);
        screen->closeRecordedMovieSharing();
        run(1.0);
        ASSERT_EQ(middleTitle(stage.frontBar()), "Play Again!");
        ASSERT_NE(screen->paperSlot()->currentPaperPosition(), ZEQPaperPositionClosed) << "the sheet peeks";

        // The second round.
        if (end == End::WithoutCamera) {
            ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Video, ZEQAuthorizationStatusDenied);
            ZEQCamViewController::setAlreadyShowedCameraPermissionsAlertAfterDenial(true);
        }
        auto second = startRound();
        ASSERT_NE(second, first);
        if (end == End::Background) {
            ui::Application::shared().enterBackground();
            ui::Application::shared().enterForeground();
        } else {
            second->handleKey(static_cast<int>(ui::Key::Escape));
        }
        waitForReturn();
        if (end == End::Background)
            EXPECT_FALSE(second->gameResults());
        else
            EXPECT_TRUE(second->gameResults() && !second->gameResults()->recordedMovieURL());

        // Whatever the results screen shows again, no sheet comes out and none peeks.
        run(8.0);
        ui::Testing::writePNG(Testing::renderScreen(1), ZEQTest::makeTemporaryFolder("deck-no-movie") + "/back.png");
        EXPECT_FALSE(screen->roundFlow().hasPaperOutTimer());
        EXPECT_EQ(screen->paperSlot()->currentPaperPosition(), ZEQPaperPositionClosed);
        const auto& bars = screen->barStack().bars();
        EXPECT_EQ(std::count(bars.begin(), bars.end(), screen->barStack().shareMovieButtonsView()), 0) << "no share bar";
        EXPECT_EQ(&stage.frontBar(), screen->barStack().playButtonsView().get());
        ZEQCaptureDevices::setMode(ZEQCaptureDevices::Mode::Automatic);
    }
}

TEST(ZEQDeckViewController, DaRudLongPressAsksAndShowsTheErrorAsPlainText)
{
    DeckStage stage;
    ZEQOnAirHelper::setIsOnAirVersion(true);
    // A title with format directives and markup, in a deck the update skips (it is not playable).
    DeckBuilder builder(ZEQDeckTypeDefault, "Odd");
    builder.contentsTerms({{"c00", "term"}}).cardFile("c00.png");
    ZEQDeckTest::writeText(builder.path() + "/Contents/en.lproj/Deck.strings", "\"DeckTitle\" = \"100% <b>odd</b> %@ %s\";\n");
    auto deck = builder.makeLoadedDeck();
    deck->setDeckState(ZEQDeckStateInstallingContent);
    auto screen = stage.open(deck);
    EXPECT_EQ(screen->layout().deckTitle()->text(), "100% <b>odd</b> %@ %s");
    auto recognizer = screen->onAirWordsLongTapGestureRecognizer();
    ASSERT_TRUE(recognizer);
    EXPECT_EQ(recognizer->numberOfTouchesRequired(), 2);
    EXPECT_EQ(recognizer->minimumPressDuration(), 2.0);

    // Control held with the press stands for the two fingers.
    auto& background = *screen->layout().backgroundTapView();
    ui::Point spot{4, 300}; // the margin beside the content
    Testing::press(background, spot, ui::ModifierControl);
    stage.step(2.2);
    Testing::release(background, spot, ui::ModifierControl);
    stage.step(0.1);
    auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "Do you want to modify the custom word list of this deck?");
    EXPECT_FALSE(recognizer->isEnabled());
    EXPECT_EQ(std::count(stage.sounds.begin(), stage.sounds.end(), "ShortcutsDown"), 1);
    EXPECT_EQ(stage.navigation->viewControllers().size(), 2u) << "the long press is not a tap back";
    alerts[0]->tapButtonAtIndex(alerts[0]->cancelButtonIndex());
    EXPECT_TRUE(recognizer->isEnabled());

    // "Yes" for a deck the update cannot take: the error comes back in an alert, its text as it
    // stands, and the press works again.
    Testing::press(background, spot, ui::ModifierControl);
    stage.step(2.2);
    Testing::release(background, spot, ui::ModifierControl);
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    ui::AlertView::visibleAlerts()[0]->tapButtonAtIndex(1);
    ASSERT_TRUE(stage.waitUntil([&] { return recognizer->isEnabled(); }));
    stage.step(0.1);
    alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "An error happened while updating Da Rud resources");
    EXPECT_EQ(alerts[0]->message(), "Error: Skipping deck 100% <b>odd</b> %@ %s cause it's not in the playable state");
    EXPECT_EQ(alerts[0]->numberOfButtons(), 1);
    ZEQOnAirHelper::setIsOnAirVersion(false);
}

TEST(ZEQDeckViewController, OutsideDaRudModeThereIsNoLongPress)
{
    DeckStage stage;
    auto screen = stage.open(makeDeck(ZEQDeckTypeDefault, ZEQDeckStatePlayable, true));
    EXPECT_FALSE(screen->onAirWordsLongTapGestureRecognizer());
}

} // namespace

// The hand-over from the deck screen to the game screen and back, frame by frame, at the phone's
// and the tablet's sizes: the game stands in its place from its first frame while the deck
// screen's blurred picture, upright, fades away over it; the desktop window turns about its centre
// and comes back where it stood.
TEST(ZEQDeckViewController, TheHandOverToTheGameScreenFrameByFrame)
{
    constexpr std::uint32_t kOrange = 0xFFE08020;
    constexpr std::uint32_t kBlue = 0xFF2040C0;
    auto channel = [](std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); };
    auto near = [&](std::uint32_t a, std::uint32_t b, int tolerance) {
        for (int shift : {0, 8, 16})
            if (std::abs(channel(a, shift) - channel(b, shift)) > tolerance)
                return false;
        return true;
    };
    for (const auto& [name, profile] : {std::pair{"phone", ZEQDeviceProfile::phone()}, std::pair{"tablet", ZEQDeviceProfile::tablet()}}) {
        SCOPED_TRACE(name);
        DeckStage stage(profile);
        ZEQCaptureDevices::setMode(ZEQCaptureDevices::Mode::Synthetic);
        for (auto type : {ZEQMediaType::Video, ZEQMediaType::Audio})
            ZEQMediaAuthorization::setAuthorizationStatus(type, ZEQAuthorizationStatusAuthorized);
        auto screen = stage.open(makeDeck(ZEQDeckTypeDefault, ZEQDeckStatePlayable, true));
        // The blurred shelf of the deck screen: orange above, blue below, so that a turn shows.
        ZEQImage blurred = ZEQImage::make(320, 568, 1.0, kBlue);
        for (int y = 0; y < 284; ++y)
            for (int x = 0; x < 320; ++x)
                blurred.setPixel(x, y, kOrange);
        screen->layout().blurredBackgroundView()->setImage(blurred);
        // The desktop window stands where a window manager put it.
        Testing::placeScreenWindow({200, 40});
        stage.step(0.1);
        const ui::Rect portraitWindow = Testing::screenWindowFrame();
        ASSERT_GT(portraitWindow.width(), 0);

        const std::string folder = ZEQTest::makeTemporaryFolder(std::string("hand-over-") + name);
        Testing::tap(*screen->barStack().playButtonsView()->middleButton());
        int landscapeFrames = 0;
        for (int i = 0; i < 70; ++i) {
            // A frame, and a moment of real time for the round's threads.
            Testing::step(1.0 / 60);
            ZEQImage frame = Testing::renderScreen(1);
            char file[32];
            std::snprintf(file, sizeof file, "/frame-%02d.png", i);
            Testing::writePNG(frame, folder + file);
            auto game = screen->roundFlow().gameViewController();
            if (!game || screen->presentedViewController() != game.get())
                continue;
            SCOPED_TRACE(file);
            ASSERT_GT(frame.pixelWidth(), frame.pixelHeight()) << "the screen turned";
            ++landscapeFrames;
            EXPECT_TRUE(game->gameContainerView().layer().presentation().transform.isIdentity()) << "the game is in its place";
            if (landscapeFrames == 1) {
                // The first frame of the game: the deck screen's picture, upright.
                const int mid = frame.pixelWidth() / 2;
                EXPECT_TRUE(near(frame.pixel(mid, 4), kOrange, 40)) << std::hex << frame.pixel(mid, 4);
                EXPECT_TRUE(near(frame.pixel(mid, frame.pixelHeight() - 5), kBlue, 40))
                    << std::hex << frame.pixel(mid, frame.pixelHeight() - 5);
                EXPECT_TRUE(near(frame.pixel(4, 4), frame.pixel(frame.pixelWidth() - 5, 4), 40)) << "not turned sideways";
            }
        }
        EXPECT_GT(landscapeFrames, 30);

        // At rest: the game's start screen from edge to edge, nothing of the deck screen beside it.
        ZEQImage rest = Testing::renderScreen(1);
        const std::uint32_t start = rest.pixel(rest.pixelWidth() / 8, rest.pixelHeight() / 2);
        for (int x : {0, 1, rest.pixelWidth() - 2, rest.pixelWidth() - 1})
            for (int y : {2, rest.pixelHeight() / 2, rest.pixelHeight() - 3})
                EXPECT_TRUE(near(rest.pixel(x, y), start, 12)) << x << "," << y << " " << std::hex << rest.pixel(x, y);

        // The window turned about its centre, and comes back where it stood. (The desktop window
        // is made once a process, at the size of the first profile shown: the phone's.)
        const ui::Rect landscapeWindow = Testing::screenWindowFrame();
        EXPECT_GT(landscapeWindow.width(), landscapeWindow.height());
        if (std::string(name) == "phone") {
            EXPECT_NEAR(landscapeWindow.width(), portraitWindow.height(), 1) << "the window only turned";
            EXPECT_NEAR(landscapeWindow.midX(), portraitWindow.midX(), 1);
            EXPECT_NEAR(landscapeWindow.midY(), portraitWindow.midY(), 1);
        }
        screen->dismissViewControllerAnimated(false);
        stage.step(0.1);
        if (std::string(name) == "phone") {
            EXPECT_EQ(Testing::screenWindowFrame(), portraitWindow);
        }
        ZEQCaptureDevices::setMode(ZEQCaptureDevices::Mode::Automatic);
    }
}
