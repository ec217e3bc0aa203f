// A custom deck made from start to finish through the real screens: the shelf offers it, the deck
// screen takes it over, the synthetic camera and a picture in the album give it cards, the
// keyboard and the clipboard give them terms, the title field names it, a drag in on-air mode
// orders it, and after a restart of the game everything is still there and a round starts.

#include "UIButton.h"
#include "UICollectionView.h"
#include "UIImagePickerController.h"
#include "UIPasteboard.h"
#include "UISegmentedControl.h"
#include "UITextField.h"
#include "ZEQDeckScreens.h"
#include "ZEQCamPreviewView.h"
#include "ZEQCamViewController.h"
#include "ZEQCaptureDevices.h"
#include "ZEQCard.h"
#include "ZEQCardCollectionViewController.h"
#include "ZEQCardViewController.h"
#include "ZEQDeck.h"
#include "ZEQDeckCardsTestSupport.h"
#include "ZEQDeckViewController.h"
#include "ZEQGameViewController.h"
#include "ZEQMediaAuthorization.h"
#include "ZEQShelfScreenTestSupport.h"
#include "ZEQThreeButtons.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace fs = std::filesystem;
using ZEQShelfScreenTest::step;
using ZEQShelfScreenTest::stepUntil;
using ZEQShelfScreenTest::waitUntil;
namespace Testing = ui::Testing;
using Strings = std::vector<std::string>;

namespace {

// One run of the game over a container that outlives it: the application launched into the
// shelf over a fresh deck manager, as the game starts.
class GameRun {
public:
    GameRun()
    {
        manager = ZEQDeckManager::init();
        ZEQDeckManager::setSharedManager(manager);
        ZEQDeckCollectionViewController::registerScreens();
        ZEQRegisterDeckScreens();
        ZEQRegisterShellScreens();
        ZEQGameViewController::registerScreens(ZEQMainStoryboardName);
        delegate = std::make_shared<ZEQAppDelegate>();
        ui::Application::shared().launch(delegate, ZEQMainStoryboardName);
        navigation = std::dynamic_pointer_cast<ZEQNavigationController>(delegate->window()->rootViewController());
        shelf = navigation ? std::dynamic_pointer_cast<ZEQDeckCollectionViewController>(navigation->viewControllers().front()) : nullptr;
    }
    ~GameRun()
    {
        if (ZEQDefaultImageWindow::currentWindow()) {
            ZEQDefaultImageWindow::hideDefaultImageWindowAnimated(false);
            Testing::advance(0.5);
        }
        for (const auto& alert : ui::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        ZEQQueue::drainMain();
        ui::Application::shared().reset();
        ZEQQueue::runMainUntil([] { return false; }, 0.05);
        ZEQDeckManager::setSharedManager(nullptr);
    }

    // The start-up chain has ended, every owned deck is on the shelf, the launch lid is gone and
    // the intro movie of the first launch (if it plays) is over.
    bool loaded()
    {
        if (!waitUntil([&] { return manager->didFinishAllInitialDeckUpdates() && !manager->isUpdatingDownloadableResources(); }, 60)
            || !waitUntil([&] { return shelf->ownedDeckItems().size() == manager->ownedDecks().size(); })
            || !stepUntil([] { return !ZEQDefaultImageWindow::currentWindow(); }))
            return false;
        stepUntil([&] { return navigation->viewControllers().size() > 1; }, 2);
        return stepUntil([&] { return navigation->viewControllers().size() == 1 && !navigation->isTransitioning(); });
    }

    // Taps the shelf's cell of the deck and waits until its deck screen is in front.
    std::shared_ptr<ZEQDeckViewController> open(const std::string& identifier)
    {
        auto find = [&](const ZEQDeckCollectionViewItemArray& items, long section) -> std::optional<ui::IndexPath> {
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (items[i]->deckIdentifier() == identifier)
                    return ui::IndexPath::forItem(static_cast<long>(i), section);
            }
            return std::nullopt;
        };
        auto indexPath = find(shelf->ownedDeckItems(), ZEQDeckCollectionSectionOwned);
        if (!indexPath)
            indexPath = find(shelf->obtainableDeckItems(), ZEQDeckCollectionSectionObtainable);
        if (!indexPath)
            return nullptr;
        auto& grid = shelf->collectionView();
        grid.scrollToItemAtIndexPath(*indexPath, ui::CollectionViewScrollPosition::CenteredVertically, false);
        grid.layoutIfNeeded();
        auto cell = grid.cellForItemAtIndexPath(*indexPath);
        if (!cell)
            return nullptr;
        Testing::tap(*cell);
        std::shared_ptr<ZEQDeckViewController> screen;
        stepUntil([&] {
            screen = std::dynamic_pointer_cast<ZEQDeckViewController>(navigation->viewControllers().back());
            return screen && !navigation->isTransitioning();
        });
        step(0.5);
        return screen;
    }

    std::shared_ptr<ZEQDeckManager> manager;
    std::shared_ptr<ZEQAppDelegate> delegate;
    std::shared_ptr<ZEQNavigationController> navigation;
    std::shared_ptr<ZEQDeckCollectionViewController> shelf;
};

// The screens and the container shared by both runs.
struct World {
    ZEQScopedVirtualClock clock;
    ZEQTest::ScriptedReachability network;
    ZEQTest::TemporaryContainer container;
    ZEQContentHostTest::ScopedEnvironment contentHost{"BROVIX_CONTENT_HOST", "http://127.0.0.1:9/"};
    ZEQCaptureDevices::Mode previousMode = ZEQCaptureDevices::mode();
    std::string shots = ZEQTest::makeTemporaryFolder("custom-deck-end-to-end");
    int shotNumber = 0;

    World()
    {
        network.setFlags(NSQReachabilityFlagReachable);
        UIDevice::setFreeDiskSpaceOverride(std::uint64_t{10} << 30);
        ZEQCaptureDevices::setMode(ZEQCaptureDevices::Mode::Synthetic);
        for (auto type : {ZEQMediaType::Video, ZEQMediaType::Audio, ZEQMediaType::Photos})
            ZEQMediaAuthorization::setAuthorizationStatus(type, ZEQAuthorizationStatusAuthorized);
    }
    ~World()
    {
        ui::ImagePickerController::setFileChooser({});
        ZEQCaptureDevices::setMode(previousMode);
        UIDevice::setFreeDiskSpaceOverride(std::nullopt);
    }
    // Keeps what the screen shows and hands it back.
    ZEQImage screenshot(const std::string& name)
    {
        char number[16];
        std::snprintf(number, sizeof number, "%02d-", ++shotNumber);
        ZEQImage image = Testing::renderScreen(1);
        Testing::writePNG(image, shots + "/" + number + name + ".png");
        return image;
    }
};

// Where a view of the deck screen is shown, in the screen's points.
ui::Rect onScreen(const ui::View& view, ZEQDeckViewController& screen)
{
    return view.convertRect(view.bounds(), &screen.view());
}

// The share of the pixels of a rectangle of the deck screen that differ between two screenshots:
// what changed there in between, as the player sees it.
double differingShare(const ZEQImage& a, const ZEQImage& b, const ui::Rect& rect, ZEQDeckViewController& screen)
{
    const double scale = a.pixelWidth() / screen.view().bounds().width();
    return ui::Testing::differingShare(
        a, b, {rect.origin.x * scale, rect.origin.y * scale, rect.size.width * scale, rect.size.height * scale}, 24);
}

std::shared_ptr<ZEQThreeButtons> topBar(const ZEQDeckViewController& screen)
{
    return screen.threeButtonsStack().empty() ? nullptr : screen.threeButtonsStack().back();
}

// The add-card cell of the grid: the first item of its last section.
void tapAddCard(ZEQDeckViewController& screen)
{
    // The grid takes the deck's cards in when their notice reaches the main queue, which can be
    // late on a busy machine.
    ASSERT_TRUE(stepUntil([&] { return screen.cardsViewController()->showsAddCardCell(); })) << "the grid shows its cells";
    auto& grid = screen.cardsViewController()->collectionView();
    const long last = grid.numberOfSections() - 1;
    const auto indexPath = ui::IndexPath::forItem(0, last);
    grid.scrollToItemAtIndexPath(indexPath, ui::CollectionViewScrollPosition::CenteredVertically, false);
    grid.layoutIfNeeded();
    auto cell = grid.cellForItemAtIndexPath(indexPath);
    ASSERT_TRUE(cell) << "the add-card cell is shown";
    Testing::tap(*cell);
}

// Brings the camera up from the add-card cell and waits until it shows its picture.
void openCameraForNewCard(ZEQDeckViewController& screen)
{
    tapAddCard(screen);
    auto camera = screen.camViewController();
    ASSERT_TRUE(stepUntil([&] {
        return camera->view().superview() && camera->view().alpha() == 1 && camera->sessionRunningAndDeviceAuthorized()
               && camera->previewView()->framesShown() > 2;
    }));
}

// Waits for the new card's paper with the keyboard up for its term, gives the term (typed or
// pasted), and closes the paper, which closes the camera too.
void nameNewCard(World& world, ZEQDeckViewController& screen, const std::string& term, bool pasted, const std::string& shot)
{
    auto& field = screen.cardViewController()->cardTermTextField();
    ASSERT_TRUE(stepUntil([&] { return topBar(screen) == screen.shareDeckButtonsView() && field.isEditing(); }));
    auto card = screen.cardViewController()->card();
    ASSERT_TRUE(card);
    ASSERT_TRUE(stepUntil([&] { return card->imageURL() && fs::exists(*card->imageURL()); }));
    step(0.5);
    const ZEQImage empty = world.screenshot(shot + "-asked");
    if (pasted) {
        // A one-line field takes a pasted line break as a space.
        ui::Pasteboard::general().setString(std::regex_replace(term, std::regex(" "), "\n"));
        Testing::pressKey(ui::Key::Paste);
    } else {
        Testing::inputMethod("", term);
    }
    step(0.2);
    const ZEQImage typed = world.screenshot(shot);
    // The term is seen while it is typed: its field lies above the bar and shows the letters.
    const ui::Rect termField = onScreen(field, screen);
    EXPECT_LE(termField.maxY(), screen.buttonsView()->frame().minY());
    EXPECT_GT(differingShare(empty, typed, termField, screen), 0.03) << "the typed term shows in the shot " << shot;
    Testing::tap(*screen.shareDeckButtonsView()->leftButton());
    ASSERT_TRUE(stepUntil([&] {
        return !screen.camViewController()->view().superview() && topBar(screen) == screen.playButtonsView() && !field.isEditing();
    }));
    step(0.5);
}

Strings termsOf(const std::shared_ptr<ZEQDeck>& deck)
{
    return ZEQCardsTest::terms(deck->cards());
}

} // namespace

TEST(ZEQCustomDeckEndToEnd, ACustomDeckMadeOnTheShelfSurvivesARestartAndPlays)
{
    World world;
    std::string identifier;
    Strings expectedTerms;
    ZEQImage takenOverShot;
    ZEQImage titled;
    {
        GameRun run;
        ASSERT_TRUE(run.shelf);
        ASSERT_TRUE(run.loaded());
        ASSERT_TRUE(stepUntil([&] {
            for (const auto& deck : run.manager->obtainableDecks()) {
                if (deck->deckType() == ZEQDeckTypeCustom)
                    identifier = deck->deckIdentifier();
            }
            return !identifier.empty();
        })) << "an empty custom deck is offered";
        ASSERT_TRUE(stepUntil([&] {
            const auto& items = run.shelf->obtainableDeckItems();
            return std::any_of(items.begin(), items.end(), [&](const auto& item) { return item->deckIdentifier() == identifier; });
        })) << "the shelf shows it";
        world.screenshot("shelf");

        // The offered deck is taken over on its deck screen.
        auto screen = run.open(identifier);
        ASSERT_TRUE(screen);
        ASSERT_EQ(topBar(*screen), screen->downloadButtonsView());
        Testing::tap(*screen->downloadButtonsView()->middleButton());
        auto deck = screen->deck();
        // The deck is the user's now: the screen goes back to the shelf, where it is among the owned decks.
        ASSERT_TRUE(stepUntil([&] {
            return deck->deckState() == ZEQDeckStatePlayable && run.navigation->viewControllers().size() == 1
                   && !run.navigation->isTransitioning();
        }));
        step(0.5);
        screen = run.open(identifier);
        ASSERT_TRUE(screen);
        ASSERT_EQ(topBar(*screen), screen->playButtonsView());
        screen->switchToCardCollectionAction();
        step(0.5);
        const ZEQImage takenOver = world.screenshot("taken-over");

        // Three cards from the camera, the second one's term pasted with a line feed in it.
        const Strings cameraTerms = {"apple", "green pear", "plum"};
        for (std::size_t i = 0; i < cameraTerms.size(); ++i) {
            SCOPED_TRACE(cameraTerms[i]);
            openCameraForNewCard(*screen);
            if (i == 0) {
                step(0.3);
                world.screenshot("camera");
            }
            Testing::tap(*screen->captureNewCardButtonsView()->middleButton());
            nameNewCard(world, *screen, cameraTerms[i], i == 1, "card-" + std::to_string(i + 1));
        }

        // One from a picture in the album folder.
        fs::create_directories(ZEQAppEnvironment::shared().albumPath());
        fs::copy_file(ZEQTest::fixturesPath() + "/ui/fixtures/picked-photos/turned.jpg",
                      ZEQAppEnvironment::shared().albumPath() + "/fig.jpg");
        ui::ImagePickerController::setFileChooser([](const std::string& folder, auto answer) { answer(folder + "/fig.jpg"); });
        openCameraForNewCard(*screen);
        Testing::tap(*screen->captureNewCardButtonsView()->rightButton());
        nameNewCard(world, *screen, "fig", false, "card-fig");
        expectedTerms = {"apple", "green pear", "plum", "fig"};
        ASSERT_EQ(termsOf(screen->deck()), expectedTerms);

        // A cover from the camera, after which the title field asks for the deck's name: the
        // text is replaced and the return key ends the editing.
        auto& grid = screen->cardsViewController()->collectionView();
        grid.scrollToItemAtIndexPath(ui::IndexPath::forItem(0, 0), ui::CollectionViewScrollPosition::Top, false);
        grid.layoutIfNeeded();
        auto coverCell = grid.cellForItemAtIndexPath(ui::IndexPath::forItem(0, 0));
        ASSERT_TRUE(coverCell);
        Testing::tap(*coverCell);
        auto camera = screen->camViewController();
        ASSERT_TRUE(stepUntil([&] {
            return topBar(*screen) == screen->captureCoverButtonsView() && camera->view().alpha() == 1
                   && camera->sessionRunningAndDeviceAuthorized() && camera->previewView()->framesShown() > 2;
        }));
        Testing::tap(*screen->captureCoverButtonsView()->middleButton());
        auto title = screen->deckTitle();
        ASSERT_TRUE(stepUntil([&] { return title->isEditing() && !camera->view().superview(); }));
        ASSERT_FALSE(title->isHidden());
        step(0.5);
        const ZEQImage asked = world.screenshot("naming-asked");
        Testing::pressKey(ui::Key::SelectAll);
        Testing::inputMethod("", "Fruit");
        step(0.2);
        const ZEQImage naming = world.screenshot("naming");
        // The title is seen while it is typed, in the header.
        const ui::Rect titleField = onScreen(*title, *screen);
        EXPECT_LE(titleField.maxY(), screen->descriptionBackgroundContainer()->frame().maxY());
        EXPECT_GT(differingShare(asked, naming, titleField, *screen), 0.03) << "the typed title shows";
        Testing::pressKey(ui::Key::Return);
        ASSERT_FALSE(title->isEditing());
        ASSERT_TRUE(stepUntil([&] { return deck->localizedTitle() == "Fruit" && fs::exists(*deck->customCoverImageURL()); }));
        step(0.5);
        titled = world.screenshot("titled");
        takenOverShot = takenOver;

        // Back on the shelf, on-air mode goes on, and the deck opens again to play in order.
        Testing::tap(*screen->backgroundBackButton());
        ASSERT_TRUE(stepUntil([&] { return run.navigation->viewControllers().size() == 1 && !run.navigation->isTransitioning(); }));
        screen.reset();
        ZEQCardsTest::ScopedOnAir onAir(true);
        screen = run.open(identifier);
        ASSERT_TRUE(screen);
        screen->switchToCardCollectionAction();
        step(0.5);

        // The second card is dragged onto the place of the first.
        ASSERT_TRUE(deck->playInOrder());
        auto& cardGrid = screen->cardsViewController()->collectionView();
        // The grid of the screen opened again takes the cards in when they have loaded in the
        // background, which can be late on a busy machine.
        ZEQCardSet cards;
        std::optional<ui::IndexPath> first;
        std::optional<ui::IndexPath> second;
        ASSERT_TRUE(stepUntil([&] {
            cards = screen->deck()->cards().value_or(ZEQCardSet());
            if (cards.size() < 2)
                return false;
            first = screen->cardsViewController()->indexPathForCard(cards[0]);
            second = screen->cardsViewController()->indexPathForCard(cards[1]);
            return first && second;
        })) << "the grid shows the first two cards";
        cardGrid.scrollToItemAtIndexPath(*first, ui::CollectionViewScrollPosition::Top, false);
        cardGrid.layoutIfNeeded();
        ui::View& root = screen->view();
        auto centreOf = [&](const ui::IndexPath& indexPath) {
            auto cell = cardGrid.cellForItemAtIndexPath(indexPath);
            EXPECT_TRUE(cell);
            return cell ? cell->convertPoint(cell->bounds().center(), &root) : ui::Point{};
        };
        // The second card shows only its top below the first: it is picked up there.
        ui::Point from = centreOf(*second);
        from.y = std::min(from.y, screen->deckContentView()->frame().maxY() - 20);
        const ui::Point to = centreOf(*first);
        Testing::press(root, from);
        Testing::advance(0.6);
        for (int i = 1; i <= 8; ++i)
            Testing::moveTo(root, {from.x + (to.x - from.x) * i / 8, from.y + (to.y - from.y) * i / 8});
        Testing::advance(0.4);
        Testing::release(root, to);
        expectedTerms = {"green pear", "apple", "plum", "fig"};
        ASSERT_TRUE(stepUntil([&] { return termsOf(screen->deck()) == expectedTerms; }, 5))
            << ::testing::PrintToString(termsOf(screen->deck()));
        step(0.5);
        world.screenshot("reordered");
    }

    // The game starts again over the same container.
    {
        GameRun run;
        ASSERT_TRUE(run.shelf);
        ASSERT_TRUE(run.loaded());
        auto deck = run.manager->deckWithIdentifier(identifier);
        ASSERT_TRUE(deck);
        EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable);
        auto owned = run.manager->ownedDecks();
        EXPECT_NE(std::find(owned.begin(), owned.end(), deck), owned.end()) << "the deck is on the shelf among the owned decks";
        world.screenshot("restarted-shelf");

        auto screen = run.open(identifier);
        ASSERT_TRUE(screen);
        screen->switchToCardCollectionAction();
        ASSERT_TRUE(stepUntil([&] { return deck->cards().has_value(); }));
        EXPECT_EQ(deck->localizedTitle(), "Fruit");
        EXPECT_EQ(screen->deckTitle()->text(), "Fruit");
        EXPECT_EQ(termsOf(deck), expectedTerms);
        const ZEQCardSet cards = deck->cards().value_or(ZEQCardSet());
        for (const auto& card : cards)
            EXPECT_TRUE(card->imageURL() && fs::exists(*card->imageURL())) << card->localizedTerm();
        ASSERT_TRUE(deck->customCoverImageURL());
        EXPECT_TRUE(fs::exists(*deck->customCoverImageURL()));
        step(0.5);
        const ZEQImage restarted = world.screenshot("restarted-deck");
        // The header shows the deck's own title, as it did once the deck was named, and no
        // longer the template's.
        const ui::Rect header = onScreen(*screen->descriptionBackgroundContainer(), *screen);
        EXPECT_FALSE(screen->deckTitle()->isHidden());
        EXPECT_LT(differingShare(titled, restarted, header, *screen), 0.02) << "the header as it was named";
        EXPECT_GT(differingShare(takenOverShot, restarted, onScreen(*screen->deckTitle(), *screen), *screen), 0.03)
            << "the header before the deck was named";

        ASSERT_EQ(topBar(*screen), screen->playButtonsView());
        Testing::tap(*screen->playButtonsView()->middleButton());
        std::shared_ptr<ZEQGameViewController> game;
        ASSERT_TRUE(stepUntil(
            [&] {
                game = screen->gameViewController();
                return game && screen->presentedViewController() == game.get();
            },
            10))
            << "\"Play!\" starts a round";
        EXPECT_EQ(game->deck(), deck);
        step(1.0);
        world.screenshot("round");
    }
}
