/*
 * Saves videos and images into an album in a temporary folder and checks the names, the bytes and
 * the errors that come back. The fixture replaces the shared app environment before each test and
 * puts the old one back afterwards, so the library finds its container and album through that
 * shared state. Saving is asynchronous: a callback on the main queue reports a path or an error,
 * and the tests run that queue until it has come. Album contents are then read from disk to show
 * that nothing was overwritten or left over.
 */
#include "ZEQClock.h"
#include "ZEQMediaAuthorization.h"
#include "ZEQPhotoLibrary.h"
#include "ZEQTestSupport.h"
#include "ZEQUserDefaults.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

struct Saved {
    // Tells a callback that has not come yet from one that has, since path and error are both
    // empty before it.
    bool done = false;
    std::optional<std::string> path;
    std::optional<ZEQError> error;
};

Saved saveAndWait(const std::string& path)
{
    Saved saved;
    ZEQPhotoLibrary::saveVideoAtPathToSavedPhotosAlbum(path, [&](std::optional<std::string> savedPath, std::optional<ZEQError> error) {
        EXPECT_TRUE(ZEQQueue::isMainThread());
        saved.path = std::move(savedPath);
        saved.error = std::move(error);
        saved.done = true;
    });
    // The callback arrives through the main queue, so this thread must run that queue; merely
    // blocking would keep `done` false until the 20 seconds are over.
    EXPECT_TRUE(ZEQQueue::runMainUntil([&] { return saved.done; }, 20.0));
    return saved;
}

class ZEQPhotoLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZEQAppEnvironment::Options options;
        options.containerPath = ZEQTest::makeTemporaryFolder("home");
        // The album folder itself is not created here, so a test can tell whether a save made it
        // or left it absent.
        options.albumPath = ZEQTest::makeTemporaryFolder("album") + "/Brovix";
        m_previous = ZEQAppEnvironment::sharedPointer();
        ZEQAppEnvironment::setShared(std::make_shared<ZEQAppEnvironment>(options));
        // Defaults are reset after the environment is swapped, here and in `TearDown`, so that the
        // ones used next belong to the environment then in force.
        ZEQUserDefaults::resetStandardUserDefaults();
        m_source = ZEQTest::makeTemporaryFolder("source") + "/ROUND.m4v";
        ZEQTest::writeBytes(m_source, "movie bytes");
    }
    void TearDown() override
    {
        ZEQAppEnvironment::setShared(m_previous);
        ZEQUserDefaults::resetStandardUserDefaults();
    }
    // Asks the shared environment, so the answer is the temporary album only between `SetUp` and
    // `TearDown`.
    std::string album() const { return ZEQAppEnvironment::shared().albumPath(); }

    std::shared_ptr<ZEQAppEnvironment> m_previous;
    std::string m_source;
};

} // namespace

TEST_F(ZEQPhotoLibraryTest, SavingNeverOverwritesAFileInTheAlbum)
{
    fs::create_directories(album());
    ZEQTest::writeBytes(album() + "/ROUND.m4v", "someone else's movie");
    std::vector<std::string> names;
    for (int round = 0; round < 2; ++round) {
        Saved saved = saveAndWait(m_source);
        // The message reads `error` only when the check fails, that is when there is an error. The
        // assertion also guards the use of `path` on the next line.
        ASSERT_FALSE(saved.error.has_value()) << saved.error->description();
        names.push_back(fs::path(*saved.path).filename().string());
    }
    // `ROUND.m4v` is taken from the start, so the first save gets the number 2; that name is then
    // taken too and the second save gets 3.
    EXPECT_EQ(names, (std::vector<std::string>{"ROUND 2.m4v", "ROUND 3.m4v"}));
    auto bytes = ZEQTest::readBytes(album() + "/ROUND.m4v");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "someone else's movie");
    auto copy = ZEQTest::readBytes(album() + "/ROUND 2.m4v");
    EXPECT_EQ(std::string(copy.begin(), copy.end()), "movie bytes");
    for (const auto& entry : fs::directory_iterator(album()))
        EXPECT_NE(entry.path().filename().string().front(), '.') << "a partial copy was left behind";
}

TEST_F(ZEQPhotoLibraryTest, FailuresSaveNothing)
{
    struct Case {
        const char* name;
        ZEQAuthorizationStatus status;
        bool sourceExists;
        int code;
    };
    const Case cases[] = {
        {"access denied", ZEQAuthorizationStatusDenied, true, ZEQPhotoLibrary::ErrorCodeAccessDenied},
        {"no such file", ZEQAuthorizationStatusAuthorized, false, ZEQPhotoLibrary::ErrorCodeNotAFile},
    };
    for (const auto& c : cases) {
        // Each case has one reason to fail: the denied one has a real source, and the one without
        // a source has permission.
        SCOPED_TRACE(c.name);
        ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Photos, c.status);
        Saved saved = saveAndWait(c.sourceExists ? m_source : m_source + ".missing");
        ASSERT_TRUE(saved.error.has_value());
        EXPECT_EQ(saved.error->code, c.code);
        EXPECT_FALSE(saved.path.has_value());
        // `is_empty` throws for a folder that does not exist, so existence is asked first. An
        // absent album and an empty one both count as nothing saved.
        EXPECT_FALSE(fs::exists(album()) && !fs::is_empty(album()));
    }
}

TEST_F(ZEQPhotoLibraryTest, PhotosGetFreshNamesByTheirFormatAndOthersAreRefused)
{
    ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Photos, ZEQAuthorizationStatusAuthorized);
    // Nothing advances this clock, so the two saves of the same JPEG happen at one moment and time
    // cannot tell their names apart.
    ZEQScopedVirtualClock clock;
    const std::string folder = ZEQTest::makeTemporaryFolder("photos");
    const std::string png = folder + "/card.jpg"; // a PNG under a JPEG name, as a card may hold
    const std::string jpeg = folder + "/card-2.jpg";
    const std::string text = folder + "/notes.jpg";
    ZEQTest::writeBytes(png, std::string("\x89PNG\r\n\x1a\n", 8) + "rest");
    ZEQTest::writeBytes(jpeg, "\xFF\xD8\xFF\xE0 jpeg");
    ZEQTest::writeBytes(text, "just some words");

    std::vector<std::string> names;
    // The JPEG comes twice to force a name clash. The PNG has another extension, so it does not
    // take the JPEG's name.
    for (const auto& path : {png, jpeg, jpeg}) {
        Saved saved;
        ZEQPhotoLibrary::saveImageAtPathToSavedPhotosAlbum(path, [&](std::optional<std::string> savedPath, std::optional<ZEQError> error) {
            saved = {true, savedPath, error};
        });
        ASSERT_TRUE(ZEQQueue::runMainUntil([&] { return saved.done; }, 20.0));
        ASSERT_FALSE(saved.error) << saved.error->description();
        names.push_back(fs::path(*saved.path).filename().string());
        auto copy = ZEQTest::readBytes(*saved.path);
        auto original = ZEQTest::readBytes(path);
        EXPECT_EQ(copy, original);
    }
    ASSERT_EQ(names.size(), 3u);
    // `rfind` with position 0 looks only at the start of the name, so a result of 0 means that it
    // begins with the prefix.
    EXPECT_EQ(names[0].rfind("Photo ", 0), 0u) << names[0];
    // The source was called `card.jpg`; the extension follows the bytes and not the name.
    EXPECT_EQ(fs::path(names[0]).extension(), ".png");
    EXPECT_EQ(fs::path(names[1]).extension(), ".jpg");
    EXPECT_EQ(names[2], fs::path(names[1]).stem().string() + " 2.jpg") << "a taken name is never overwritten";

    Saved refused;
    ZEQPhotoLibrary::saveImageAtPathToSavedPhotosAlbum(text, [&](std::optional<std::string> savedPath, std::optional<ZEQError> error) {
        refused = {true, savedPath, error};
    });
    ASSERT_TRUE(ZEQQueue::runMainUntil([&] { return refused.done; }, 20.0));
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, ZEQPhotoLibrary::ErrorCodeNotAnImage);
    // Three images were saved before the refusal. The iterator also lists hidden files, so a
    // partial copy of the refused text would make the count 4.
    EXPECT_EQ(std::distance(fs::directory_iterator(album()), fs::directory_iterator()), 3);
}
