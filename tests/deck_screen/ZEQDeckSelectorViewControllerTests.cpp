/*
 * Runs the deck picker against real deck folders in a temporary container and compares the custom
 * deck's files byte by byte before and after a choice. A test writes the folders, adds the decks
 * to the stage's manager, calls show() with the custom deck, and then chooses a row and taps a
 * button. Copied files, the two change notifications, alerts and whether the picker is still on
 * top tell the outcome. Folders must be written before their decks are loaded, and decks added
 * before show().
 */
#include "ZEQShelfDeckFixtures.h"
#include "UIAlertView.h"
#include "UIButton.h"
#include "UINavigationController.h"
#include "UIStage.h"
#include "UIStepping.h"
#include "UITesting.h"
#include "ZEQClock.h"
#include "ZEQDeck.h"
#include "ZEQDeckManager.h"
#include "ZEQDeckSelectorViewController.h"
#include "ZEQFolderSnapshot.h"
#include "ZEQNotificationCenter.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>

namespace fs = std::filesystem;
using namespace ZEQShelfDeckFixtures;
namespace Testing = ui::Testing;

namespace {

using Snapshot = std::map<std::string, std::string>;

// A missing file gives a marker instead of a failed read, so a file that is gone compares unequal
// to one that exists.
std::string bytesOf(const std::string& path)
{
    return fs::exists(path) ? ZEQManagerTest::readText(path) : std::string("<missing>");
}

// A deck folder in the manager's decks folder: every artwork file the picker copies in its own
// colour, and a text colour in its contents' Deck.plist. A custom deck also has its own user
// contents (cover, base, back and text colour).
struct DeckFiles {
    // The deck's root: Contents, UserContents and CoverThumbnail.png lie directly below it.
    std::string folder;
};

// The exclusive-or gives each picture its own colour and leaves the alpha byte alone: 0xFF00FF00
// becomes 0xFF10EF10 for the folder's own artwork and 0xFF20DF20 for the back. A file copied to
// the wrong place therefore has the wrong bytes. Without withBack no back is written here.
DeckFiles writeSourceDeck(const std::string& decks, const std::string& name, std::uint32_t argb, bool withBack = true)
{
    DeckFiles deck{writeDeckFolder(decks, ZEQManagerTest::identifierFor(name), name, argb ^ 0x00101010)};
    writeCover(deck.folder + "/Contents/Cover.png", argb);
    if (withBack)
        writeCover(deck.folder + "/Contents/Back.png", argb ^ 0x00202020);
    ZEQDeckTest::writePropertyList(deck.folder + "/Contents/Deck.plist",
                                   ZEQValue(ZEQDictionary{{"ZEQDeckType", 0}, {"ZEQDeckTextColor", "10,200,30"}}));
    return deck;
}

DeckFiles writeCustomDeck(const std::string& decks)
{
    const std::string identifier = ZEQDeckManager::customDeckIdentifierWithIndex(1);
    DeckFiles deck{writeDeckFolder(decks, identifier, "My deck", 0xFF0000FF)};
    ZEQDeckTest::writePropertyList(deck.folder + "/Contents/Deck.plist", ZEQValue(ZEQDictionary{{"ZEQDeckType", 2}}));
    // Three shades that differ from each other and from the colours of the source decks, so that a
    // file left uncopied or swapped with its neighbour is noticed.
    writeCover(deck.folder + "/UserContents/Cover.png", 0xFF0000AA);
    writeCover(deck.folder + "/UserContents/CoverBase.png", 0xFF0000BB);
    writeCover(deck.folder + "/UserContents/Back.png", 0xFF0000CC);
    ZEQDeckTest::writePropertyList(deck.folder + "/UserContents/Deck.plist", ZEQValue(ZEQDictionary{{"ZEQDeckTextColor", "1,2,3"}}));
    return deck;
}

// The picker pushed over a plain screen in a window, over a manager that holds the decks.
struct PickerStage {
    // Members are built in this order and destroyed in reverse, so the container exists before the
    // manager is made and outlives the manager and the picker.
    ZEQTest::TemporaryContainer container;
    ZEQScopedVirtualClock clock;
    std::shared_ptr<ZEQDeckManager> manager = ZEQDeckManager::init();
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
    // Empty until show(), so that a test can first fill the manager with decks.
    std::optional<Testing::Stage> screenStage;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ZEQDeckSelectorViewController> picker = ZEQDeckSelectorViewController::make();
    std::shared_ptr<ZEQDeck> custom;
    std::vector<std::string> notifications;
    // Declared after the list the observers write to, so the tokens are destroyed before that
    // list.
    std::vector<ZEQObserverToken> tokens;

    // Runs after the member initialisers, so the picker has already been made when this manager
    // becomes the shared one.
    PickerStage() { ZEQDeckManager::setSharedManager(manager); }
    ~PickerStage()
    {
        // The window goes first, while the shared manager is still set, and a stage whose show()
        // was never called has none to hide.
        if (screenStage)
            screenStage->hide();
        ZEQDeckManager::setSharedManager(nullptr);
    }
    std::string decks() const { return manager->decksDirectoryURL(); }

    // Loads the deck from its folder, so every file a test needs must be written before this call.
    // The state is set before the manager gets the deck, because the manager keeps owned and
    // obtainable decks apart.
    std::shared_ptr<ZEQDeck> addDeck(const std::string& folder, ZEQDeckState state = ZEQDeckStatePlayable)
    {
        auto deck = loadedDeck(folder);
        deck->setDeckState(state);
        manager->addDeck(deck, false);
        return deck;
    }

    // The observers are registered for this one deck and before the picker appears, so no early
    // change is missed and other decks' changes are not counted. The deck need not be in the
    // manager: the empty-list case passes one that was never added.
    void show(std::shared_ptr<ZEQDeck> edited)
    {
        custom = std::move(edited);
        for (const char* name : {ZEQDeckCustomCoverImageDidChangeNotification, ZEQDeckCustomBackImageDidChangeNotification}) {
            tokens.push_back(ZEQNotificationCenter::defaultCenter().addObserverForName(
                name, custom.get(), [this](const ZEQNotification& notification) { notifications.push_back(notification.name); }));
        }
        screenStage.emplace(root, Testing::Stage::Presentation::InNavigation);
        navigation = screenStage->navigation;
        picker->setDeck(custom);
        navigation->pushViewController(picker, false);
        settle();
    }
    // What the main queue holds runs, then the pushes and the wheel's animations end.
    void settle()
    {
        Testing::settle();
        Testing::advance(0.6);
    }
    // Brings the deck's row to the middle of the wheel and taps the button.
    void choose(const std::shared_ptr<ZEQDeck>& source, ui::Button& button)
    {
        // Finds the row by pointer, as the distance from the start of the picker's own list. If
        // the deck is not listed, the assertion leaves this helper before the tap, but the calling
        // test runs on.
        const auto& decks = picker->decks();
        auto found = std::find(decks.begin(), decks.end(), source);
        ASSERT_NE(found, decks.end());
        picker->deckPickerView().selectRow(found - decks.begin(), 0, false);
        Testing::tap(button);
    }
    bool pickerIsShown() const { return navigation->topViewController() == picker.get(); }
};

} // namespace

TEST(ZEQDeckSelectorViewController, ListsOwnedThenObtainableDecksByTitle)
{
    PickerStage stage;
    auto zebra = stage.addDeck(writeSourceDeck(stage.decks(), "Zebra", 0xFF00FF00).folder);
    // An offered deck has only its preview contents.
    const std::string offeredFolder = writeSourceDeck(stage.decks(), "Offered", 0xFFFF0000).folder;
    ZEQDeckTest::writePropertyList(offeredFolder + "/Info.plist", ZEQValue(ZEQDictionary{{"StoreContentVersion", "1.0"}}));
    auto offered = stage.addDeck(offeredFolder, ZEQDeckStateObtainable);
    auto custom = stage.addDeck(writeCustomDeck(stage.decks()).folder);
    stage.show(custom);

    // Taken from the manager's own two lists, so the test fixes the order of the groups without
    // repeating the sorting rule.
    std::vector<std::string> expected;
    for (const auto& deck : stage.manager->ownedDecks())
        expected.push_back(deck->localizedTitle());
    for (const auto& deck : stage.manager->obtainableDecks())
        expected.push_back(deck->localizedTitle());
    ASSERT_TRUE(stage.picker->deckTitles());
    EXPECT_EQ(*stage.picker->deckTitles(), expected);
    // Holds the computed expectation to something known: the one obtainable deck comes after both
    // owned ones.
    EXPECT_EQ(expected.back(), "Offered");
    ASSERT_EQ(stage.picker->deckPickerView().numberOfRowsInComponent(0), 3);
    // Three decks fill rows 0 to 2, so row 7 lies past the end and must give an empty title.
    EXPECT_EQ(stage.picker->pickerViewTitleForRow(stage.picker->deckPickerView(), 7, 0), "");
    Testing::writePNG(Testing::renderScreen(), ZEQTest::makeTemporaryFolder("deck-picker") + "/picker.png");
}

TEST(ZEQDeckSelectorViewController, OkCopiesTheFiveFilesAndAnnouncesBothChangesInOrder)
{
    PickerStage stage;
    DeckFiles source = writeSourceDeck(stage.decks(), "Zebra", 0xFF00FF00);
    auto zebra = stage.addDeck(source.folder);
    DeckFiles target = writeCustomDeck(stage.decks());
    auto custom = stage.addDeck(target.folder);
    stage.show(custom);

    stage.choose(zebra, stage.picker->okButtonView());
    // The copying is finished only once both changes have been announced. Settling afterwards lets
    // the picker leave the navigation before its absence is checked.
    ZEQ_WAIT_UNTIL(stage.notifications.size() >= 2);
    stage.settle();

    // One source file serves two targets: the cover that is shown and the base that a later title
    // is drawn over.
    const std::string cover = bytesOf(source.folder + "/Contents/Cover.png");
    EXPECT_EQ(bytesOf(target.folder + "/UserContents/Cover.png"), cover);
    EXPECT_EQ(bytesOf(target.folder + "/UserContents/CoverBase.png"), cover);
    EXPECT_EQ(bytesOf(target.folder + "/CoverThumbnail.png"), bytesOf(source.folder + "/CoverThumbnail.png"));
    EXPECT_EQ(bytesOf(target.folder + "/UserContents/Back.png"), bytesOf(source.folder + "/Contents/Back.png"));
    EXPECT_EQ(bytesOf(target.folder + "/UserContents/Deck.plist"), bytesOf(source.folder + "/Contents/Deck.plist"));
    EXPECT_EQ(stage.notifications,
              (std::vector<std::string>{ZEQDeckCustomCoverImageDidChangeNotification, ZEQDeckCustomBackImageDidChangeNotification}));
    ASSERT_TRUE(custom->textColor());
    // The custom deck's own plist says "1,2,3" and the source's "10,200,30", so a green of 200
    // proves that the loaded deck took up the copied colour as well as the file.
    EXPECT_EQ(custom->textColor()->green, ZEQColor::fromRGBA255(10, 200, 30).green);
    EXPECT_FALSE(stage.pickerIsShown());
    // No half-written copy stays behind.
    for (const auto& [name, bytes] : ZEQTest::snapshotOfFolder(target.folder))
        EXPECT_EQ(name.find(".part"), std::string::npos) << name;
}

TEST(ZEQDeckSelectorViewController, CancelChangesNoByte)
{
    PickerStage stage;
    auto zebra = stage.addDeck(writeSourceDeck(stage.decks(), "Zebra", 0xFF00FF00).folder);
    DeckFiles target = writeCustomDeck(stage.decks());
    auto custom = stage.addDeck(target.folder);
    stage.show(custom);
    // Taken after show(), so that anything written while loading or showing the deck is not blamed
    // on the button.
    const Snapshot before = ZEQTest::snapshotOfFolder(target.folder);

    // Another deck is selected on the wheel first, so cancelling has a real choice to throw away.
    stage.choose(zebra, stage.picker->cancelButtonView());
    stage.settle();

    EXPECT_FALSE(stage.pickerIsShown());
    EXPECT_EQ(ZEQTest::snapshotOfFolder(target.folder), before);
    EXPECT_TRUE(stage.notifications.empty());
}

TEST(ZEQDeckSelectorViewController, MissingSourceFilesKeepTheCustomDecksOwn)
{
    // A deck without a back, and a deck that is only listed (no contents at all).
    PickerStage stage;
    DeckFiles source = writeSourceDeck(stage.decks(), "Backless", 0xFF00FF00, false);
    auto backless = stage.addDeck(source.folder);
    DeckFiles target = writeCustomDeck(stage.decks());
    auto custom = stage.addDeck(target.folder);
    stage.show(custom);
    const std::string ownBack = bytesOf(target.folder + "/UserContents/Back.png");

    // Starts only now, so that messages from building and loading the decks cannot satisfy the
    // check for "Back.png".
    ZEQTest::LogCapture log;
    stage.choose(backless, stage.picker->okButtonView());
    // Two notifications are awaited here as well: a missing back does not stop the rest of the
    // copying or its announcements.
    ZEQ_WAIT_UNTIL(stage.notifications.size() >= 2);
    stage.settle();

    EXPECT_EQ(bytesOf(target.folder + "/UserContents/Back.png"), ownBack);
    EXPECT_EQ(bytesOf(target.folder + "/UserContents/Cover.png"), bytesOf(source.folder + "/Contents/Cover.png"));
    EXPECT_TRUE(log.contains("Back.png")) << "the missing file is logged";
}

TEST(ZEQDeckSelectorViewController, ADeckOnlyListedIsRefusedAndTheCustomDeckKeepsEveryByte)
{
    PickerStage stage;
    // Listed by the catalogue, its preview still on the way: a saved state and nothing else.
    const std::string listedFolder = writeDeckFolder(stage.decks(), ZEQManagerTest::identifierFor("Listed"), "Listed", std::nullopt);
    // What remains has no Contents folder, so there is no artwork at all to copy, unlike the
    // backless deck above, which still has its cover.
    fs::remove_all(listedFolder + "/Contents");
    auto listed = stage.addDeck(listedFolder, ZEQDeckStateDownloadingStoreContent);
    DeckFiles target = writeCustomDeck(stage.decks());
    auto custom = stage.addDeck(target.folder);
    stage.show(custom);
    ASSERT_NE(std::find(stage.picker->decks().begin(), stage.picker->decks().end(), listed), stage.picker->decks().end())
        << "an offered deck is listed in the picker";
    const Snapshot before = ZEQTest::snapshotOfFolder(target.folder);
    const auto colourBefore = custom->textColor();

    stage.choose(listed, stage.picker->okButtonView());
    // No notification is awaited, because a refusal sends none; the settling gives a wrong copy
    // time to show itself.
    stage.settle();

    EXPECT_EQ(ZEQTest::snapshotOfFolder(target.folder), before);
    EXPECT_TRUE(stage.notifications.empty());
    EXPECT_EQ(custom->textColor().has_value(), colourBefore.has_value());
    // The picker says why and stays, so another deck can be chosen.
    auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts.front()->message().find(listed->localizedTitle()), std::string::npos) << alerts.front()->message();
    Testing::writePNG(Testing::renderScreen(), ZEQTest::makeTemporaryFolder("deck-picker") + "/listed-refused.png");
    // Dismissing the alert must not take the picker along, so this comes before the last check.
    alerts.front()->dismissWithClickedButtonIndex(alerts.front()->cancelButtonIndex(), false);
    EXPECT_TRUE(stage.pickerIsShown());
}

TEST(ZEQDeckSelectorViewController, ChoosingTheCustomDeckItselfBringsBackItsTemplateLook)
{
    PickerStage stage;
    DeckFiles target = writeCustomDeck(stage.decks());
    // Source and target are the same folder here. These two files differ from the deck's own cover
    // and back, so the copy from Contents to UserContents is visible.
    writeCover(target.folder + "/Contents/Cover.png", 0xFF336699);
    writeCover(target.folder + "/Contents/Back.png", 0xFF996633);
    auto custom = stage.addDeck(target.folder);
    stage.show(custom);
    // Read before the choice, because afterwards there would be nothing left to compare a damaged
    // thumbnail with.
    const std::string thumbnail = bytesOf(target.folder + "/CoverThumbnail.png");

    stage.choose(custom, stage.picker->okButtonView());
    ZEQ_WAIT_UNTIL(stage.notifications.size() >= 2);
    stage.settle();

    const std::string templateCover = bytesOf(target.folder + "/Contents/Cover.png");
    EXPECT_EQ(bytesOf(target.folder + "/UserContents/Cover.png"), templateCover);
    EXPECT_EQ(bytesOf(target.folder + "/UserContents/CoverBase.png"), templateCover);
    EXPECT_EQ(bytesOf(target.folder + "/UserContents/Back.png"), bytesOf(target.folder + "/Contents/Back.png"));
    EXPECT_EQ(bytesOf(target.folder + "/UserContents/Deck.plist"), bytesOf(target.folder + "/Contents/Deck.plist"));
    EXPECT_EQ(bytesOf(target.folder + "/CoverThumbnail.png"), thumbnail) << "its own thumbnail, copied onto itself, stays whole";
    EXPECT_FALSE(stage.pickerIsShown());
    for (const auto& [name, bytes] : ZEQTest::snapshotOfFolder(target.folder))
        EXPECT_EQ(name.find(".part"), std::string::npos) << name;
}

TEST(ZEQDeckSelectorViewController, OkDoesNothingWithoutAChoiceOrOutsideTheDecksFolder)
{
    // Each flag takes away one condition for copying: emptyList keeps even the custom deck out of
    // the manager, and foreignSource adds a deck whose folder lies elsewhere.
    struct Case {
        const char* name;
        bool emptyList;
        bool foreignSource;
    };
    const Case cases[] = {{"empty list", true, false}, {"source outside the decks folder", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PickerStage stage;
        DeckFiles target = writeCustomDeck(stage.decks());
        auto custom = loadedDeck(target.folder);
        if (!c.emptyList)
            stage.manager->addDeck(custom, false);
        if (c.foreignSource) {
            std::string elsewhere = ZEQTest::makeTemporaryFolder("elsewhere");
            stage.addDeck(writeSourceDeck(elsewhere, "Stray", 0xFF00FF00).folder);
        }
        stage.show(custom);
        const Snapshot before = ZEQTest::snapshotOfFolder(target.folder);

        // The foreign case has two rows, and which comes first depends on the listing order. The
        // comparison of identifiers picks the row that is not the custom deck. The empty list has
        // no row for choose() to find, so there the button is tapped directly.
        if (c.foreignSource)
            stage.choose(stage.picker->decks().front()->deckIdentifier() == custom->deckIdentifier() ? stage.picker->decks().back()
                                                                                                     : stage.picker->decks().front(),
                         stage.picker->okButtonView());
        else
            Testing::tap(stage.picker->okButtonView());
        stage.settle();

        EXPECT_TRUE(stage.pickerIsShown());
        EXPECT_EQ(ZEQTest::snapshotOfFolder(target.folder), before);
        EXPECT_TRUE(stage.notifications.empty());
    }
}
