/*
 * Drives the authorization helper through scripted alert answers and checks what the user is
 * shown, what the callback receives and whether a file reaches the album. Each case sets the photo
 * permission inside a fresh container, creates the helper, makes one request and runs the main
 * queue until the callback has set a flag. The callbacks write to local variables by reference, so
 * that wait has to end before the variables go out of scope.
 */
#include "ZEQPhotoLibraryAuthorizationHelper.h"
#include "ZEQRecordingTestAlerts.h"
#include "ZEQTestSupport.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

struct SaveResult {
    // Kept apart from success, so that the wait also ends when a save is refused or fails.
    bool done = false;
    bool success = false;
    std::optional<ZEQError> error;
};

std::string makeMovie()
{
    std::string path = ZEQTest::makeTemporaryFolder("helper") + "/movie.m4v";
    // The file holds plain text, so the successful saves show that the helper does not need a
    // playable video.
    ZEQTest::writeBytes(path, "movie");
    return path;
}

std::size_t albumFileCount()
{
    std::string album = ZEQAppEnvironment::shared().albumPath();
    // A refused save may leave no album folder at all, and directory_iterator throws on a missing
    // path; that case counts as zero files.
    if (!fs::exists(album))
        return 0;
    // A default-constructed directory_iterator is the end marker, so the distance is the number of
    // entries.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(album), fs::directory_iterator()));
}

} // namespace

TEST(ZEQPhotoLibraryAuthorizationHelper, PermissionTitleNamesTheEdition)
{
    struct Case {
        ZEQEdition edition;
        const char* title;
    };
    const Case cases[] = {{ZEQEdition::Word, "Brovix! needs permission to save the video."},
                          {ZEQEdition::Tamlo, "Tamlo needs permission to save the video."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ZEQTest::TemporaryContainer container(c.edition);
        ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Photos, ZEQAuthorizationStatusNotDetermined);
        ScriptedAlerts alerts({0});
        auto helper = ZEQPhotoLibraryAuthorizationHelper::create();
        bool done = false;
        helper->showPhotoLibraryHintOnDenied(true, [&](ZEQAuthorizationStatus, bool) { done = true; });
        ZEQ_WAIT_UNTIL(done);
        // Fatal, because the next line reads the first alert and would run past the end of an
        // empty list.
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(alerts.shown[0].title, c.title);
    }
}

TEST(ZEQPhotoLibraryAuthorizationHelper, SavesOnlyWithAccessOrConsent)
{
    struct Case {
        const char* name;
        ZEQAuthorizationStatus status;
        bool hint;
        // Index of the button to press on each alert in turn; empty where no alert is expected.
        std::vector<int> buttons;
        std::size_t alerts;
        std::vector<std::string> alertButtons;
        bool saved;
    };
    // Index 1 of {"Cancel", "OK"} presses OK and the movie is saved, while index 0 cancels. The
    // alert for denied or restricted access has a single button, so index 0 is its OK, and
    // pressing it saves nothing. The hint flag matters only once access is refused: the Cancel
    // case passes false and is still asked.
    const Case cases[] = {
        {"granted: straight to the album", ZEQAuthorizationStatusAuthorized, true, {}, 0, {}, true},
        {"not determined, OK", ZEQAuthorizationStatusNotDetermined, true, {1}, 1, {"Cancel", "OK"}, true},
        {"not determined, Cancel", ZEQAuthorizationStatusNotDetermined, false, {0}, 1, {"Cancel", "OK"}, false},
        {"denied with the hint", ZEQAuthorizationStatusDenied, true, {0}, 1, {"OK"}, false},
        {"restricted with the hint", ZEQAuthorizationStatusRestricted, true, {0}, 1, {"OK"}, false},
        {"denied without the hint", ZEQAuthorizationStatusDenied, false, {}, 0, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZEQTest::TemporaryContainer container;
        ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Photos, c.status);
        ScriptedAlerts alerts(c.buttons);
        auto helper = ZEQPhotoLibraryAuthorizationHelper::create();
        SaveResult result;
        helper->saveVideoWithURL(makeMovie(), c.hint, [&](bool success, std::optional<ZEQError> error) {
            // Holds for each outcome, whether the movie was saved at once, saved after consent or
            // refused.
            EXPECT_TRUE(ZEQQueue::isMainThread());
            result = {true, success, error};
        });
        ZEQ_WAIT_UNTIL(result.done);
        EXPECT_EQ(result.success, c.saved);
        // A refusal is not an error: success is false and the error stays empty. Only a save that
        // was tried and failed reports one, as the last test shows.
        EXPECT_FALSE(result.error.has_value());
        EXPECT_EQ(albumFileCount(), c.saved ? 1u : 0u);
        ASSERT_EQ(alerts.shown.size(), c.alerts);
        if (c.alerts == 0)
            continue;
        // The alert keeps its cancel title apart from the others; putting it first gives the order
        // that the button indexes follow, with 0 for cancel.
        std::vector<std::string> buttons{alerts.shown[0].cancelButtonTitle};
        buttons.insert(buttons.end(), alerts.shown[0].otherButtonTitles.begin(), alerts.shown[0].otherButtonTitles.end());
        EXPECT_EQ(buttons, c.alertButtons);
    }
}

TEST(ZEQPhotoLibraryAuthorizationHelper, HintMessagesNameWhereToAllowAccess)
{
    ZEQTest::TemporaryContainer container;
    ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Photos, ZEQAuthorizationStatusDenied);
    ScriptedAlerts alerts({0});
    auto helper = ZEQPhotoLibraryAuthorizationHelper::create();
    // Serves as result and finished flag in one: it stays empty until the callback has run.
    std::optional<std::pair<ZEQAuthorizationStatus, bool>> answer;
    helper->showPhotoLibraryHintOnDenied(true, [&](ZEQAuthorizationStatus status, bool accepted) { answer = std::pair{status, accepted}; });
    ZEQ_WAIT_UNTIL(answer.has_value());
    EXPECT_EQ(answer->first, ZEQAuthorizationStatusDenied);
    // Pressing OK on the hint only dismisses it and must not pass for consent to save.
    EXPECT_FALSE(answer->second);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, "To allow saving a copy of the video\nto your photo library please go to\nSettings > Brovix!");
}

TEST(ZEQPhotoLibraryAuthorizationHelper, FailedSaveIsLoggedAndReported)
{
    ZEQTest::TemporaryContainer container;
    ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Photos, ZEQAuthorizationStatusAuthorized);
    ZEQTest::LogCapture log;
    auto helper = ZEQPhotoLibraryAuthorizationHelper::create();
    SaveResult result;
    // Access is granted and the container is fresh, so the missing file is what makes the save
    // fail.
    helper->saveVideoForFacebookWithURL(container.path() + "/no-such-movie.m4v", [&](bool success, std::optional<ZEQError> error) {
        result = {true, success, error};
    });
    ZEQ_WAIT_UNTIL(result.done);
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.error.has_value());
    EXPECT_TRUE(log.contains(" - Error saving video to camera roll when sharing to facebook: "));
    // The stored completion is cleared once it has run, so the helper no longer holds a closure
    // that refers to this test's locals.
    EXPECT_FALSE(static_cast<bool>(helper->completionHandlerBlock));
}
