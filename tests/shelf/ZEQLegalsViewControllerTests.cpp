// The legal screen, reached from the shelf's legal card: its links behind the gate, the Da Rud
// settings panel, and the hidden Da Rud switch, which on "Close App" removes every deck and the
// game's preferences before the process ends, so that the next start builds the shelf afresh.

#include "UISwitch.h"
#include "ZEQCardScreenTestSupport.h"
#include "ZEQCreditsViewController.h"
#include "ZEQDecorationInfoCreditsLegalView.h"
#include "ZEQFileCoordinator.h"
#include "ZEQLegalsViewController.h"
#include "ZEQOnAirHelper.h"
#include "ZEQParentalGateViewController.h"
#include "ZEQShelfScreenTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <thread>

using namespace ZEQShelfScreenTest;
using namespace ZEQCardScreenTest;
namespace fs = std::filesystem;

namespace {

ZEQDecorationInfoCreditsLegalView* findCards(ui::View& view)
{
    if (auto* cards = dynamic_cast<ZEQDecorationInfoCreditsLegalView*>(&view))
        return cards;
    for (const auto& subview : view.subviews())
        if (auto* cards = findCards(*subview))
            return cards;
    return nullptr;
}

// Scrolls the shelf to its foot and taps the legal card, as the user does; answers the legal
// screen once it shows.
std::shared_ptr<ZEQLegalsViewController> openLegalsFromTheShelf(ShelfApp& app)
{
    auto& view = app.collectionView();
    view.setContentOffset({0, view.contentSize().height - view.bounds().height()});
    step(0.3);
    auto* cards = findCards(view);
    EXPECT_TRUE(cards);
    if (!cards || !cards->legalButton())
        return nullptr;
    ui::Testing::tap(*cards->legalButton());
    EXPECT_TRUE(ZEQShelfStepping::stepSettledUntil(
        [&] { return app.navigation->viewControllers().size() == 2 && !app.navigation->isTransitioning(); }, 3));
    auto legals = std::dynamic_pointer_cast<ZEQLegalsViewController>(app.navigation->viewControllers().back());
    EXPECT_TRUE(legals);
    EXPECT_EQ(app.shelf->creditsButton(), cards->legalButton());
    return legals;
}

std::size_t entriesIn(const std::string& folder)
{
    std::error_code error;
    std::size_t count = 0;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        ++count;
    return count;
}

class ScopedExitHandler {
public:
    explicit ScopedExitHandler(std::function<void(int)> handler) { ZEQCreditsViewController::setProcessExitHandler(std::move(handler)); }
    ~ScopedExitHandler() { ZEQCreditsViewController::setProcessExitHandler(nullptr); }
};

} // namespace

TEST(ZEQLegalsViewController, DaRudOffRemovesEveryDeckAndOurPreferencesAndTheNextStartRebuildsTheShelf)
{
    ShelfApp app;
    ZEQCreditsViewController::registerScreens();
    auto& defaults = ZEQUserDefaults::standardUserDefaults();
    defaults.setBool(true, ZEQDeckCollectionViewController::kDidAutoShowIntroViewKey);
    defaults.setBool(true, ZEQOnAirHelper::kIsOnAirDeviceKey);
    defaults.setObject(ZEQValue(std::string("2026-01-01")), "HasPromptedForAppRating");
    // Another program's preferences beside ours stay untouched.
    const std::string preferences = app.container.environment().preferencesPath();
    ZEQTest::writeBytes(preferences + "/org.example.Other.plist", "<plist version=\"1.0\"><dict/></plist>\n");

    struct AtExit {
        int status = -1;
        std::size_t deckFolders = 0;
        ZEQDictionary preferences;
    };
    std::vector<AtExit> exits;
    const std::string decks = app.manager->decksDirectoryURL();
    ScopedExitHandler handler([&](int status) {
        exits.push_back({status, entriesIn(decks), ZEQUserDefaults(defaults.path()).persistentDomain()});
    });
    app.launchAndLoad();
    ASSERT_TRUE(stepUntil([] { return !ZEQDefaultImageWindow::currentWindow(); }, 3));
    // The decks the start makes in the background (the empty custom deck) are all there first.
    ZEQShelfStepping::stepSettled(0.1);
    const std::size_t firstDecks = entriesIn(decks);
    ASSERT_GE(firstDecks, 4u);

    auto legals = openLegalsFromTheShelf(app);
    ASSERT_TRUE(legals);
    ASSERT_TRUE(legals->onAirLabel());
    EXPECT_EQ(legals->onAirLabel()->text(), "Da Rud!");
    EXPECT_FALSE(legals->stagingLabel()) << "the legal card has no staging press";
    ASSERT_TRUE(legals->onAirSettingsView());

    // "Cancel" changes nothing.
    holdTwoFingers(*legals->onAirLabel(), 5.05);
    auto alert = alertTitled("Da Rud!");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "App will be closed in order changes to take place.");
    alert->tapButtonAtIndex(alert->cancelButtonIndex());
    step(2);
    EXPECT_TRUE(exits.empty());
    EXPECT_TRUE(ZEQOnAirHelper::isOnAirVersion());
    EXPECT_EQ(entriesIn(decks), firstDecks);
    EXPECT_FALSE(defaults.boolForKey(ZEQCreditsViewController::kStagingModeEnabledKey));

    // "Close App": Da Rud off, the game's preferences erased, a waiting alert while updates may
    // run, every deck removed, and only then the end of the process.
    holdTwoFingers(*legals->onAirLabel(), 5.05);
    alert = alertTitled("Da Rud!");
    ASSERT_TRUE(alert);
    alert->tapButtonAtIndex(alert->firstOtherButtonIndex());
    EXPECT_FALSE(ZEQOnAirHelper::isOnAirVersion());
    EXPECT_TRUE(defaults.persistentDomain().empty());
    EXPECT_TRUE(alertTitled("Waiting for updates to finish"));
    ASSERT_TRUE(stepUntil([&] { return !exits.empty(); }, 30));
    EXPECT_FALSE(alertTitled("Waiting for updates to finish"));
    EXPECT_EQ(exits[0].status, 0);
    EXPECT_EQ(exits[0].deckFolders, 0u) << "no deck is left half deleted";
    EXPECT_TRUE(exits[0].preferences.empty());
    EXPECT_TRUE(fs::exists(preferences + "/org.example.Other.plist"));
    step(2);
    EXPECT_EQ(exits.size(), 1u);

    // The next start finds no decks and builds the shelf from the resources again.
    legals.reset();
    app.shelf.reset();
    app.navigation.reset();
    ui::Application::shared().reset();
    ZEQUserDefaults::resetStandardUserDefaults();
    app.manager = ZEQDeckManager::init();
    ZEQDeckManager::setSharedManager(app.manager);
    app.launchAndLoad();
    EXPECT_GE(app.shelf->ownedDeckItems().size(), 4u);
    EXPECT_TRUE(stepUntil([&] { return entriesIn(decks) == firstDecks; }, 30)) << entriesIn(decks) << " of " << firstDecks;
    EXPECT_FALSE(ZEQOnAirHelper::isOnAirVersion());
}

TEST(ZEQLegalsViewController, DaRudOffEndsTheGameAfterADeadlineWhenADecksRemovalIsNeverReported)
{
    ShelfApp app;
    ZEQCreditsViewController::registerScreens();
    auto& defaults = ZEQUserDefaults::standardUserDefaults();
    defaults.setBool(true, ZEQDeckCollectionViewController::kDidAutoShowIntroViewKey);
    defaults.setBool(true, ZEQOnAirHelper::kIsOnAirDeviceKey);
    struct AtExit {
        int status = -1;
        double atSeconds = 0;
        ZEQDictionary preferences;
    };
    std::vector<AtExit> exits;
    ScopedExitHandler handler([&](int status) {
        exits.push_back({status, ZEQClock::shared().monotonicSeconds(), ZEQUserDefaults(defaults.path()).persistentDomain()});
    });
    app.launchAndLoad();
    ASSERT_TRUE(stepUntil([] { return !ZEQDefaultImageWindow::currentWindow(); }, 3));
    ZEQShelfStepping::stepSettled(0.1);
    auto legals = openLegalsFromTheShelf(app);
    ASSERT_TRUE(legals);

    // Another reader holds one deck's folder for as long as the test likes: that deck's removal
    // cannot finish, so its notice does not come.
    const auto owned = app.manager->ownedDecks();
    ASSERT_FALSE(owned.empty());
    const std::string heldIdentifier = owned.front()->deckIdentifier();
    const std::string heldFolder = owned.front()->presentedItemURL();
    std::promise<void> holding;
    std::promise<void> letGo;
    std::thread holder([&, release = letGo.get_future().share()] {
        ZEQFileCoordinator coordinator;
        coordinator.coordinateReadingItemAtPath(heldFolder, 0, [&](const std::string&) {
            holding.set_value();
            release.wait();
        });
    });
    holding.get_future().wait();

    ZEQTest::LogCapture log;
    holdTwoFingers(*legals->onAirLabel(), 5.05);
    auto alert = alertTitled("Da Rud!");
    ASSERT_TRUE(alert);
    alert->tapButtonAtIndex(alert->firstOtherButtonIndex());
    const double closedAt = ZEQClock::shared().monotonicSeconds();
    const bool ended = stepUntil([&] { return !exits.empty(); }, 40);
    letGo.set_value();
    holder.join();
    ASSERT_TRUE(ended) << "the game waited for ever";

    // It gave up at the deadline, said what it had waited for, and its settings were written.
    EXPECT_EQ(exits[0].status, 0);
    EXPECT_LE(exits[0].atSeconds - closedAt, ZEQLegalsViewController::kUpdateWaitSeconds
                                                 + ZEQLegalsViewController::kDeckRemovalDeadlineSeconds
                                                 + ZEQLegalsViewController::kExitDelaySeconds + 1);
    const auto lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find("without waiting longer") != std::string::npos && line.find(heldIdentifier) != std::string::npos;
    })) << "the log names the deck it waited for";
    EXPECT_TRUE(exits[0].preferences.empty());
    EXPECT_FALSE(ZEQOnAirHelper::isOnAirVersion());
    step(2);
    EXPECT_EQ(exits.size(), 1u);
    // The held deck goes once its reader lets go.
    EXPECT_TRUE(stepUntil([&] { return !std::filesystem::exists(heldFolder); }, 10));
}

TEST(ZEQLegalsViewController, ShowsTheFullScreenSettingWhileDaRudIsOnAndOpensItsLinksBehindTheGate)
{
    ShelfApp app;
    ZEQCreditsViewController::registerScreens();
    auto& defaults = ZEQUserDefaults::standardUserDefaults();
    defaults.setBool(true, ZEQDeckCollectionViewController::kDidAutoShowIntroViewKey);
    defaults.setBool(true, ZEQOnAirHelper::kIsOnAirDeviceKey);
    defaults.setBool(false, ZEQLegalsViewController::kOnAirBuildYourOwnFullscreenKey);
    OpenedPages pages;
    auto& opened = pages.addresses;
    app.launchAndLoad();
    ASSERT_TRUE(stepUntil([] { return !ZEQDefaultImageWindow::currentWindow(); }, 3));
    auto legals = openLegalsFromTheShelf(app);
    ASSERT_TRUE(legals);

    // The panel: the switch shows the stored value and stores what it is turned to.
    ASSERT_TRUE(legals->fullScreenSwitch());
    EXPECT_FALSE(legals->fullScreenSwitch()->isOn());
    EXPECT_EQ(legals->onAirSettingsView()->superview(), legals->creditsCardView());
    ui::Testing::tap(*legals->fullScreenSwitch());
    step(0.5);
    EXPECT_TRUE(legals->fullScreenSwitch()->isOn());
    EXPECT_TRUE(ZEQUserDefaults(defaults.path()).boolForKey(ZEQLegalsViewController::kOnAirBuildYourOwnFullscreenKey));

    // The privacy link: through the gate, which pops back to the legal card, whose panel is made
    // anew as it appears again.
    // Held, so that the new panel cannot be made at the old one's address.
    auto panelBefore = legals->onAirSettingsView()->shared_from_this();
    ZEQCreditsViewController& card = *legals;
    card.openURLWithString(ZEQCreditsViewController::addressForKey(ZEQLegalsViewController::kPrivacyPolicyURLKey));
    auto gate = ZEQParentalGateViewController::shared();
    ASSERT_TRUE(stepUntil([&] { return app.navigation->topViewController() == gate.get() && !app.navigation->isTransitioning(); }, 2));
    ui::Testing::pressKey(ui::Key::Other, gate->questions()[static_cast<std::size_t>(gate->currentQuestion())].answers.front());
    ui::Testing::pressKey(ui::Key::Return);
    ASSERT_TRUE(stepUntil([&] { return !opened.empty(); }, 3));
    EXPECT_EQ(opened, (std::vector<std::string>{ZEQCreditsViewController::addressForKey(ZEQLegalsViewController::kPrivacyPolicyURLKey)}));
    EXPECT_NE(opened[0].find("privacy"), std::string::npos);
    EXPECT_EQ(app.navigation->topViewController(), legals.get());
    EXPECT_NE(legals->onAirSettingsView(), panelBefore.get());
    EXPECT_TRUE(legals->fullScreenSwitch()->isOn());

    // With Da Rud off the panel goes.
    ZEQOnAirHelper::setIsOnAirVersion(false);
    legals->updateVisualContent();
    EXPECT_FALSE(legals->onAirSettingsView());
    EXPECT_EQ(legals->onAirLabel()->text(), "");
}
