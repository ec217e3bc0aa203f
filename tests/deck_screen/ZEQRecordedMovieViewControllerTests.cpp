/*
 * Plays real movie files in the recorded-movie sheet and checks its looping, first picture, size,
 * full-screen zoom, tap handling and saving. SheetStage lays the sheet inside a host screen under
 * a virtual clock and collects the end-of-item notifications. A test writes a movie, wraps it in
 * game results and hands it to the sheet, which creates the player. Reading happens in the
 * background, so a test waits until the player is ready before it steps time; otherwise the
 * stepped seconds would not be played.
 */
#include "UIImageView.h"
#include "UIStage.h"
#include "UIStepping.h"
#include "UITesting.h"
#include "ZEQAppEnvironment.h"
#include "ZEQGameResults.h"
#include "ZEQMediaAuthorization.h"
#include "ZEQRecordedMovie.h"
#include "ZEQRecordedMovieTestSupport.h"
#include "ZEQRecordedMovieViewController.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The deck screen's part: it holds the sheet and is asked to bring it out.
class PaperHost : public ui::ViewController, public ZEQRecordedMovieViewControllerDelegate {
public:
    void presentMovieOnPaper() override { ++presentRequests; }
    int presentRequests = 0;
};

// Member order matters here. The container and the clock come first, so they exist before the
// screen and the sheet and outlive them, and the host must be made before the stage that takes it
// as its root.
struct SheetStage {
    ZEQTest::TemporaryContainer container;
    ZEQScopedVirtualClock clock;
    std::string folder = ZEQTest::makeTemporaryFolder("sheet");
    std::shared_ptr<PaperHost> host = std::make_shared<PaperHost>();
    ui::Testing::Stage screenStage{host};
    std::shared_ptr<ZEQRecordedMovieViewController> sheet = ZEQRecordedMovieViewController::make();
    // Holding the notification objects as shared pointers keeps them alive, so a later comparison
    // of addresses cannot match a new object placed where a freed one was.
    std::vector<std::shared_ptr<void>> ends;
    // Declared after the vector the observer writes to, so the token is destroyed before it.
    ZEQObserverToken endToken;

    SheetStage()
    {
        // This parent link, with the view placed in the host's view, is the only connection the
        // fixture makes between sheet and host; no delegate is set by hand.
        host->addChildViewController(sheet);
        // The size is the base for the numbers below: a sheet 250 wide has a movie area of 230 x
        // 129, and growth is counted from the height of 215.
        sheet->view().setFrame({35, 300, 250, 215});
        host->view().addSubview(sheet->viewPointer());
        // The null object means that the end of any player's item is recorded, not only the
        // sheet's. The test with a second player depends on this.
        endToken = ZEQNotificationCenter::defaultCenter().addObserverForName(
            ZEQMoviePlayerItemDidPlayToEndTimeNotification, nullptr, [this](const ZEQNotification& note) { ends.push_back(note.object); });
    }
    ~SheetStage() { screenStage.hide(); }

    // A round's movie as the game hands it on: the writer finishes the file, then the movie gets
    // its one owner.
    std::shared_ptr<ZEQRecordedMovie> movie(const std::string& name, double seconds, ZEQPixelSize size = {160, 120},
                                            const std::string& in = {})
    {
        // Another folder lets two movies share one file name, which the saving test needs.
        const std::string place = in.empty() ? folder : in;
        std::string path = place + "/" + name + ".m4v";
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot
        // be used in a function that returns one.
        EXPECT_TRUE(ZEQTest::writeRecordedMovie(clock.clock(), path, seconds, size));
        return ZEQRecordedMovie::make(path);
    }
    static std::shared_ptr<ZEQGameResults> results(std::shared_ptr<ZEQRecordedMovie> movie)
    {
        auto results = std::make_shared<ZEQGameResults>();
        results->setRecordedMovie(std::move(movie));
        return results;
    }
    // Null until the sheet has a player layer, so callers that dereference it must have given the
    // sheet a movie first.
    std::shared_ptr<ZEQMoviePlayer> player() { return sheet->playerLayer() ? sheet->playerLayer()->player() : nullptr; }
    bool waitUntilPlaying()
    {
        // Returns false if the player is still waiting when the limit runs out. Wrap the call in
        // ASSERT_TRUE, since the steps after it assume a running movie.
        return ui::Testing::waitUntil([&] { return player() && !player()->isWaitingToPlay(); }, 30);
    }
    // Frames of stepped time, each once the player's next picture is decoded (the library's stepping
    // gives the decoder a fixed slice of real time, which a busy machine can overrun).
    void step(double seconds)
    {
        // The callback moves the virtual clock and the screen by one frame, while stepPlayers
        // holds each frame back for the decoder. The raw pointer is only borrowed for the call.
        ZEQTest::stepPlayers({player().get()}, seconds, [](double frame) { ui::Testing::advance(frame); });
    }
};

} // namespace

TEST(ZEQRecordedMovieViewController, LoopsARealRecordedMovieElevenTimesThenStartsTheItemAgain)
{
    SheetStage stage;
    stage.sheet->playRecordedMovieWithGameResults(stage.results(stage.movie("round", 0.5)));
    ASSERT_TRUE(stage.waitUntilPlaying());
    auto item = stage.player()->currentItem();
    EXPECT_EQ(item->repeatCount(), 11);
    // Eleven passes of 0.5 s give 11 x 0.5 = 5.5 s. The tolerance allows for a written movie that
    // is not exactly half a second long.
    EXPECT_NEAR(item->duration(), 5.5, 0.02);
    auto& video = *stage.sheet->playerLayer()->view();
    // Stops 0.1 s short of the end at 5.5 s. The later step of 0.2 s reaches 5.6 s and so crosses
    // the end exactly once.
    stage.step(5.4);
    EXPECT_TRUE(stage.ends.empty()) << "eleven passes make one item";
    // More than 150 pictures in 5.4 s is about 28 a second, so pictures must also be shown in the
    // later passes, not just in the first half second.
    EXPECT_GT(video.framesShown(), 150u);
    stage.step(0.2);
    ASSERT_EQ(stage.ends.size(), 1u);
    // The notification carries the item itself, and the sheet's item is still the one taken before
    // the end.
    EXPECT_EQ(stage.ends[0].get(), item.get());
    // The sheet starts its item again at once: it plays on from the beginning.
    ASSERT_TRUE(stage.waitUntilPlaying());
    stage.step(0.5);
    EXPECT_EQ(stage.player()->rate(), 1.0f);
    // After a restart the position is near 0.5 s, and the bounds leave room for where in the
    // previous step the restart fell. An item left at its end would read about 5.5 s.
    EXPECT_GT(stage.player()->currentTime(), 0.3);
    EXPECT_LT(stage.player()->currentTime(), 1.0);
    ui::Testing::writePNG(ui::Testing::renderScreen(1), ZEQTest::makeTemporaryFolder("sheet-shots") + "/looping.png");
}

// Until the movie plays (read in the background, or held still), its area shows the movie's first
// picture, never an empty area.
TEST(ZEQRecordedMovieViewController, ShowsTheMoviesFirstPictureBeforeItPlays)
{
    struct Case {
        const char* name;
        bool paused;
    };
    for (const auto& c : {Case{"held still before it was read", true}, Case{"playing", false}}) {
        SCOPED_TRACE(c.name);
        SheetStage stage;
        stage.sheet->playRecordedMovieWithGameResults(stage.results(stage.movie("first", 1.0)));
        stage.sheet->adoptViewToMovie();
        // Stopping directly after handing over the movie, with no wait between, is what makes this
        // the case of a movie held before it was read.
        if (c.paused)
            stage.sheet->stopMoviePlayback();
        // Waits for a decoded picture rather than for playback, since the held movie does not
        // start playing.
        ASSERT_TRUE(ui::Testing::waitUntil([&] { return stage.player()->statistics().framesPresented > 0; }, 30));
        // The test has stepped no time yet, so the position is zero in both cases and the picture
        // on show must be the first.
        EXPECT_DOUBLE_EQ(stage.player()->currentTime(), 0);
        // One frame lets the presented picture reach the view before it is read back.
        ui::Testing::advance(1.0 / 60);
        const auto& video = *stage.sheet->playerLayer()->view();
        const ZEQImage shown = video.currentImage();
        ASSERT_FALSE(shown.isNull());
        // The first picture of the movie is its darkest (level 20 of 255).
        EXPECT_LT(shown.pixel(shown.pixelWidth() / 2, shown.pixelHeight() / 2) & 0xFF, 40u);
        // At scale 1 a point is one pixel, so the places below can index the image directly.
        const ZEQImage screen = ui::Testing::renderScreen(1);
        const ui::Rect area = video.convertRect(video.bounds(), nullptr);
        // The centre and two opposite corners, 5 points inside the edge, together show that the
        // picture fills the area and not just part of it.
        for (const ui::Point place : {ui::Point{area.midX(), area.midY()}, ui::Point{area.minX() + 5, area.minY() + 5},
                                      ui::Point{area.maxX() - 5, area.maxY() - 5}})
            EXPECT_LT(screen.pixel(static_cast<int>(place.x), static_cast<int>(place.y)) & 0xFF, 40u) << place.x << "," << place.y;
        ui::Testing::writePNG(screen,
                              ZEQTest::makeTemporaryFolder("sheet-shots") + "/first-picture-" + (c.paused ? "held" : "playing") + ".png");
    }
}

TEST(ZEQRecordedMovieViewController, TheEndOfAnotherPlayersItemChangesNothing)
{
    SheetStage stage;
    auto clip = stage.movie("clip", 0.5);
    stage.sheet->playRecordedMovieWithGameResults(stage.results(clip));
    ASSERT_TRUE(stage.waitUntilPlaying());
    // Moves the sheet's movie about a second in, so that a wrong restart would show as a clear
    // jump back.
    stage.step(1);
    const double before = stage.player()->currentTime();
    // This item is made straight from the file, without the sheet's eleven passes. It ends after
    // 0.5 s, while the sheet's item runs for 5.5 s.
    auto other = std::make_shared<ZEQMoviePlayer>(ZEQMoviePlayerItem::playerItemWithURL(clip->path()));
    other->play();
    ASSERT_TRUE(ui::Testing::waitUntil([&] { return !other->isWaitingToPlay(); }, 20));
    // Both players are stepped together on the same frames. The 0.6 s pass the end of the other
    // item but take the sheet's only from about 1.0 s to 1.6 s.
    ZEQTest::stepPlayers({stage.player().get(), other.get()}, 0.6, [](double frame) { ui::Testing::advance(frame); });
    ASSERT_EQ(stage.ends.size(), 1u);
    EXPECT_EQ(stage.ends[0].get(), other->currentItem().get());
    EXPECT_NEAR(stage.player()->currentTime(), before + 0.6, 0.05) << "the sheet's movie went on, not from the start";
}

TEST(ZEQRecordedMovieViewController, AdoptsTheSheetToTheMovieFromItsLaidOutHeight)
{
    struct Case {
        const char* name;
        ZEQPixelSize size;
        double grown;
    };
    // The movie is fitted to the width of 230 and the growth is the new height less 129. For 640 x
    // 360 that is 230 x 360 / 640 = 129.375, so 0.375; for 480 x 360 it is 172.5, so 43.5.
    const Case cases[] = {{"16:9", {640, 360}, 0.375}, {"4:3", {480, 360}, 43.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SheetStage stage;
        EXPECT_EQ(stage.sheet->movieImageView().bounds().width(), 230);
        stage.sheet->playRecordedMovieWithGameResults(stage.results(stage.movie(c.name, 0.2, c.size)));
        EXPECT_DOUBLE_EQ(stage.sheet->adoptViewToMovie(), c.grown);
        const ui::Rect once = stage.sheet->view().frame();
        EXPECT_DOUBLE_EQ(once.height(), 215 + c.grown);
        // The player's view fills the grown movie area from its origin; for 4:3 that is 230 x
        // 172.5.
        EXPECT_EQ(stage.sheet->playerLayer()->view()->frame(), (ui::Rect{0, 0, 230, 129 + c.grown}));
        // The next round's movie, of the same size, adopts again: the same size, not grown twice.
        stage.sheet->playRecordedMovieWithGameResults(stage.results(stage.movie(std::string(c.name) + " next", 0.2, c.size)));
        // Growth is measured from the laid-out height, not the current one. For 4:3 the sheet
        // stays at 215 + 43.5 = 258.5; adding to the current height would give 302.
        EXPECT_DOUBLE_EQ(stage.sheet->adoptViewToMovie(), c.grown);
        EXPECT_EQ(stage.sheet->view().frame(), once);
    }
}

TEST(ZEQRecordedMovieViewController, ABadMovieShowsNoMovieAndNoEndLoopAndTheSheetStaysAsItIs)
{
    SheetStage stage;
    const std::string good = stage.movie("good", 0.5)->path();
    std::string truncated = stage.folder + "/truncated.m4v";
    // Cut from a finished movie, so this case begins with real movie data, unlike the text file.
    ZEQTest::writeTruncatedCopy(good, truncated, 0.5);
    ZEQTest::writeBytes(stage.folder + "/empty.m4v", "");
    ZEQTest::writeBytes(stage.folder + "/text.m4v", "no movie here");
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {{"missing", stage.folder + "/none.m4v"},
                          {"empty", stage.folder + "/empty.m4v"},
                          {"not a movie", stage.folder + "/text.m4v"},
                          {"truncated", truncated}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZEQTest::LogCapture log;
        // The stage is shared by all cases, so the ends are cleared to let each case count only
        // its own.
        stage.ends.clear();
        const ui::Rect frame = stage.sheet->view().frame();
        // A round's movie whose file was damaged or lost after the writer had finished it.
        stage.sheet->playRecordedMovieWithGameResults(stage.results(ZEQRecordedMovie::make(c.path)));
        EXPECT_EQ(stage.sheet->adoptViewToMovie(), 0);
        EXPECT_EQ(stage.sheet->view().frame(), frame);
        // Waits until the item has been read or has failed. Without this the stepped seconds could
        // pass while the status was still unknown and prove nothing about a failed item.
        ui::Testing::waitUntil([&] { return stage.player()->currentItem()->status() != ZEQMoviePlayerItem::StatusUnknown; }, 20);
        // Long enough to expose a loop: a failed item taken for a finished one would post its end
        // and start again many times in 12 s.
        ui::Testing::advance(12);
        EXPECT_TRUE(stage.ends.empty());
        EXPECT_EQ(stage.sheet->playerLayer()->view()->framesShown(), 0u);
        // The rest of the sheet works: a tap still asks for the paper.
        ui::Testing::tap(stage.sheet->view());
    }
    // One tap for each of the four cases; the count is not reset between them.
    EXPECT_EQ(stage.host->presentRequests, 4);
}

TEST(ZEQRecordedMovieViewController, ATapBringsThePaperOutOrZoomsTheMovieToFullScreenAndBack)
{
    SheetStage stage;
    stage.sheet->playRecordedMovieWithGameResults(stage.results(stage.movie("zoom", 0.5, {320, 240})));
    ASSERT_TRUE(stage.waitUntilPlaying());
    stage.step(0.2);
    ui::Testing::tap(stage.sheet->movieImageView());
    EXPECT_EQ(stage.host->presentRequests, 1) << "sharing is off: the deck screen brings the paper out";
    EXPECT_FALSE(stage.sheet->isPresentingFullScreen());

    stage.sheet->setEnableSharingInteraction(true);
    ui::Testing::tap(stage.sheet->movieImageView());
    EXPECT_TRUE(stage.sheet->isPresentingFullScreen());
    // These copies keep both views alive after the sheet lets go of them, so the checks after
    // closing can still look at the dark view.
    auto movieView = stage.sheet->fullscreenMovieView();
    auto darken = stage.sheet->darkenView();
    ASSERT_TRUE(movieView && darken);
    // Zooming moves the one player view into the full-screen view, so the movie goes on without a
    // second player.
    EXPECT_EQ(stage.sheet->playerLayer()->view()->superview(), movieView.get());
    // Gives the opening animation time to finish before the final alpha and transform are read.
    stage.step(0.5);
    EXPECT_EQ(darken->alpha(), 1);
    // 230 x 129 turned a quarter and scaled to the screen's width or height, whichever fits.
    const double scale = std::min(320.0 / 129, 568.0 / 230);
    // For a quarter turn the sine is 1, so b equals the scale itself. The height decides here: 568
    // / 230 is about 2.47, less than 320 / 129, about 2.48.
    EXPECT_NEAR(movieView->transform().b, scale, 1e-9);
    EXPECT_EQ(movieView->center(), (ui::Point{160, 284}));
    EXPECT_EQ(stage.host->presentRequests, 1);
    ui::Testing::writePNG(ui::Testing::renderScreen(1), ZEQTest::makeTemporaryFolder("sheet-shots") + "/full-screen.png");

    ui::Testing::tap(*darken);
    // The views are removed only when the closing animation has run, so time must pass before the
    // checks.
    stage.step(0.4);
    EXPECT_FALSE(stage.sheet->isPresentingFullScreen());
    EXPECT_FALSE(stage.sheet->fullscreenMovieView());
    EXPECT_FALSE(darken->superview());
    EXPECT_EQ(stage.sheet->playerLayer()->view()->superview(), &stage.sheet->movieImageView());
}

TEST(ZEQRecordedMovieViewController, SavingCopiesIntoTheAlbumNeverOverwritesAndReportsFailureAsFailure)
{
    SheetStage stage;
    const std::string album = stage.container.environment().albumPath();
    fs::create_directories(album);
    auto movie = stage.movie("round", 0.2);
    const std::string path = movie->path();
    auto results = stage.results(movie);
    // The same round's movie saved twice, then another round's movie under the same name.
    auto nextRound = stage.results(stage.movie("round", 0.2, {160, 120}, ZEQTest::makeTemporaryFolder("next-round")));
    // The first pass writes "round.m4v", the second finds the same movie in the album and adds
    // nothing, and the third has the same name but another source, so it becomes "round 2.m4v".
    for (const auto& round : {results, results, nextRound}) {
        stage.sheet->playRecordedMovieWithGameResults(round);
        stage.sheet->saveRecordedMovieButton();
        // The save finishes after the button call returns, and an empty value means that no result
        // is there yet.
        ASSERT_TRUE(ui::Testing::waitUntil([&] { return stage.sheet->lastSaveSucceeded().has_value(); }, 20));
        EXPECT_TRUE(*stage.sheet->lastSaveSucceeded());
    }
    EXPECT_TRUE(results->wasShared());
    EXPECT_TRUE(fs::exists(path)) << "copied, not moved";
    EXPECT_TRUE(fs::exists(album + "/round.m4v"));
    EXPECT_TRUE(fs::exists(album + "/round 2.m4v")) << "the second save does not overwrite the first";
    EXPECT_FALSE(fs::exists(album + "/round 3.m4v")) << "a movie the album has is not copied again";

    // A movie that has gone: nothing is saved and nothing is marked.
    auto gone = stage.results(ZEQRecordedMovie::make(stage.folder + "/gone.m4v"));
    stage.sheet->playRecordedMovieWithGameResults(gone);
    ZEQTest::LogCapture log;
    stage.sheet->shareRecordedMovie();
    // An empty optional does not equal false, so this waits for a reported failure and cannot be
    // met by a save that is still running.
    ASSERT_TRUE(ui::Testing::waitUntil([&] { return stage.sheet->lastSaveSucceeded() == false; }, 20));
    EXPECT_FALSE(gone->wasShared());
}
