/*
 * Drives the deck screen through its editing: photos from a synthetic camera or from the album,
 * terms, titles, covers, saving and removing. EditingStage shows a deck in a navigation, switches
 * to its cards and gives the tests conditions to wait for, such as the camera fully shown or the
 * paper out. Work finishes over several steps of a virtual clock, so tests wait with stepUntil for
 * what must happen and step a fixed time when nothing may happen. Results are read from the bar on
 * top, the deck's files and screenshots. Access rights and the file chooser are set before the
 * action that uses them.
 */
#include "ZEQDeckCardsTestSupport.h"
#include "ZEQShelfDeckFixtures.h"
#include "ZEQShelfStepping.h"
#include "UIAlertView.h"
#include "UIButton.h"
#include "UICollectionView.h"
#include "UIImagePickerController.h"
#include "UIScreen.h"
#include "UIStage.h"
#include "UITesting.h"
#include "UITextField.h"
#include "ZEQCamCaptureSession.h"
#include "ZEQCamPreviewView.h"
#include "ZEQCamViewController.h"
#include "ZEQAppEnvironment.h"
#include "ZEQCaptureDevices.h"
#include "ZEQCard.h"
#include "ZEQCardCollectionViewController.h"
#include "ZEQClock.h"
#include "ZEQDeck.h"
#include "ZEQDeckCustomCoverTemplateViewController.h"
#include "ZEQDeckSelectorViewController.h"
#include "ZEQDeckViewController.h"
#include "ZEQFolderSnapshot.h"
#include "ZEQImageNamed.h"
#include "ZEQInterfaceSounds.h"
#include "ZEQMediaAuthorization.h"
#include "ZEQDeckScreens.h"
#include "ZEQNavigationController.h"
#include "ZEQPaperSlot.h"
#include "ZEQQueue.h"
#include "ZEQTestSupport.h"
#include "ZEQThreeButtons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <future>
#include <optional>

namespace fs = std::filesystem;
using ZEQCardsTest::DeckBuilder;
using ZEQShelfStepping::step;
using ZEQShelfStepping::stepUntil;
namespace Testing = ui::Testing;

namespace {

// The pictures are 40 pixels wide on purpose: a camera photo is wider, so a test can tell the two
// apart by width. The assertion leaves only this helper, not the calling test.
void writePNG(const std::string& path, std::uint32_t argb)
{
    auto data = ZEQImage::make(40, 40, 1.0, argb).pngData();
    ASSERT_TRUE(data.ok());
    ZEQDeckTest::writeText(path, std::string(data.value().begin(), data.value().end()));
}

// The marker for a missing file lets a condition read a path again and again without failing when
// the file is not there.
std::string bytesOf(const std::string& path)
{
    if (!fs::exists(path))
        return "<missing>";
    auto bytes = ZEQTest::readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// A custom deck ("My deck") with `count` cards that have photos, or a scavenger hunt of two cards
// of which the first has its photo.
DeckBuilder customDeck(int count)
{
    // A count of 2 gives the cards c00 "term 0" and c01 "term 1", each with a photo. The title
    // lies in the user contents, and the tests expect "My deck" back from there.
    DeckBuilder builder(ZEQDeckTypeCustom, ZEQCardsTest::customDeckName());
    std::map<std::string, std::string> cards;
    for (int i = 0; i < count; ++i)
        cards["c0" + std::to_string(i)] = "term " + std::to_string(i);
    builder.customTerms(cards);
    ZEQDictionary deckTable{{"DeckTitle", "My deck"}};
    ZEQDeckTest::writePropertyList(builder.path() + "/UserContents/Deck.strings", ZEQValue(deckTable));
    for (int i = 0; i < count; ++i)
        writePNG(builder.cardsFolder() + "/c0" + std::to_string(i) + ".png", 0xFF00A000);
    return builder;
}

DeckBuilder scavengerHunt()
{
    // The terms lie in the deck's contents, not the user contents as in customDeck. Only c00 gets
    // a photo, so the second card, c01, starts without one.
    DeckBuilder builder(ZEQDeckTypeScavengerHunt);
    builder.contentsTerms({{"c00", "a tree"}, {"c01", "a cat"}});
    writePNG(builder.cardsFolder() + "/c00.png", 0xFF0000A0);
    return builder;
}

// The deck screen of a deck, pushed in a navigation in a window, with the synthetic camera and
// scripted access to the camera and the photos.
struct EditingStage {
    // Built first and destroyed last, so the container is there for as long as the other members
    // are.
    ZEQTest::TemporaryContainer container;
    ZEQScopedVirtualClock clock;
    // Read by its initialiser, before the constructor's body switches to the synthetic camera; the
    // destructor puts this mode back.
    ZEQCaptureDevices::Mode previousMode = ZEQCaptureDevices::mode();
    std::optional<ui::Testing::Stage> screenStage;
    std::shared_ptr<ZEQNavigationController> navigation;
    std::shared_ptr<ZEQDeckViewController> screen;
    std::shared_ptr<ZEQDeck> deck;
    std::vector<std::string> sounds;
    // Declared after the list it fills, so it stops listening before that list is destroyed.
    ZEQInterfaceSounds::ScopedListener soundListener{[this](const std::string& key) { sounds.push_back(key); }};

    // Gives full access to camera and photos as the starting point. A test that wants a refusal
    // changes it after making the stage. The screens are registered here because show() makes the
    // deck screen.
    explicit EditingStage(ZEQDeviceProfile profile = {})
        : container(ZEQEdition::Word, std::move(profile))
    {
        ZEQCaptureDevices::setMode(ZEQCaptureDevices::Mode::Synthetic);
        ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Video, ZEQAuthorizationStatusAuthorized);
        ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Photos, ZEQAuthorizationStatusAuthorized);
        ZEQRegisterDeckScreens();
        ZEQDeckCustomCoverTemplateViewController::registerInterfaceFile();
    }
    ~EditingStage()
    {
        // Alerts go first, so that none is left over the screen when it is closed.
        for (const auto& alert : ui::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        // The screen is left as the user leaves it, which takes the camera away with it: its
        // capture thread must not outlive the stage's clock.
        if (screen && navigation && navigation->topViewController() == screen.get()) {
            screen->backAction();
            stepUntil([&] { return navigation->viewControllers().size() == 1 && !navigation->isTransitioning(); }, 5);
        }
        // The session may be missing if the camera was never used. The wait is bounded, so a
        // session that does not stop cannot hang the run.
        if (screen && screen->camViewController() && screen->camViewController()->session())
            stepUntil([&] { return !screen->camViewController()->session()->isRunning(); }, 5);
        if (screenStage)
            screenStage->hide();
        // The chooser is shared by the whole program and would otherwise still answer in the next
        // test.
        ui::ImagePickerController::setFileChooser({});
        screen.reset();
        navigation.reset();
        ZEQCaptureDevices::setMode(previousMode);
    }

    void show(const DeckBuilder& builder) { show(builder.makeLoadedDeck()); }
    // Takes any loaded deck, so a test can also show one that a manager already holds. The cover
    // renderer and the cards are set before the screen gets the deck, since a new title or photo
    // needs the renderer to draw a cover. On return the cards are showing and the push has ended.
    void show(std::shared_ptr<ZEQDeck> shown)
    {
        deck = std::move(shown);
        deck->setDeckState(ZEQDeckStatePlayable);
        deck->setCustomCoverImageCreationBlock(ZEQDeckCustomCoverTemplateViewController::coverRenderer());
        ZEQCardsTest::loadCards(deck);
        screen = ZEQDeckViewController::make();
        screen->setDeck(deck);
        navigation = ZEQNavigationController::make(std::make_shared<ui::ViewController>());
        // The 320-point canvas fills the screen's width, as the game shows it.
        screenStage.emplace(navigation, ui::Testing::Stage::Presentation::AsRoot, 320);
        navigation->pushViewController(screen, false);
        step(0.5);
        screen->switchToCardCollectionAction();
        step(0.5);
    }

    // An empty stack gives null, so a condition can compare bars at any moment.
    std::shared_ptr<ZEQThreeButtons> topBar() const { return screen->barStack().bars().empty() ? nullptr : screen->barStack().frontBar(); }
    // Shown means in the tree and fully opaque. While the camera fades, neither this nor
    // cameraGone() holds, so a test that waits for one of them waits for the end of the fade.
    bool cameraShown() const
    {
        auto& camera = screen->camViewController()->view();
        return camera.superview() && camera.alpha() == 1;
    }
    bool cameraGone() const { return !screen->camViewController()->view().superview(); }
    bool cameraReady() const { return screen->camViewController()->sessionRunningAndDeviceAuthorized(); }
    // Brings the camera up as the action does and waits until it shows its picture.
    void openCamera(void (ZEQDeckViewController::*action)(ZEQCardCollectionViewController&))
    {
        ((*screen).*action)(*screen->cardsViewController());
        // More than two frames means that the picture is running, not just that the view is there.
        // If the wait fails, only this helper is left.
        ASSERT_TRUE(
            stepUntil([&] { return cameraShown() && cameraReady() && screen->camViewController()->previewView()->framesShown() > 2; }));
    }
    // Both parts are needed: the paper's controller can hold a card while another bar is on top.
    bool paperOut() const { return screen->cardViewController()->card() && topBar() == screen->barStack().shareDeckButtonsView(); }
    // The middle button is the shutter in the bars for a new card and for a retake alike.
    void shoot(const std::shared_ptr<ZEQThreeButtons>& bar) { Testing::tap(*bar->middleButton()); }
    // A deck without a card set counts as zero cards.
    std::size_t cardCount() const { return deck->cards().value_or(ZEQCardSet()).size(); }
    // Keeps what the screen shows (in a folder named in the test's output) and hands it back.
    ZEQImage screenshot(const std::string& name)
    {
        // Static, so all tests of one run share a folder that is made at the first screenshot. A
        // name used twice overwrites the earlier picture.
        static const std::string folder = ZEQTest::makeTemporaryFolder("deck-editing");
        ZEQImage image = Testing::renderScreen(1);
        Testing::writePNG(image, folder + "/" + name + ".png");
        return image;
    }
    // A view's frame in the deck screen's coordinates (the 320-point canvas).
    ui::Rect onScreen(const ui::View& view) const { return view.convertRect(view.bounds(), &screen->view()); }
};

// The share of the pixels of a rectangle of the canvas that differ between two screenshots.
double differingShare(const ZEQImage& a, const ZEQImage& b, const ui::Rect& rect)
{
    // Turns canvas points into pixels: a screenshot 640 pixels wide gives a scale of 2, so a field
    // at x 10 with width 100 is compared from pixel 20 over 200 pixels. Height uses the same
    // factor.
    const double scale = a.pixelWidth() / 320.0;
    return Testing::differingShare(a, b, {rect.origin.x * scale, rect.origin.y * scale, rect.size.width * scale, rect.size.height * scale},
                                   24);
}

} // namespace

TEST(ZEQDeckViewControllerEditing, ANewCardFromTheCameraComesOutOnThePaperAndClosingItClosesTheCamera)
{
    EditingStage stage;
    stage.show(customDeck(1));
    stage.openCamera(&ZEQDeckViewController::captureNewCardAction);
    EXPECT_EQ(stage.topBar(), stage.screen->barStack().captureNewCardButtonsView());
    EXPECT_EQ(stage.sounds.front(), "ButtonUp");
    // The camera belongs inside the content view, which leaves the bar below it free.
    EXPECT_EQ(stage.screen->camViewController()->view().superview(), stage.screen->layout().deckContentView().get());
    stage.screenshot("camera");

    stage.shoot(stage.screen->barStack().captureNewCardButtonsView());
    // The card joins the deck at once with an empty term; its photo follows on disk later, which
    // is why the image is awaited separately below.
    ASSERT_TRUE(stepUntil([&] { return stage.paperOut() && stage.cardCount() == 2; }));
    auto card = stage.screen->cardViewController()->card();
    EXPECT_EQ(card->localizedTerm(), "");
    ASSERT_TRUE(stepUntil([&] { return stage.screen->cardViewController()->cardTermTextField().isEditing(); }))
        << "the keyboard comes up for the new card's term";
    ASSERT_TRUE(stepUntil([&] { return card->imageURL() && fs::exists(*card->imageURL()); })) << "the photo is saved as the card's image";
    EXPECT_TRUE(stepUntil([&] { return stage.screen->barStack().captureNewCardButtonsView()->middleButton()->isEnabled(); }))
        << "the shutter works again once the photo is saved";
    stage.screenshot("new-card");

    Testing::inputMethod("", "a dog");
    // Closes the paper while the keyboard is still up, without the return key. What was typed must
    // be stored all the same.
    stage.screen->closeCardSharing();
    ASSERT_TRUE(stepUntil([&] { return stage.cameraGone() && stage.topBar() == stage.screen->barStack().playButtonsView(); }));
    step(1.0);
    EXPECT_EQ(card->localizedTerm(), "a dog");
    EXPECT_FALSE(stage.screen->cardViewController()->cardTermTextField().isEditing());
    stage.screenshot("closed");
}

TEST(ZEQDeckViewControllerEditing, ARetakeReplacesTheScavengerHuntPhotoAndClosesTheCamera)
{
    EditingStage stage;
    stage.show(scavengerHunt());
    auto card = (*stage.deck->cards())[1];
    // The selection decides what the shot is for: with a selected card the photo goes to that card
    // instead of making a new one.
    stage.screen->cardsViewController()->setSelectedCard(card);
    stage.openCamera(&ZEQDeckViewController::captureCardAction);
    EXPECT_EQ(stage.topBar(), stage.screen->barStack().captureCardButtonsView());

    stage.shoot(stage.screen->barStack().captureCardButtonsView());
    ASSERT_TRUE(stepUntil([&] { return stage.cameraGone(); })) << "the camera closes at once";
    ASSERT_TRUE(stepUntil([&] { return card->imageURL() && fs::exists(*card->imageURL()); }));
    auto image = ZEQImage::readFile(*card->imageURL());
    ASSERT_TRUE(image.ok());
    // The deck's written pictures are exactly 40 pixels wide, so anything wider came from the
    // camera.
    EXPECT_GT(image.value().pixelWidth(), 40) << "the camera's photo, not the old one";
    EXPECT_EQ(stage.topBar(), stage.screen->barStack().playButtonsView());
    // The selection is used up by the shot; left set, it would send the next photo to this card
    // too.
    EXPECT_FALSE(stage.screen->cardsViewController()->selectedCard());
    EXPECT_TRUE(stepUntil([&] { return stage.screen->barStack().captureCardButtonsView()->middleButton()->isEnabled(); }));
}

TEST(ZEQDeckViewControllerEditing, TheTitleTakesFortyCharactersAndPastedTextWithoutLineBreaks)
{
    EditingStage stage;
    stage.show(customDeck(1));
    auto field = stage.screen->layout().deckTitle();
    struct Case {
        const char* name;
        std::string before;
        std::string typed;
        bool accepted;
        std::string after;
    };
    const std::string forty(40, 'a');
    // Breaks are removed before the limit applies: "new\ndeck\n" becomes "newdeck". "Big " takes
    // four of the forty places, so 36 of the 50 z's fit. A full title stays as it is, whatever is
    // pasted.
    const Case cases[] = {
        {"a character to a title of 39", std::string(39, 'a'), "b", true, std::string(39, 'a') + "b"},
        {"a character to a title of 40", forty, "b", false, forty},
        {"a pasted line", "My ", "new\ndeck\n", false, "My newdeck"},
        {"a pasted line that is too long", forty, "x\ny", false, forty},
        {"a pasted long text", "Big ", std::string(50, 'z') + "\n", false, "Big " + std::string(36, 'z')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        field->setText(c.before);
        const ui::TextRange end{ui::characterCount(c.before), 0};
        EXPECT_EQ(stage.screen->textFieldShouldChangeCharactersInRange(*field, end, c.typed), c.accepted);
        // Skipped for an accepted change, because the delegate is called directly and nobody
        // inserts the letter: the field would still hold 39 a's.
        if (!c.accepted) {
            EXPECT_EQ(field->text(), c.after);
        }
    }

    // A line feed alone and the return key end the editing.
    for (const std::string key : {"newline", "return"}) {
        SCOPED_TRACE(key);
        // Asked for in each round, because the round before has ended the editing.
        ASSERT_TRUE(field->becomeFirstResponder());
        if (key == "newline")
            EXPECT_FALSE(stage.screen->textFieldShouldChangeCharactersInRange(*field, {0, 0}, "\n"));
        else
            EXPECT_FALSE(stage.screen->textFieldShouldReturn(*field));
        EXPECT_FALSE(field->isEditing());
    }
}

TEST(ZEQDeckViewControllerEditing, EndingTheTitleSavesANewTitleAndRendersTheCoverWithIt)
{
    EditingStage stage;
    stage.show(customDeck(1));
    auto field = stage.screen->layout().deckTitle();

    // The text is set and the end of editing reported by hand, which reaches the saving code
    // without the keyboard.
    field->setText("");
    stage.screen->textFieldDidEndEditing(*field);
    // A fixed time and no condition, because the point is that no file appears.
    step(0.5);
    EXPECT_EQ(field->text(), "My deck") << "an empty title restores the deck's";
    EXPECT_FALSE(fs::exists(*stage.deck->customCoverImageURL())) << "and saves nothing";

    field->setText("Holiday");
    stage.screen->textFieldDidEndEditing(*field);
    ASSERT_TRUE(stepUntil([&] { return fs::exists(*stage.deck->customCoverImageURL()); }));
    EXPECT_EQ(stage.deck->localizedTitle(), "Holiday");
    // A second deck object read from the same folder shows that the title reached the disk and not
    // only the deck in memory.
    auto reloaded = ZEQDeckTestAccess::makeDeck(stage.deck->presentedItemURL());
    EXPECT_FALSE(ZEQDeckTest::load(reloaded));
    EXPECT_EQ(reloaded->localizedTitle(), "Holiday");
    stage.screenshot("title");
}

TEST(ZEQDeckViewControllerEditing, SaveShowsTheSavedBarOnlyWhenTheAlbumTookThePhoto)
{
    struct Case {
        const char* name;
        ZEQAuthorizationStatus photos;
        bool saved;
    };
    const Case cases[] = {{"album takes it", ZEQAuthorizationStatusAuthorized, true},
                          {"no access to the album", ZEQAuthorizationStatusDenied, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditingStage stage;
        stage.show(customDeck(2));
        // Set after the stage is made, because its constructor grants access to the photos.
        ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Photos, c.photos);
        auto card = (*stage.deck->cards())[0];
        stage.screen->userDidSelectCard(card, ZEQImage(), nullptr);
        ASSERT_TRUE(stepUntil([&] { return stage.paperOut(); }));
        // Opening the card may have made sounds; after this the first one recorded belongs to the
        // saving.
        stage.sounds.clear();

        stage.screen->saveDeckButton();
        const std::string album = ZEQAppEnvironment::shared().albumPath();
        if (c.saved) {
            // The saved bar is looked for as the last subview, the one drawn in front, rather than
            // through the bar stack.
            ASSERT_TRUE(stepUntil([&] {
                return stage.screen->layout().buttonsView()->subviews().back() == stage.screen->barStack().sharedDeckButtonsView();
            }));
            ASSERT_TRUE(stepUntil([&] { return !stage.sounds.empty(); }));
            EXPECT_EQ(stage.sounds.front(), "IAPComplete");
            // Each round has a container of its own, so the one file in the album can only come
            // from this save.
            EXPECT_EQ(std::distance(fs::directory_iterator(album), fs::directory_iterator()), 1);
            EXPECT_TRUE(stepUntil([&] { return stage.topBar() == stage.screen->barStack().playButtonsView(); }, 3.0))
                << "the paper goes a second later";
        } else {
            ASSERT_TRUE(stepUntil([&] { return !ui::AlertView::visibleAlerts().empty(); }));
            // Longer than the second after which a successful save puts the paper away, so a bar
            // that is still there really stays.
            step(1.5);
            EXPECT_EQ(stage.topBar(), stage.screen->barStack().shareDeckButtonsView()) << "the save bar stays";
            EXPECT_EQ(std::find(stage.sounds.begin(), stage.sounds.end(), "IAPComplete"), stage.sounds.end());
            // Either no album folder or an empty one is right, because a refused save need not
            // create the folder.
            EXPECT_FALSE(fs::exists(album) && !fs::is_empty(album));
        }
    }
}

TEST(ZEQDeckViewControllerEditing, TheTrashCanRemovesTheCardAfterTheTearOff)
{
    EditingStage stage;
    stage.show(customDeck(2));
    auto card = (*stage.deck->cards())[1];
    stage.screen->userDidSelectCard(card, ZEQImage(), nullptr);
    ASSERT_TRUE(stepUntil([&] { return stage.paperOut(); }));

    stage.screen->removeCard();
    // Checked before any time passes: the removal waits for the animation, so both cards must
    // still be counted here.
    EXPECT_EQ(stage.cardCount(), 2u) << "the card stays until the paper is off";
    ASSERT_TRUE(stepUntil([&] { return stage.cardCount() == 1; }));
    // The paper showed c01, so c00 being left proves that the right card went.
    EXPECT_EQ((*stage.deck->cards())[0]->cardIdentifier(), "c00");
    EXPECT_EQ(stage.topBar(), stage.screen->barStack().playButtonsView());
}

TEST(ZEQDeckViewControllerEditing, InOnAirModeTheCoverOpensTheDeckPicker)
{
    EditingStage stage;
    // Made before the deck is shown and kept to the end of the test, so the mode holds when the
    // cover action asks for it.
    ZEQCardsTest::ScopedOnAir onAir(true);
    stage.show(customDeck(1));
    stage.screen->captureCoverAction(*stage.screen->cardsViewController());
    // The picker is on top only once the push has ended, so the type of the top screen is looked
    // at afterwards.
    ASSERT_TRUE(stepUntil([&] { return !stage.navigation->isTransitioning(); }));
    auto picker = dynamic_cast<ZEQDeckSelectorViewController*>(stage.navigation->topViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->deck(), stage.deck);
    EXPECT_TRUE(stage.cameraGone());
}

namespace {

// Puts the picture fixtures into the album and answers the picker's question with one of them.
void answerPickerWith(const std::string& fileName)
{
    // Every fixture is copied, not just the wanted one, so the named file has to be picked out of
    // a mixed folder. The file name is captured by value because the chooser runs after this
    // function has returned.
    const std::string album = ZEQAppEnvironment::shared().albumPath();
    fs::create_directories(album);
    for (const auto& entry : fs::directory_iterator(ZEQTest::fixturesPath() + "/ui/fixtures/picked-photos")) {
        fs::copy_file(entry.path(), album + "/" + entry.path().filename().string(), fs::copy_options::overwrite_existing);
    }
    ui::ImagePickerController::setFileChooser([fileName](const std::string& folder, auto answer) { answer(folder + "/" + fileName); });
}

} // namespace

TEST(ZEQDeckViewControllerEditing, AnAlbumPhotoForTheSelectedCardReplacesItsPhotoAndThenClosesTheCamera)
{
    EditingStage stage;
    stage.show(scavengerHunt());
    auto card = (*stage.deck->cards())[1];
    stage.screen->cardsViewController()->setSelectedCard(card);
    stage.openCamera(&ZEQDeckViewController::captureCardAction);
    // Installed before the tap, since the tap opens the picker and the chooser answers with the
    // file straight away.
    answerPickerWith("turned.jpg");

    Testing::tap(*stage.screen->barStack().captureCardButtonsView()->rightButton());
    EXPECT_EQ(stage.screen->editingFlow().imagePickerContext(), ZEQImagePickerContextCard);
    ASSERT_TRUE(stepUntil([&] { return stage.cameraGone() && !stage.screen->editingFlow().imagePickerController(); }));
    ASSERT_TRUE(stepUntil([&] { return card->imageURL() && fs::exists(*card->imageURL()); }));
    auto image = ZEQImage::readFile(*card->imageURL());
    ASSERT_TRUE(image.ok());
    // The stored photo must be higher than wide, so a rotation noted in the file has to be applied
    // before the card keeps it.
    EXPECT_LT(image.value().pixelWidth(), image.value().pixelHeight()) << "the picture stands upright";
    EXPECT_EQ(stage.navigation->presentedViewController(), nullptr);
}

TEST(ZEQDeckViewControllerEditing, AnAlbumPhotoWithoutASelectedCardBecomesANewCard)
{
    EditingStage stage;
    stage.show(customDeck(1));
    stage.openCamera(&ZEQDeckViewController::captureNewCardAction);
    answerPickerWith("turned.jpg");
    // No card was selected, so the same picker that replaces a photo in the test above must add a
    // card here: the count goes from one to two.
    stage.screen->showImagePickerForCard();
    ASSERT_TRUE(stepUntil([&] { return stage.paperOut() && stage.cardCount() == 2; }));
    EXPECT_FALSE(stage.cameraGone()) << "the camera stays under the paper";
    auto card = stage.screen->cardViewController()->card();
    ASSERT_TRUE(stepUntil([&] { return card->imageURL() && fs::exists(*card->imageURL()); }));

    // Leaving the screen with the camera open stops the camera.
    stage.screen->backAction();
    ASSERT_TRUE(stepUntil([&] { return stage.navigation->viewControllers().size() == 1 && !stage.navigation->isTransitioning(); }));
    // The view leaving the tree is not enough, since the session runs on until it is stopped, and
    // that takes a little longer than the pop.
    EXPECT_TRUE(stepUntil([&] { return !stage.screen->camViewController()->session()->isRunning(); }, 5));
}

TEST(ZEQDeckViewControllerEditing, AnAlbumPhotoBecomesTheCoverAndTheTitleIsAskedFor)
{
    EditingStage stage;
    stage.show(customDeck(1));
    stage.openCamera(&ZEQDeckViewController::captureCoverAction);
    EXPECT_EQ(stage.topBar(), stage.screen->barStack().captureCoverButtonsView());
    answerPickerWith("turned.jpg");
    Testing::tap(*stage.screen->barStack().captureCoverButtonsView()->rightButton());
    // The camera closes by itself after a cover photo, unlike after a new card, where it stays
    // under the paper.
    ASSERT_TRUE(stepUntil([&] { return fs::exists(*stage.deck->customCoverImageURL()) && stage.cameraGone(); }));
    EXPECT_TRUE(fs::exists(*stage.deck->customBaseImageURL()));
    EXPECT_TRUE(stepUntil([&] { return stage.screen->layout().deckTitle()->isEditing(); })) << "the keyboard comes up for the deck's name";
}

TEST(ZEQDeckViewControllerEditing, PicturesTheGameCannotUseChangeNothing)
{
    // Each file gets a fresh stage, so an alert or a changed folder cannot be left over from the
    // file before.
    for (const char* file : {"notes.jpg", "cut.jpg", "huge.png"}) {
        SCOPED_TRACE(file);
        EditingStage stage;
        stage.show(customDeck(1));
        stage.openCamera(&ZEQDeckViewController::captureNewCardAction);
        // Taken with the camera already open, so only what the import does can make a difference.
        const auto before = ZEQTest::snapshotOfFolder(stage.deck->presentedItemURL());
        answerPickerWith(file);
        stage.screen->showImagePickerForCard();
        ASSERT_TRUE(
            stepUntil([&] { return !ui::AlertView::visibleAlerts().empty() && !stage.screen->editingFlow().imagePickerController(); }));
        EXPECT_NE(ui::AlertView::visibleAlerts().front()->message().find(file), std::string::npos);
        // Extra time after the alert, so that a card or file arriving late would still be caught
        // by the checks below.
        step(1.0);
        EXPECT_EQ(stage.cardCount(), 1u);
        EXPECT_EQ(stage.topBar(), stage.screen->barStack().captureNewCardButtonsView()) << "no paper comes out; the camera stays";
        EXPECT_EQ(ZEQTest::snapshotOfFolder(stage.deck->presentedItemURL()), before);
    }
}

TEST(ZEQDeckViewControllerEditing, ACoverTakenOverOnAirIsDrawnAgainWithTheNewTitle)
{
    EditingStage stage;
    ZEQCardsTest::ScopedOnAir onAir(true);
    auto manager = ZEQDeckManager::init();
    ZEQDeckManager::setSharedManager(manager);
    // Clears the shared manager on every way out, including a failed assertion. It is declared
    // after the stage, so the manager is withdrawn before the stage closes its screen.
    struct SharedManagerReset {
        ~SharedManagerReset() { ZEQDeckManager::setSharedManager(nullptr); }
    } reset;
    const std::string decks = manager->decksDirectoryURL();
    const std::string source = ZEQShelfDeckFixtures::writeDeckFolder(decks, ZEQManagerTest::identifierFor("Zebra"), "Zebra", 0xFF00FF00);
    // Gives the source a cover of its own, whose bytes can be followed into the custom deck and
    // compared later.
    ZEQShelfDeckFixtures::writeCover(source + "/Contents/Cover.png", 0xFF00C000);
    auto zebra = ZEQShelfDeckFixtures::loadedDeck(source);
    zebra->setDeckState(ZEQDeckStatePlayable);
    manager->addDeck(zebra, false);
    const std::string folder = ZEQManagerTest::writeInstalledDeck(decks, ZEQDeckManager::customDeckIdentifierWithIndex(1),
                                                                  {{"ContentVersion", "1.0"}}, ZEQDeckTypeCustom, 0);
    ZEQDeckTest::writePropertyList(folder + "/UserContents/Deck.strings", ZEQValue(ZEQDictionary{{"DeckTitle", "My deck"}}));
    auto custom = ZEQShelfDeckFixtures::loadedDeck(folder);
    manager->addDeck(custom, false);
    stage.show(custom);

    stage.screen->captureCoverAction(*stage.screen->cardsViewController());
    ASSERT_TRUE(stepUntil([&] { return !stage.navigation->isTransitioning(); }));
    auto picker = dynamic_cast<ZEQDeckSelectorViewController*>(stage.navigation->topViewController());
    ASSERT_TRUE(picker);
    const auto& listed = picker->decks();
    // Found by pointer, because the wheel's order depends on the titles and the custom deck is in
    // the list too.
    const auto row = std::find(listed.begin(), listed.end(), zebra) - listed.begin();
    picker->deckPickerView().selectRow(row, 0, false);
    picker->okButton();
    ASSERT_TRUE(
        stepUntil([&] { return stage.navigation->topViewController() == stage.screen.get() && !stage.navigation->isTransitioning(); }));
    const std::string zebraCover = bytesOf(source + "/Contents/Cover.png");
    // Right after the choice the base holds the source's cover unchanged. This is the starting
    // point for the redraw below.
    ASSERT_EQ(bytesOf(*custom->customBaseImageURL()), zebraCover);

    auto field = stage.screen->layout().deckTitle();
    field->setText("Stripes");
    stage.screen->textFieldDidEndEditing(*field);
    // The redraw changes only the cover that is shown. The base must keep the taken-over picture,
    // or a second title would be drawn over the first.
    ASSERT_TRUE(stepUntil([&] { return bytesOf(*custom->customCoverImageURL()) != zebraCover; })) << "the cover is drawn anew";
    EXPECT_EQ(custom->localizedTitle(), "Stripes");
    EXPECT_EQ(bytesOf(*custom->customBaseImageURL()), zebraCover) << "over the taken-over picture";
    auto cover = ZEQImage::readFile(*custom->customCoverImageURL());
    ASSERT_TRUE(cover.ok());
    // The taken-over picture need not have the cover's shape; the drawn one must, to within 0.02
    // of the template's ratio of width to height.
    EXPECT_NEAR(cover.value().width() / cover.value().height(),
                ZEQDeckCustomCoverTemplateViewController::kWidth / ZEQDeckCustomCoverTemplateViewController::kHeight, 0.02);
    stage.screenshot("taken-over-cover");
}

TEST(ZEQDeckViewControllerEditing, TheNewCardsTermIsTypedInSightAboveTheBarAtPhoneAndTabletSizes)
{
    for (const auto& [name, profile] : {std::pair{"phone", ZEQDeviceProfile::phone()}, std::pair{"tablet", ZEQDeviceProfile::tablet()}}) {
        SCOPED_TRACE(name);
        EditingStage stage(profile);
        stage.show(customDeck(1));
        // Noted before the camera and the paper move anything, so that the exact return to this
        // place can be checked at the end.
        const double slotTop = stage.screen->layout().recordedMovieView()->frame().minY();
        stage.openCamera(&ZEQDeckViewController::captureNewCardAction);
        stage.shoot(stage.screen->barStack().captureNewCardButtonsView());
        auto& field = stage.screen->cardViewController()->cardTermTextField();
        ASSERT_TRUE(stepUntil([&] { return stage.paperOut() && field.isEditing(); }));
        step(1.0);
        // Two pictures of the same moment, without and with the term. Only the field's own area is
        // compared, so at least part of the typed text has to be drawn there and not behind the
        // bar or off the screen.
        const ZEQImage empty = stage.screenshot(std::string("term-empty-") + name);
        Testing::inputMethod("", "a dog");
        step(0.2);
        const ZEQImage typed = stage.screenshot(std::string("term-typed-") + name);

        // The field lies above the bar, inside the slot the paper hangs out of, and what was typed
        // shows in it.
        const ui::Rect term = stage.onScreen(field);
        EXPECT_LE(term.maxY(), stage.screen->layout().buttonsView()->frame().minY());
        EXPECT_GE(term.minY(), stage.onScreen(*stage.screen->layout().recordedMovieView()).minY());
        EXPECT_GE(term.minY(), 0);
        EXPECT_GT(differingShare(empty, typed, term), 0.03) << "the typed term is drawn where the field is";

        // The paper goes back to its place when it closes.
        Testing::pressKey(ui::Key::Return);
        ASSERT_TRUE(stepUntil([&] { return stage.cameraGone() && stage.topBar() == stage.screen->barStack().playButtonsView(); }));
        step(1.0);
        EXPECT_EQ(stage.screen->paperSlot()->currentPaperPosition(), ZEQPaperPositionClosed);
        EXPECT_EQ(stage.screen->layout().recordedMovieView()->frame().minY(), slotTop);
        // The paper's controller still holds its card after closing, which is how the stored term
        // can be read here.
        EXPECT_EQ(stage.screen->cardViewController()->card()->localizedTerm(), "a dog");
    }
}

TEST(ZEQDeckViewControllerEditing, TheTrashCanTakesTheKeyboardAwayWithThePaper)
{
    EditingStage stage;
    stage.show(customDeck(1));
    stage.openCamera(&ZEQDeckViewController::captureNewCardAction);
    stage.shoot(stage.screen->barStack().captureNewCardButtonsView());
    auto& field = stage.screen->cardViewController()->cardTermTextField();
    ASSERT_TRUE(stepUntil([&] { return stage.paperOut() && field.isEditing(); }));
    step(1.0);
    Testing::inputMethod("", "a c");

    // The right button of this bar is the trash can. Tapped while the field is being edited, it
    // has to end the editing as well as remove the card.
    Testing::tap(*stage.screen->barStack().shareDeckButtonsView()->rightButton());
    // The count falls back from two to one, and the camera's bar comes forward again rather than
    // the play bar, because the camera was open under the paper.
    ASSERT_TRUE(
        stepUntil([&] { return stage.cardCount() == 1 && stage.topBar() == stage.screen->barStack().captureNewCardButtonsView(); }));
    step(1.0);
    EXPECT_FALSE(field.isFirstResponder());

    // Keys typed now reach no hidden field: the camera stays with its bar.
    Testing::inputMethod("", "at");
    Testing::pressKey(ui::Key::Return);
    step(1.0);
    EXPECT_EQ(stage.topBar(), stage.screen->barStack().captureNewCardButtonsView());
    // The play bar and the camera's bar. A return key that still reached the removed card's field
    // could have closed the camera and left one.
    EXPECT_EQ(stage.screen->barStack().bars().size(), 2u);
    EXPECT_TRUE(stage.cameraShown());
    EXPECT_EQ(stage.cardCount(), 1u);
}

TEST(ZEQDeckViewControllerEditing, OpeningTheCameraTwiceQuicklyShowsOneCameraWithOneBar)
{
    EditingStage stage;
    stage.show(customDeck(1));
    stage.screen->captureNewCardAction(*stage.screen->cardsViewController());
    // Short enough that the camera is still opening when the next two calls arrive, and those must
    // then be ignored, even the one for the cover.
    step(0.1);
    stage.screen->captureNewCardAction(*stage.screen->cardsViewController());
    stage.screen->captureCoverAction(*stage.screen->cardsViewController());
    ASSERT_TRUE(stepUntil([&] { return stage.cameraShown(); }));
    step(0.5);
    // One play bar and one camera bar; a second opening that was let through would have pushed a
    // third.
    EXPECT_EQ(stage.screen->barStack().bars().size(), 2u);
    EXPECT_EQ(stage.topBar(), stage.screen->barStack().captureNewCardButtonsView());

    // One close takes the camera and its bar away together.
    Testing::tap(*stage.screen->barStack().captureNewCardButtonsView()->leftButton());
    ASSERT_TRUE(stepUntil([&] { return stage.cameraGone(); }));
    step(1.0);
    EXPECT_EQ(stage.screen->barStack().bars().size(), 1u);
    EXPECT_EQ(stage.topBar(), stage.screen->barStack().playButtonsView());

    // A camera opened again while the last one fades out stays.
    stage.openCamera(&ZEQDeckViewController::captureNewCardAction);
    stage.screen->closeCardCapturing();
    step(0.1);
    stage.screen->captureNewCardAction(*stage.screen->cardsViewController());
    // Runs well past the end of the earlier fade-out, whose completion must not remove the camera
    // that was opened again in the meantime.
    step(2.0);
    EXPECT_TRUE(stage.cameraShown());
    EXPECT_EQ(stage.topBar(), stage.screen->barStack().captureNewCardButtonsView());
    EXPECT_EQ(stage.screen->barStack().bars().size(), 2u);
}

namespace {

// The buttons a player can see in the tree: not hidden, not transparent, nor inside a view that is.
void collectVisibleButtons(const ui::View& view, std::vector<const ui::Button*>& buttons)
{
    // Returning here also skips everything inside the view, which is what hides a button in a
    // transparent or hidden parent although its own flags say visible.
    if (view.isHidden() || view.alpha() <= 0)
        return;
    if (auto button = dynamic_cast<const ui::Button*>(&view))
        buttons.push_back(button);
    // Goes on below buttons too. The caller owns the list, and the pointers in it are valid only
    // while the views exist.
    for (const auto& subview : view.subviews())
        collectVisibleButtons(*subview, buttons);
}

} // namespace

// Inside the deck screen's camera only buttons that do something show: the bar's shutter is the
// one shutter, and the switch (with an icon of its own) shows only when there is a second camera.
TEST(ZEQDeckViewControllerEditing, TheCameraButtonsLieWholeInsideTheCameraAtPhoneAndTabletSizes)
{
    // Buttons are recognised by their picture, wherever they sit in the tree, so a second shutter
    // added elsewhere would be counted as well.
    const ZEQImage shutterIcons[] = {ZEQImageNamed("CameraButtonIcon"), ZEQImageNamed("CameraIcon")};
    for (const auto& [name, profile] : {std::pair{"phone", ZEQDeviceProfile::phone()}, std::pair{"tablet", ZEQDeviceProfile::tablet()}}) {
        for (int cameras : {1, 2}) {
            SCOPED_TRACE(std::string(name) + ", cameras: " + std::to_string(cameras));
            EditingStage stage(profile);
            // Set before the screen is made and the camera opened, so that the number is in force
            // when the camera looks for its devices.
            ZEQCaptureDevices::setSyntheticCameraCount(cameras);
            stage.show(customDeck(1));
            stage.openCamera(&ZEQDeckViewController::captureNewCardAction);
            step(1.0);
            stage.screenshot(std::string("camera-") + name + "-" + std::to_string(cameras));
            auto camera = stage.screen->camViewController();
            const ui::Rect shown = stage.onScreen(*stage.screen->layout().deckContentView());
            // The camera must fill the content view exactly; this frame then serves as the border
            // for the switch button below.
            EXPECT_EQ(stage.onScreen(camera->view()), shown);

            std::vector<const ui::Button*> visible;
            collectVisibleButtons(stage.screen->view(), visible);
            std::vector<const ui::Button*> shutters;
            for (const ui::Button* button : visible) {
                for (const ZEQImage& icon : shutterIcons)
                    if (button->currentImage() == icon)
                        shutters.push_back(button);
            }
            ASSERT_EQ(shutters.size(), 1u) << "one shutter";
            // The one shutter has to be the bar's; the camera's own still and record buttons would
            // be further ones and stay hidden.
            EXPECT_EQ(shutters.front(), stage.screen->barStack().captureNewCardButtonsView()->middleButton().get());
            EXPECT_TRUE(camera->stillButton().isHidden());
            EXPECT_TRUE(camera->recordButton().isHidden());

            const bool switchShown = std::find(visible.begin(), visible.end(), &camera->cameraButton()) != visible.end();
            // With one camera there is nothing to switch to, so the button shows in the two-camera
            // rounds only.
            EXPECT_EQ(switchShown, cameras == 2);
            EXPECT_FALSE(camera->cameraButton().currentImage() == ZEQImageNamed("CameraIcon")) << "the switch has its own icon";
            if (switchShown) {
                const ui::Rect frame = stage.onScreen(camera->cameraButton());
                EXPECT_GE(frame.minX(), shown.minX());
                EXPECT_GE(frame.minY(), shown.minY());
                EXPECT_LE(frame.maxX(), shown.maxX());
                EXPECT_LE(frame.maxY(), shown.maxY());
            }
        }
    }
    // The stage restores the capture mode but not the number of cameras, so it is put back here
    // for the tests that follow.
    ZEQCaptureDevices::setSyntheticCameraCount(1);
}

// A card opened from the grid comes out with its term field above the bar, where a click starts
// the editing and the typed term is stored.
TEST(ZEQDeckViewControllerEditing, AnOpenedCardsTermIsClickedTypedAndStoredAtPhoneAndTabletSizes)
{
    for (const auto& [name, profile] : {std::pair{"phone", ZEQDeviceProfile::phone()}, std::pair{"tablet", ZEQDeviceProfile::tablet()}}) {
        SCOPED_TRACE(name);
        EditingStage stage(profile);
        stage.show(customDeck(2));
        auto card = (*stage.deck->cards())[1];
        auto& grid = *stage.screen->cardsViewController();
        auto indexPath = grid.indexPathForCard(card);
        ASSERT_TRUE(indexPath);
        // A grid has cells only for what is on show, so the card is brought into view without
        // animation and laid out before its cell is asked for.
        grid.collectionView().scrollToItemAtIndexPath(*indexPath, ui::CollectionViewScrollPosition::CenteredVertically, false);
        grid.collectionView().layoutIfNeeded();
        auto cell = grid.collectionView().cellForItemAtIndexPath(*indexPath);
        ASSERT_TRUE(cell);
        Testing::tap(*cell);
        // The card is compared as well, so a tap that opened its neighbour does not pass.
        ASSERT_TRUE(stepUntil([&] { return stage.paperOut() && stage.screen->cardViewController()->card() == card; }));
        step(1.0);

        auto& field = stage.screen->cardViewController()->cardTermTextField();
        const ui::Rect fieldShown = stage.onScreen(field);
        EXPECT_LE(fieldShown.maxY(), stage.onScreen(*stage.screen->layout().buttonsView()).minY()) << "the term shows above the bar";
        EXPECT_GE(fieldShown.minY(), 0);
        Testing::tap(field);
        ASSERT_TRUE(field.isEditing()) << "a click on the term starts its editing";
        // Everything is selected first, so the typed words replace "term 1" instead of being added
        // to it.
        Testing::pressKey(ui::Key::SelectAll);
        Testing::inputMethod("", "a red kite");
        step(0.3);
        stage.screenshot(std::string("existing-card-") + name);
        Testing::pressKey(ui::Key::Return);
        ASSERT_TRUE(stepUntil([&] { return card->localizedTerm() == "a red kite"; }));
        EXPECT_TRUE(stepUntil([&] { return stage.topBar() == stage.screen->barStack().playButtonsView(); })) << "the paper goes";
    }
}

// A long deck title (up to the 40 characters it may have) shows whole in the header, as it is
// typed and once named, and on the deck's cover.
TEST(ZEQDeckViewControllerEditing, ATitleOfUpToFortyCharactersShowsWholeInTheHeaderAndOnTheCover)
{
    // The titles have 10, 20, 30 and 40 characters, so the last one is at the limit. The different
    // lengths also keep the screenshots apart, since the file names end in the length.
    const std::string titles[] = {"Board Game", "Summer Camp Memories", "Office Party Twenty Twenty-Six",
                                  "Office Party Twenty Twenty-Six Editions!"};
    for (const auto& [name, profile] : {std::pair{"phone", ZEQDeviceProfile::phone()}, std::pair{"tablet", ZEQDeviceProfile::tablet()}}) {
        EditingStage stage(profile);
        stage.show(customDeck(1));
        auto title = stage.screen->layout().deckTitle();
        for (const std::string& typed : titles) {
            SCOPED_TRACE(std::string(name) + ": " + typed);
            // All four titles go into the same deck one after another. Selecting everything before
            // typing keeps the previous title from using up places.
            Testing::tap(*title);
            ASSERT_TRUE(title->isEditing());
            Testing::pressKey(ui::Key::SelectAll);
            Testing::inputMethod("", typed);
            step(0.2);
            ASSERT_EQ(title->text(), typed);
            EXPECT_TRUE(title->showsWholeText()) << "while typed";
            // The text may shrink to fit, but below 8 points a whole title would no longer count
            // as readable.
            EXPECT_GE(title->drawnFont().pointSize(), 8);
            stage.screenshot("title-typed-" + std::string(name) + "-" + std::to_string(typed.size()));
            Testing::pressKey(ui::Key::Return);
            // The header is checked only after the deck has taken the title, since the end of
            // editing may draw the field differently from the typing.
            ASSERT_TRUE(stepUntil([&] { return stage.deck->localizedTitle() == typed; }));
            step(0.5);
            EXPECT_TRUE(title->showsWholeText()) << "in the header";
            stage.screenshot("title-" + std::string(name) + "-" + std::to_string(typed.size()));

            // A cover controller used alone, without a deck or a file: view() comes first so that
            // the label is loaded before it gets the text.
            ZEQDeckCustomCoverTemplateViewController cover;
            cover.view();
            cover.deckTitleLabel()->setText(typed);
            EXPECT_TRUE(cover.deckTitleLabel()->showsWholeText()) << "on the cover";
        }
    }
}

TEST(ZEQDeckViewControllerEditing, ATitleOfSpacesAloneKeepsTheDecksTitle)
{
    EditingStage stage;
    stage.show(customDeck(1));
    auto field = stage.screen->layout().deckTitle();
    // Not empty, but without a visible character: spaces alone and a tab between spaces are
    // treated like the empty title, which brings the old one back.
    for (const std::string blank : {"   ", " \t "}) {
        field->setText(blank);
        stage.screen->textFieldDidEndEditing(*field);
        step(0.5);
        EXPECT_EQ(field->text(), "My deck");
        EXPECT_EQ(stage.deck->localizedTitle(), "My deck");
        EXPECT_FALSE(fs::exists(*stage.deck->customCoverImageURL())) << "nothing is saved";
    }
}

namespace {

// A photo of a camera of this size, as a JPEG file.
void writeCameraPhoto(const std::string& path, int width, int height)
{
    // One plain colour is enough, because these tests look at size and timing and not at the
    // picture. The folder is created as well, since the album need not exist yet.
    auto jpeg = ZEQImage::make(width, height, 1.0, 0xFF5088C0).jpegData(0.9);
    ASSERT_TRUE(jpeg.ok());
    fs::create_directories(fs::path(path).parent_path());
    ZEQTest::writeBytes(path, std::string(jpeg.value().begin(), jpeg.value().end()));
}

} // namespace

TEST(ZEQDeckViewControllerEditing, TheCaptureBarTakesTheNewestPhotoOfTheAlbumOffTheMainThread)
{
    EditingStage stage;
    const std::string photo = ZEQAppEnvironment::shared().albumPath() + "/IMG_0001.jpg";
    writeCameraPhoto(photo, 4000, 3000);
    stage.show(customDeck(1));
    auto bar = stage.screen->barStack().captureNewCardButtonsView();
    // Empties the button first, so that any picture found on it later must be the album's photo.
    bar->rightButton()->setImage(ZEQImage());
    auto photoShown = [&] { return bar->rightButton()->imageForState(ui::ControlStateNormal); };

    // The bar's photo queue is held: the main queue runs on, and no photo may appear, because no
    // part of finding, reading or decoding the photo is the main queue's. How long each piece of
    // the main thread's work may take is ZEQCaptureBarBench's to measure.
    ZEQQueue photoQueue("CaptureBarTestPhotoQueue");
    std::promise<void> release;
    // The job blocks the queue until the promise is kept. The future is shared because a plain one
    // cannot be copied, and so neither could the block that holds it.
    photoQueue.async([released = release.get_future().share()] { released.wait(); });
    // The bar gets the held queue before it is pushed, since the push is what starts the search
    // for the newest photo.
    bar->setPhotoQueue(photoQueue);
    stage.screen->barStack().push(bar);
    step(1.0);
    EXPECT_TRUE(photoShown().isNull()) << "the main queue read the photo while the photo queue was held";

    // Released, the photo queue has read and shrunk the photo before the main queue runs again:
    // with the file gone by then, the button still shows the photo, made small on the way.
    release.set_value();
    // An empty job that is waited for: it returns once the jobs queued before it are done, so the
    // photo has been read by then.
    photoQueue.sync([] {});
    fs::remove(photo);
    ASSERT_TRUE(stepUntil([&] { return !photoShown().isNull(); }, 10));
    // The photo is 4000 by 3000, yet the button's picture is square, so it was cut or fitted to
    // the button and not simply scaled down.
    EXPECT_EQ(photoShown().size(), (ZEQSize{75, 75}));
}

TEST(ZEQDeckViewControllerEditing, AFortyEightMegapixelPhotoBecomesACardAndTheCover)
{
    // 8000 by 6000 pixels are 48 million. The file is written once outside the loop and copied
    // into the album of each round, because every stage has a container of its own.
    const std::string photo = ZEQTest::makeTemporaryFolder("big-photo") + "/IMG_4800.jpg";
    writeCameraPhoto(photo, 8000, 6000);
    for (bool cover : {false, true}) {
        SCOPED_TRACE(cover ? "the cover" : "a card");
        EditingStage stage;
        stage.show(customDeck(1));
        using Action = void (ZEQDeckViewController::*)(ZEQCardCollectionViewController&);
        stage.openCamera(cover ? Action(&ZEQDeckViewController::captureCoverAction) : Action(&ZEQDeckViewController::captureNewCardAction));
        const std::string album = ZEQAppEnvironment::shared().albumPath();
        fs::create_directories(album);
        fs::copy_file(photo, album + "/IMG_4800.jpg", fs::copy_options::overwrite_existing);
        ui::ImagePickerController::setFileChooser([](const std::string& folder, auto answer) { answer(folder + "/IMG_4800.jpg"); });
        // Read after the stage is made, because the stored sizes are in pixels and depend on the
        // screen's scale.
        const double scale = ui::Screen::main().scale();

        // How long it takes in the game is ZEQPhotoImportBench's to measure; here it must only come about.
        if (cover) {
            stage.screen->showImagePickerForCover();
            ASSERT_TRUE(stepUntil([&] { return fs::exists(*stage.deck->customCoverImageURL()) && stage.cameraGone(); }))
                << (ui::AlertView::visibleAlerts().empty() ? "" : ui::AlertView::visibleAlerts().front()->message());
        } else {
            stage.screen->showImagePickerForCard();
            ASSERT_TRUE(stepUntil([&] {
                auto card = stage.screen->cardViewController()->card();
                // The card is tested for null before its image is asked for, since the condition
                // runs from the first step, when no paper is out yet.
                return stage.paperOut() && card && card->imageURL() && fs::exists(*card->imageURL());
            })) << (ui::AlertView::visibleAlerts().empty() ? "" : ui::AlertView::visibleAlerts().front()->message());
        }
        EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());

        if (cover) {
            // The photo is kept at the size that fills its place in the cover.
            auto base = ZEQImage::readFile(*stage.deck->customBaseImageURL());
            ASSERT_TRUE(base.ok());
            EXPECT_EQ(base.value().pixelHeight(), static_cast<int>(ZEQDeckCustomCoverTemplateViewController::kPhotoHeight * scale));
            // The width may not exceed what the photo's shape gives for that height: a base 600
            // pixels high may be at most 800 wide. Narrower is allowed.
            EXPECT_LE(base.value().pixelWidth(), static_cast<int>(std::ceil(8000.0 * base.value().pixelHeight() / 6000)));
            auto drawn = ZEQImage::readFile(*stage.deck->customCoverImageURL());
            ASSERT_TRUE(drawn.ok());
            EXPECT_EQ(drawn.value().pixelWidth(), static_cast<int>(ZEQDeckCustomCoverTemplateViewController::kWidth * scale));
        } else {
            auto stored = ZEQImage::readFile(*stage.screen->cardViewController()->card()->imageURL());
            ASSERT_TRUE(stored.ok());
            // The card's photo is limited by its height. At a scale of 2 that is 1280 pixels, and
            // the 4:3 shape gives a width of about 1707; two pixels either way allow for rounding.
            EXPECT_EQ(stored.value().pixelHeight(), static_cast<int>(640 * scale));
            EXPECT_NEAR(stored.value().pixelWidth(), 640 * scale * 8000 / 6000, 2.0);
        }
    }
}

TEST(ZEQDeckViewControllerEditing, ACustomDecksOwnTitleShowsOverItsBackWhereAClickRenamesIt)
{
    // The custom-deck template's back, as the game ships it, leaves its title room free: the
    // deck screen writes the deck's own title there.
    const std::string templateBack = ZEQTest::resourcesPath() + "/DeckTemplates/BuildYourOwn/Contents/Back.png";
    auto back = ZEQImage::readFile(templateBack);
    ASSERT_TRUE(back.ok());
    int white = 0;
    int all = 0;
    const int width = back.value().pixelWidth();
    const int height = back.value().pixelHeight();
    // Looks only at the area where the title will be written. For a back of 1000 by 500 pixels
    // that is x from 420 to 929 and y from 70 to 429.
    for (int y = height * 14 / 100; y < height * 86 / 100; ++y) {
        for (int x = width * 42 / 100; x < width * 93 / 100; ++x, ++all) {
            const std::uint32_t p = back.value().pixel(x, y);
            // Each of the three colour bytes must be at least 245, and the alpha byte is left out.
            // A few bright pixels are tolerated: fewer than one in a hundred.
            if ((p & 0xFF) >= 245 && ((p >> 8) & 0xFF) >= 245 && ((p >> 16) & 0xFF) >= 245)
                ++white;
        }
    }
    EXPECT_LT(white, all / 100) << "no white letters in the back's title room";

    EditingStage stage;
    DeckBuilder builder = customDeck(1);
    // Copied before the deck is loaded and shown, so that the screen draws the shipped back behind
    // the title.
    fs::copy_file(templateBack, builder.path() + "/Contents/Back.png", fs::copy_options::overwrite_existing);
    stage.show(builder);
    auto title = stage.screen->layout().deckTitle();
    // The back appears some time after the screen, and the first screenshot must already contain
    // it, or its arrival would count as a changed title.
    ASSERT_TRUE(stepUntil([&] { return !stage.screen->layout().descriptionBackgroundView()->image().isNull(); }));
    step(0.2);
    EXPECT_FALSE(title->isHidden());
    EXPECT_EQ(title->text(), "My deck");
    const ui::Rect panel = stage.onScreen(*stage.screen->layout().descriptionBackgroundContainer());
    const ui::Rect shown = stage.onScreen(*title);
    // The title starts in the right 60 percent of the panel: in a panel 300 points wide, no
    // further left than 120 points from its edge.
    EXPECT_GE(shown.minX(), panel.minX() + panel.width() * 0.4) << "beside the back's picture";
    EXPECT_LE(shown.maxX(), panel.maxX());
    EXPECT_GE(shown.minY(), panel.minY());
    EXPECT_LE(shown.maxY(), panel.maxY());
    const ZEQImage before = stage.screenshot("title-over-back");

    // A click on the title renames the deck there, and the header shows the new title.
    Testing::tap(*title);
    ASSERT_TRUE(title->isEditing());
    Testing::pressKey(ui::Key::SelectAll);
    Testing::inputMethod("", "Office Party");
    Testing::pressKey(ui::Key::Return);
    ASSERT_TRUE(
        stepUntil([&] { return stage.deck->localizedTitle() == "Office Party" && fs::exists(*stage.deck->customCoverImageURL()); }));
    step(0.5);
    const ZEQImage after = stage.screenshot("title-renamed");
    EXPECT_FALSE(title->isHidden());
    EXPECT_EQ(title->text(), "Office Party");
    // Compares the area the old title covered. The back is the same in both pictures, so a
    // difference of more than 3 percent comes from the lettering.
    EXPECT_GT(differingShare(before, after, shown), 0.03) << "the header shows the new title";
}
