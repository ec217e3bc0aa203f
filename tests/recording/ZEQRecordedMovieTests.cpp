/*
 * Follows a recorded movie from its temporary file to the album and checks that saving and removal
 * do not get in each other's way. Each scenario builds a stage with one movie file, starts saves
 * whose answers are counted, runs the main queue until they arrive, and compares the album, the
 * file and the log. A save may be given a verdict function, which receives an answer callback and
 * holds the copy back until that is called. Permission is global state that the stage grants, so a
 * case that denies it must do so after the stage is built.
 */
#include "ZEQRecordedMovie.h"

#include "ZEQAppEnvironment.h"
#include "ZEQMediaAuthorization.h"
#include "ZEQQueue.h"
#include "ZEQTestSupport.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A finished movie in a fresh container, with access to the album.
struct MovieStage {
    ZEQTest::TemporaryContainer container;
    std::string path;

    MovieStage()
    {
        ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Photos, ZEQAuthorizationStatusAuthorized);
        // The container member is already constructed when this body runs, so the path lies in
        // this stage's own temporary folder.
        path = container.environment().temporaryPath() + "/round.m4v";
        ZEQTest::writeBytes(path, "movie");
    }

    std::vector<std::string> album() const
    {
        std::vector<std::string> names;
        const std::string folder = ZEQAppEnvironment::shared().albumPath();
        // With no album folder yet the list is empty, which is what a failed save is expected to
        // leave.
        if (fs::exists(folder))
            for (const auto& entry : fs::directory_iterator(folder))
                names.push_back(entry.path().filename().string());
        return names;
    }
};

// What one save answered.
struct Answer {
    // A count rather than a flag, so that a completion called twice is noticed.
    int calls = 0;
    std::optional<ZEQError> error;
    ZEQRecordedMovie::SaveCompletion completion()
    {
        // Captures this, so the Answer must stay where it is and outlive the save that holds the
        // completion.
        return [this](std::optional<ZEQError> e) {
            ++calls;
            error = std::move(e);
        };
    }
};

std::string logText(const ZEQTest::LogCapture& log)
{
    std::string text;
    for (const auto& line : log.lines())
        text += line + "\n";
    return text;
}

} // namespace

TEST(ZEQRecordedMovie, OneCopyAtATimeAndNoneOnceTheAlbumHasIt)
{
    MovieStage stage;
    auto movie = ZEQRecordedMovie::make(stage.path);
    // "Save" while the automatic save is still copying: both get the one copy's answer.
    Answer automatic, pressed;
    movie->saveToAlbum(automatic.completion());
    movie->saveToAlbum(pressed.completion());
    // The main queue has not run since the first call, so the second request has joined a save
    // still under way.
    EXPECT_TRUE(movie->isSaving());
    ZEQ_WAIT_UNTIL(automatic.calls == 1 && pressed.calls == 1);
    EXPECT_FALSE(automatic.error);
    EXPECT_FALSE(pressed.error);
    EXPECT_TRUE(movie->isSaved());
    // The exact list also rules out a second copy under another name.
    EXPECT_EQ(stage.album(), std::vector<std::string>{"round.m4v"});

    // A second save of a saved movie succeeds without a copy, on the main queue.
    Answer again;
    movie->saveToAlbum(again.completion());
    EXPECT_EQ(again.calls, 0) << "the answer comes after the caller has gone on";
    // The answer is still outstanding, yet nothing is being copied, so the movie does not count as
    // saving.
    EXPECT_FALSE(movie->isSaving());
    ZEQ_WAIT_UNTIL(again.calls == 1);
    EXPECT_FALSE(again.error);
    EXPECT_EQ(stage.album(), std::vector<std::string>{"round.m4v"});
    EXPECT_EQ(automatic.calls + pressed.calls, 2) << "each completion once";
}

TEST(ZEQRecordedMovie, TheFileIsRemovedOnceAndOnlyAfterASaveUnderWay)
{
    struct Case {
        const char* name;
        // The save waits for a verdict that the test gives after asking for the removal.
        bool verdictPending;
    };
    const Case cases[] = {{"the album is copying it", false}, {"the save waits for its verdict", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MovieStage stage;
        ZEQTest::LogCapture log;
        auto movie = ZEQRecordedMovie::make(stage.path);
        ZEQRecordedMovie::SaveAnswer heldAnswer;
        Answer saved;
        if (c.verdictPending)
            movie->saveToAlbum(saved.completion(), [&](ZEQRecordedMovie::SaveAnswer answer) { heldAnswer = std::move(answer); });
        else
            movie->saveToAlbum(saved.completion());
        movie->remove();
        // Asked twice on purpose: the removal is put off until the save ends and must then happen
        // once, as the count of log lines below confirms.
        movie->remove();
        EXPECT_TRUE(movie->isRemovalAsked());
        EXPECT_TRUE(fs::exists(stage.path)) << "the save still needs it";
        // Nobody else holds the movie any more: the save keeps it until it is done.
        std::weak_ptr<ZEQRecordedMovie> weak = movie;
        movie.reset();
        if (c.verdictPending) {
            // No queue has been run yet, so the verdict function must have been called within
            // saveToAlbum itself.
            ASSERT_TRUE(heldAnswer);
            EXPECT_FALSE(weak.expired());
            // No error means consent: the copy goes ahead, and the postponed removal follows it.
            heldAnswer(std::nullopt);
        }
        ZEQ_WAIT_UNTIL(saved.calls == 1);
        EXPECT_FALSE(saved.error);
        EXPECT_FALSE(fs::exists(stage.path));
        EXPECT_EQ(stage.album(), std::vector<std::string>{"round.m4v"});
        EXPECT_EQ(ZEQTest::occurrences(logText(log), "Removing video file: " + stage.path + " - error: (null)"), 1u);
    }
    {
        SCOPED_TRACE("no save: at once, and once");
        MovieStage stage;
        ZEQTest::LogCapture log;
        auto movie = ZEQRecordedMovie::make(stage.path);
        movie->remove();
        EXPECT_FALSE(fs::exists(stage.path));
        // Puts a new file at the same path, so that a second deletion would be visible; without
        // it, a repeated removal would look the same as none.
        ZEQTest::writeBytes(stage.path, "another movie under the same name");
        movie->remove();
        EXPECT_TRUE(fs::exists(stage.path)) << "a second removal does nothing";
        EXPECT_EQ(ZEQTest::occurrences(logText(log), "Removing video file: "), 1u);
    }
}

TEST(ZEQRecordedMovie, AFailedSaveIsLoggedOnceAndMayBeAskedForAgain)
{
    struct Case {
        const char* name;
        // Runs on the finished stage but before the movie object is made, so it can undo what the
        // stage set up.
        std::function<void(MovieStage&)> before;
        // Error for the verdict to answer with; empty where the save fails by itself and no
        // verdict is passed.
        std::optional<ZEQError> refusal;
    };
    const ZEQError unplayable = ZEQError::make("ZEQRecordedMovieTests", 1, "The movie could not be played.");
    const Case cases[] = {
        {"the file has gone", [](MovieStage& s) { fs::remove(s.path); }, std::nullopt},
        {"no access to the album",
         [](MovieStage&) { ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Photos, ZEQAuthorizationStatusDenied); },
         std::nullopt},
        {"the verdict refuses it", [](MovieStage&) {}, unplayable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MovieStage stage;
        c.before(stage);
        ZEQTest::LogCapture log;
        auto movie = ZEQRecordedMovie::make(stage.path);
        Answer first, joined;
        ZEQRecordedMovie::SaveVerdict verdict;
        if (c.refusal)
            verdict = [&](ZEQRecordedMovie::SaveAnswer answer) { ZEQQueue::main().async([answer, &c] { answer(c.refusal); }); };
        movie->saveToAlbum(first.completion(), verdict);
        // Brings no verdict of its own, yet shares the outcome of the save it joins, including the
        // refusal.
        movie->saveToAlbum(joined.completion());
        ZEQ_WAIT_UNTIL(first.calls == 1 && joined.calls == 1);
        // Fatal, because the error is dereferenced below.
        ASSERT_TRUE(first.error);
        ASSERT_TRUE(joined.error);
        if (c.refusal) {
            EXPECT_EQ(first.error->localizedDescription, c.refusal->localizedDescription);
        }
        EXPECT_FALSE(movie->isSaved());
        EXPECT_FALSE(movie->isSaving());
        EXPECT_EQ(ZEQTest::occurrences(logText(log), "Error saving movie : "), 1u) << "one line for the one failed save";
        EXPECT_TRUE(stage.album().empty());
    }
    {
        SCOPED_TRACE("refused once, saved when asked again");
        MovieStage stage;
        auto movie = ZEQRecordedMovie::make(stage.path);
        Answer refused, saved;
        // This verdict answers during the call, so the completion has run by the time saveToAlbum
        // returns and no wait is needed.
        movie->saveToAlbum(refused.completion(), [&](ZEQRecordedMovie::SaveAnswer answer) { answer(unplayable); });
        ASSERT_EQ(refused.calls, 1);
        // The earlier refusal must not stick: this request has no verdict, starts a new save and
        // copies the file, which the refusal left in place.
        movie->saveToAlbum(saved.completion());
        ZEQ_WAIT_UNTIL(saved.calls == 1);
        EXPECT_FALSE(saved.error);
        EXPECT_TRUE(movie->isSaved());
        EXPECT_EQ(stage.album(), std::vector<std::string>{"round.m4v"});
    }
}
