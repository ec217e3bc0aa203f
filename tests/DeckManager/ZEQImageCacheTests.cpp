/*
 * Exercises a cache that keeps images as png files in one folder and, on request, also in memory.
 * Its queued operations answer later on the main queue, so helpers start one, run that queue and
 * return the result, while the memory look-up answers directly. A test installs its own container
 * before it asks for the shared cache, whose folder and version come from that container. Creating
 * the cache may queue a wipe, so a file written by hand survives only if that work is already
 * done.
 */
#include "NSError+ZEQAdditions.h"
#include "ZEQBackupExclusion.h"
#include "ZEQGroup.h"
#include "ZEQImageCache.h"
#include "ZEQMemoryWarning.h"
#include "ZEQPropertyList.h"
#include "ZEQTestSupport.h"
#include "ZEQUserDefaults.h"

#include <atomic>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

ZEQImage makeImage(std::uint32_t argb, int side = 3)
{
    return ZEQImage::make(side, side, 1.0, argb);
}

// A private container whose application resources carry the given versions. Installing a second
// one over the same container is what an update of the application looks like to the cache.
class VersionedContainer {
public:
    // The version file is written before the environment is built, and the user defaults are reset
    // after the new environment is shared, so that a version stored in another container is not
    // carried over. An empty containerPath gives a new folder; an earlier path brings back its
    // files and stored defaults.
    VersionedContainer(const std::string& shortVersion, const std::string& build, std::string containerPath = {})
        : m_previous(ZEQAppEnvironment::sharedPointer())
    {
        ZEQAppEnvironment::Options options;
        options.resourcesPath = ZEQTest::makeTemporaryFolder("resources");
        ZEQDictionary info = {{"CFBundleShortVersionString", shortVersion}, {"CFBundleVersion", build}};
        EXPECT_TRUE(ZEQPropertyList::writeFile(ZEQValue(info), options.resourcesPath + "/Info.plist").ok());
        options.containerPath = containerPath.empty() ? ZEQTest::makeTemporaryFolder("container") : std::move(containerPath);
        options.albumPath = options.containerPath + "-album";
        m_environment = std::make_shared<ZEQAppEnvironment>(options);
        m_environment->ensureContainerFolders();
        ZEQAppEnvironment::setShared(m_environment);
        ZEQUserDefaults::resetStandardUserDefaults();
    }
    // The cache is dropped first, while its own environment is still the shared one; then the
    // earlier environment returns and the defaults are reset to match it. The next request for the
    // shared cache makes a new one with empty memory.
    ~VersionedContainer()
    {
        ZEQImageCache::resetSharedCache();
        ZEQAppEnvironment::setShared(m_previous);
        ZEQUserDefaults::resetStandardUserDefaults();
    }
    const std::string& path() const { return m_environment->containerPath(); }

private:
    std::shared_ptr<ZEQAppEnvironment> m_previous;
    std::shared_ptr<ZEQAppEnvironment> m_environment;
};

// Runs one cache operation and the main queue until its completion has run; checks that the
// completion came asynchronously, on the main queue, exactly once.
std::optional<ZEQError> waitForError(const std::function<void(ZEQImageCache::ErrorCompletion)>& start)
{
    int calls = 0;
    bool returned = false;
    std::optional<ZEQError> result;
    // This completion is handed to the operation. The caller has to be on the main thread, since
    // the main queue is run from here, and an empty result means success.
    start([&](std::optional<ZEQError> error) {
        EXPECT_TRUE(ZEQQueue::isMainThread());
        EXPECT_TRUE(returned) << "the completion ran inside the call";
        ++calls;
        result = std::move(error);
    });
    returned = true;
    EXPECT_TRUE(ZEQQueue::runMainUntil([&] { return calls > 0; }, 20.0)) << "the cache never answered";
    // Runs what is still waiting, so that a second completion would be counted before the check
    // for exactly one.
    ZEQQueue::drainMain();
    EXPECT_EQ(calls, 1);
    return result;
}

// Waits in the same way, but the answer has two parts: a miss is a null image with no error, so
// callers have to look at both. The flag decides whether an image loaded from disk is also put in
// memory.
std::pair<ZEQImage, std::optional<ZEQError>> waitForImage(const std::string& key, bool memoryCached)
{
    int calls = 0;
    bool returned = false;
    std::pair<ZEQImage, std::optional<ZEQError>> result;
    ZEQImageCache::sharedCache()->imageForKeyMemoryCachedCompletionHandler(
        key, memoryCached, [&](ZEQImage image, std::optional<ZEQError> error) {
            EXPECT_TRUE(ZEQQueue::isMainThread());
            EXPECT_TRUE(returned) << "the completion ran inside the call";
            ++calls;
            result = {std::move(image), std::move(error)};
        });
    returned = true;
    EXPECT_TRUE(ZEQQueue::runMainUntil([&] { return calls > 0; }, 20.0)) << "the cache never answered";
    EXPECT_EQ(calls, 1);
    return result;
}

void store(const ZEQImage& image, const std::string& key, bool memoryCached)
{
    auto error = waitForError([&](auto done) { ZEQImageCache::sharedCache()->setImage(image, key, memoryCached, done); });
    // The message is evaluated only when the check fails, which is when there is an error to
    // dereference.
    EXPECT_FALSE(error) << error->description();
}

// The shared cache once the work queued at its creation (the version check's wipe) is done.
std::shared_ptr<ZEQImageCache> settledCache()
{
    auto cache = ZEQImageCache::sharedCache();
    // Removing a key without a file succeeds, so this serves as a marker whose completion comes
    // after the work queued before it. Without it the wipe could delete files that a test writes
    // by hand.
    EXPECT_FALSE(waitForError([&](auto done) { cache->removeImageForKeyCompletionHandler("settling", done); }));
    return cache;
}

std::string cacheFile(const std::string& key)
{
    return ZEQImageCache::sharedCache()->URLForKey(key);
}

} // namespace

TEST(ZEQImageCache, KeepsImagesOnDiskAndInMemoryOnlyWhenAsked)
{
    VersionedContainer container("1.0", "1");
    auto cache = ZEQImageCache::sharedCache();
    EXPECT_EQ(cache->imageCacheBaseURL(), container.path() + "/Library/Application Support/ImageCache");
    EXPECT_EQ(cache->URLForKey("a-Cover-en"), cache->imageCacheBaseURL() + "/a-Cover-en.png");
    EXPECT_EQ(ZEQImageCache::keyForURL("/x/y/a-Cover-en.png"), "a-Cover-en");

    struct Case {
        const char* key;
        bool memoryCached;
    };
    const Case cases[] = {{"in-memory", true}, {"on-disk-only", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ZEQImage image = makeImage(0xFF102030);
        store(image, c.key, c.memoryCached);

        EXPECT_TRUE(fs::exists(cacheFile(c.key)));
        EXPECT_EQ(cache->memoryCachedImageForKey(c.key).isNull(), !c.memoryCached);
        auto [loaded, error] = waitForImage(c.key, false);
        EXPECT_FALSE(error);
        EXPECT_EQ(loaded.pixel(1, 1), 0xFF102030u);
        // A load without the flag never fills the memory part.
        EXPECT_EQ(cache->memoryCachedImageForKey(c.key).isNull(), !c.memoryCached);
    }
}

TEST(ZEQImageCache, MemoryWarningDropsTheMemoryPartAndKeepsTheFiles)
{
    VersionedContainer container("1.0", "1");
    auto cache = ZEQImageCache::sharedCache();
    store(makeImage(0xFF00FF00), "thumb", true);
    ASSERT_FALSE(cache->memoryCachedImageForKey("thumb").isNull());

    ZEQNotificationCenter::defaultCenter().postNotificationName(ZEQApplicationDidReceiveMemoryWarningNotification);
    // The drop need not happen inside the post, so the test waits for it; the load below can then
    // get its pixels only from the file.
    ZEQ_WAIT_UNTIL(cache->memoryCachedImageForKey("thumb").isNull());

    auto [loaded, error] = waitForImage("thumb", true);
    EXPECT_FALSE(error);
    EXPECT_EQ(loaded.pixel(0, 0), 0xFF00FF00u);
    EXPECT_FALSE(cache->memoryCachedImageForKey("thumb").isNull()) << "a load with the flag puts the image back";
}

TEST(ZEQImageCache, MissesAnswerNoImageAndNoError)
{
    VersionedContainer container("1.0", "1");
    auto [never, neverError] = waitForImage("never-stored", true);
    EXPECT_TRUE(never.isNull());
    EXPECT_FALSE(neverError);

    // Written after the first look-up has answered, so the wipe queued at creation is over and
    // cannot remove the file. Contents that do not decode count as a miss and put nothing in
    // memory.
    ZEQTest::writeBytes(cacheFile("damaged"), "not a png");
    auto [damaged, damagedError] = waitForImage("damaged", true);
    EXPECT_TRUE(damaged.isNull());
    EXPECT_FALSE(damagedError);
    EXPECT_TRUE(ZEQImageCache::sharedCache()->memoryCachedImageForKey("damaged").isNull());

    EXPECT_FALSE(waitForError([](auto done) { ZEQImageCache::sharedCache()->removeImageForKeyCompletionHandler("no-file", done); }))
        << "removing a key without a file succeeds";
}

// Four keys times four operations make sixteen combinations, and each must give the same cache
// error. The empty key is refused without a log line; the other three are logged.
TEST(ZEQImageCache, RefusesMissingAndUnsafeKeysWithoutTouchingTheCache)
{
    VersionedContainer container("1.0", "1");
    auto cache = settledCache();
    const std::string outside = cache->imageCacheBaseURL() + "/../escaped.png";
    const std::string insideFolder = cache->imageCacheBaseURL() + "/sub";
    fs::create_directories(insideFolder);
    ZEQTest::writeBytes(insideFolder + "/x.png", "kept");

    struct Case {
        const char* name;
        std::string key;
        bool logged;
    };
    const Case cases[] = {
        {"missing", "", false},
        {"climbing", "../escaped", true},
        {"into-a-folder", "sub/x", true},
        {"dot-dot", "..", true},
    };
    using Operation = std::function<std::optional<ZEQError>(const std::string& key)>;
    // Gives the operations one form, key in and error out, so that a single loop can run them.
    // Store passes a proper image, which leaves the key as the only reason to refuse.
    const std::pair<const char*, Operation> operations[] = {
        {"store",
         [&](const std::string& key) { return waitForError([&](auto done) { cache->setImage(makeImage(0xFFFFFFFF), key, true, done); }); }},
        {"load",
         [&](const std::string& key) {
             auto [image, error] = waitForImage(key, true);
             EXPECT_TRUE(image.isNull());
             return error;
         }},
        {"remove",
         [&](const std::string& key) { return waitForError([&](auto done) { cache->removeImageForKeyCompletionHandler(key, done); }); }},
        {"remove-prefix",
         [&](const std::string& key) { return waitForError([&](auto done) { cache->removeImagesForKeyPrefix(key, done); }); }},
    };
    for (const auto& c : cases) {
        for (const auto& [operationName, operation] : operations) {
            SCOPED_TRACE(std::string(c.name) + " / " + operationName);
            ZEQTest::LogCapture log;
            auto error = operation(c.key);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain, kZEQDeckErrorDomain);
            EXPECT_EQ(error->code, ZEQDeckErrorCodeImageCacheError);
            EXPECT_EQ(error->localizedDescription, "Error in image cache.");
            EXPECT_EQ(log.contains("it is not a plain file name"), c.logged);
        }
    }
    // The errors alone would not show that nothing happened: no file may appear above the folder,
    // the one in the subfolder must remain, and memory must hold nothing under the refused key.
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(insideFolder + "/x.png"));
    EXPECT_TRUE(cache->memoryCachedImageForKey("../escaped").isNull());

    // A null image is refused with the same code although its key is a proper one.
    auto error = waitForError([&](auto done) { cache->setImage(ZEQImage(), "no-image", true, done); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ZEQDeckErrorCodeImageCacheError);
    EXPECT_FALSE(fs::exists(cacheFile("no-image")));
}

// The prefix is compared as plain text and by case: B.Deck.Cats takes B.Deck.CatsAndDogs along,
// while b.deck.cats stays. The hidden file stays too, because its name begins with a dot and not
// with the prefix.
TEST(ZEQImageCache, RemovesByPrefixEveryEntryThatBeginsWithIt)
{
    VersionedContainer container("1.0", "1");
    auto cache = ZEQImageCache::sharedCache();
    const std::string removed[] = {"B.Deck.Cats-Cover-en", "B.Deck.Cats-Back-es", "B.Deck.CatsAndDogs-Cover-en"};
    const std::string kept[] = {"B.Deck.Dogs-Cover-en", "b.deck.cats-Cover-en"};
    for (const auto& key : removed)
        store(makeImage(0xFF000000), key, true);
    for (const auto& key : kept)
        store(makeImage(0xFF000000), key, true);
    const std::string hidden = cache->imageCacheBaseURL() + "/.B.Deck.Cats-hidden.png";
    ZEQTest::writeBytes(hidden, "hidden");
    // An entry whose file is gone (its write failed, say) belongs to the prefix just as much.
    fs::remove(cacheFile("B.Deck.Cats-Back-es"));

    EXPECT_FALSE(waitForError([&](auto done) { cache->removeImagesForKeyPrefix("B.Deck.Cats", done); }));

    for (const auto& key : removed) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(fs::exists(cacheFile(key)));
        EXPECT_TRUE(cache->memoryCachedImageForKey(key).isNull());
    }
    for (const auto& key : kept) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(fs::exists(cacheFile(key)));
        EXPECT_FALSE(cache->memoryCachedImageForKey(key).isNull());
    }
    EXPECT_TRUE(fs::exists(hidden));
}

// Covers a single key, a prefix that matches the same entry, and a folder that is gone. The first
// two must pass on the system's error and not the cache's own.
TEST(ZEQImageCache, RemovalFailuresAreReported)
{
    VersionedContainer container("1.0", "1");
    auto cache = settledCache();
    // A folder in the key's place cannot be removed as a file.
    fs::create_directories(cacheFile("stuck"));
    // With a file inside, the folder is not empty, so a plain remove cannot delete it either.
    ZEQTest::writeBytes(cacheFile("stuck") + "/inside", "x");

    auto single = waitForError([&](auto done) { cache->removeImageForKeyCompletionHandler("stuck", done); });
    ASSERT_TRUE(single);
    EXPECT_EQ(single->domain, ZEQPOSIXErrorDomain);
    auto byPrefix = waitForError([&](auto done) { cache->removeImagesForKeyPrefix("stu", done); });
    ASSERT_TRUE(byPrefix);
    EXPECT_EQ(byPrefix->domain, ZEQPOSIXErrorDomain);

    fs::remove_all(cache->imageCacheBaseURL());
    auto listing = waitForError([&](auto done) { cache->removeImagesForKeyPrefix("any", done); });
    ASSERT_TRUE(listing) << "a folder that cannot be listed is reported";
}

// The first container stores an entry and ends; the second opens the same path with the row's
// version. A lower version wipes the cache just as a higher one does, but the parts are compared
// as numbers, so 2.01 with build 040 equals 2.1 with build 40.
TEST(ZEQImageCache, SurvivesARestartAndIsWipedByANewVersion)
{
    struct Case {
        const char* name;
        const char* shortVersion;
        const char* build;
        bool kept;
    };
    const Case cases[] = {
        {"same-version", "2.1", "40", true},    {"same-version-written-otherwise", "2.01", "040", true},
        {"new-build-only", "2.1", "41", false}, {"new-short-version", "2.2", "40", false},
        {"downgrade", "2.0", "40", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string containerPath;
        {
            VersionedContainer first("2.1", "40");
            containerPath = first.path();
            store(makeImage(0xFFAABBCC), "entry", true);
        }
        VersionedContainer restarted(c.shortVersion, c.build, containerPath);
        auto cache = ZEQImageCache::sharedCache();
        EXPECT_TRUE(cache->memoryCachedImageForKey("entry").isNull()) << "a new process starts with empty memory";
        // The look-up waits behind a possible wipe, so once it has answered, the version check is
        // finished and the defaults below can be read.
        auto [image, error] = waitForImage("entry", false);
        EXPECT_FALSE(error);
        EXPECT_EQ(!image.isNull(), c.kept);
        // When the versions are equal the stored text is left alone, so 2.01 with 040 still reads
        // 2.1.40. After a wipe it is the new pair joined by a dot, such as 2.2.40.
        EXPECT_EQ(ZEQUserDefaults::standardUserDefaults().stringForKey(ZEQImageCache::kAutoInvalidationVersionKey),
                  c.kept ? "2.1.40" : std::string(c.shortVersion) + "." + c.build);
    }
}

// With no version stored, the cache treats the folder's contents as out of date. The left-over
// file is written before the container and the cache exist, so it is there when the check runs.
TEST(ZEQImageCache, FirstStartWipesTheFolderAndStoresTheVersion)
{
    const std::string containerPath = ZEQTest::makeTemporaryFolder("container");
    const std::string folder = containerPath + "/Library/Application Support/ImageCache";
    ZEQTest::writeBytes(folder + "/left-over.png", "from before");

    VersionedContainer container("1.0", "7", containerPath);
    auto cache = ZEQImageCache::sharedCache();
    auto [image, error] = waitForImage("left-over", false);
    EXPECT_TRUE(image.isNull());
    EXPECT_FALSE(fs::exists(folder + "/left-over.png"));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(ZEQUserDefaults::standardUserDefaults().stringForKey(ZEQImageCache::kAutoInvalidationVersionKey), "1.0.7");
    // Read from the file and not through the defaults object: a version held only in memory would
    // be lost, and the next start would wipe the cache again.
    auto onDisk = ZEQPropertyList::readFile(ZEQAppEnvironment::shared().userDefaultsPath());
    ASSERT_TRUE(onDisk.ok());
    EXPECT_EQ(onDisk.value()[ZEQImageCache::kAutoInvalidationVersionKey].asString(), "1.0.7");

    // The mark is an extended attribute; some file systems of build machines have none.
    if (ZEQBackupExclusion::setExcludedFromBackup(containerPath, true).ok()) {
        EXPECT_TRUE(ZEQBackupExclusion::isExcludedFromBackup(folder));
    }

    EXPECT_FALSE(waitForError([&](auto done) { cache->invalidateCacheWithCompletionHandler(done); }));
}

// One entry is in memory and on disk, the other on disk only, so both parts have something to
// lose. The folder itself has to remain.
TEST(ZEQImageCache, WipeOnRequestEmptiesBothParts)
{
    VersionedContainer container("1.0", "1");
    auto cache = ZEQImageCache::sharedCache();
    store(makeImage(0xFF000000), "a", true);
    store(makeImage(0xFF000000), "b", false);

    EXPECT_FALSE(waitForError([&](auto done) { cache->invalidateCacheWithCompletionHandler(done); }));

    EXPECT_TRUE(cache->memoryCachedImageForKey("a").isNull());
    EXPECT_FALSE(fs::exists(cacheFile("a")));
    EXPECT_FALSE(fs::exists(cacheFile("b")));
    EXPECT_TRUE(fs::is_directory(cache->imageCacheBaseURL()));
}

TEST(ZEQImageCache, MemoryLookUpIsSafeFromAnyThreadTheCacheQueueIncluded)
{
    VersionedContainer container("1.0", "1");
    auto cache = ZEQImageCache::sharedCache();
    store(makeImage(0xFF0000FF), "shared", true);

    std::atomic<bool> seenOnCacheQueue{false};
    // Runs the look-up on the cache's own queue. If it waited for work on that queue, it would
    // wait for itself and the flag would never be set.
    cache->cacheQueue().async([&] { seenOnCacheQueue = !cache->memoryCachedImageForKey("shared").isNull(); });
    ZEQ_WAIT_UNTIL(seenOnCacheQueue.load());

    std::atomic<bool> stop{false};
    std::atomic<int> found{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop)
                found += cache->memoryCachedImageForKey("shared").isNull() ? 0 : 1;
        });
    }
    // Sent without waiting, so the stores replace the image while four readers look it up. The
    // last round has i = 19, hex 13, hence the 0xFF000013 expected at the end.
    for (int i = 0; i < 20; ++i)
        cache->setImage(makeImage(0xFF000000 + static_cast<std::uint32_t>(i)), "shared", true);
    // Matches no key; its completion comes after the queued stores, so they are done before the
    // readers stop.
    EXPECT_FALSE(waitForError([&](auto done) { cache->removeImagesForKeyPrefix("nothing-matches", done); }));
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_GT(found.load(), 0);
    EXPECT_EQ(cache->memoryCachedImageForKey("shared").pixel(0, 0), 0xFF000013u) << "the last store stands";
}

// True means that a look-up can be spared; false only means not sure. A file that does not decode
// and a key with a slash therefore both give false.
TEST(ZEQImageCache, TellsAtOnceOnlyWhatItSurelyLacks)
{
    VersionedContainer container("1.0", "1");
    auto cache = settledCache();
    store(makeImage(0xFF0000FF), "in-memory", true);
    store(makeImage(0xFF00FF00), "on-disk-only", false);
    ZEQTest::writeBytes(cacheFile("written-by-hand"), "not a png");
    // Every operation finished: the answer no longer waits for one.
    ZEQ_WAIT_UNTIL(cache->surelyLacksImageForKey("never-stored"));

    struct Case {
        const char* key;
        bool surelyLacks;
    };
    const Case cases[] = {
        {"never-stored", true},  {"in-memory", false},
        {"on-disk-only", false}, {"written-by-hand", false}, // a file is a file: the look-up decides what it holds
        {"a/b", false},                                      // left to the look-up, which refuses it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(cache->surelyLacksImageForKey(c.key), c.surelyLacks);
    }

    // While an operation waits in the cache's queue, nothing is sure: it may be storing the key.
    ZEQSemaphore release;
    // Holds the queue until the signal; the copy in the block and the one outside stand for one
    // semaphore. The limit of 20 lets the queue go on if no signal comes.
    cache->cacheQueue().async([release] { release.wait(20); });
    cache->setImage(makeImage(0xFFFF0000), "never-stored", false);
    EXPECT_FALSE(cache->surelyLacksImageForKey("never-stored"));
    EXPECT_FALSE(cache->surelyLacksImageForKey("other"));
    release.signal();
    // Once this turns true, no operation is waiting any more, so the false for never-stored below
    // comes from its file and not from a busy queue.
    ZEQ_WAIT_UNTIL(cache->surelyLacksImageForKey("other"));
    EXPECT_FALSE(cache->surelyLacksImageForKey("never-stored"));
}

// After each round of stores or removals, the cache's answers for six keys are compared with the
// folder itself, including when someone else has deleted a file.
TEST(ZEQImageCache, ItsListOfFilesAnswersLikeTheDisk)
{
    VersionedContainer container("1.0", "1");
    auto cache = settledCache();
    // Before the first question, the folder is what there is to list.
    store(makeImage(0xFF0000FF), "written-before", false);
    ZEQTest::writeBytes(cacheFile("damaged"), "not a png");
    // No step writes this key, so only waiting operations can hold back a true. Once it comes, the
    // queue is idle and the other answers can be compared.
    auto settled = [&] { ZEQ_WAIT_UNTIL(cache->surelyLacksImageForKey("never-stored")); };
    auto expectLikeTheDisk = [&](const char* step) {
        SCOPED_TRACE(step);
        settled();
        for (const char* key : {"written-before", "written-after", "removed", "removed-behind", "damaged", "never-stored"})
            EXPECT_EQ(cache->surelyLacksImageForKey(key), !fs::exists(cacheFile(key))) << key;
    };
    expectLikeTheDisk("first question");

    store(makeImage(0xFF00FF00), "written-after", false);
    store(makeImage(0xFF00FF00), "removed", false);
    store(makeImage(0xFF00FF00), "removed-behind", false);
    expectLikeTheDisk("written");
    EXPECT_FALSE(waitForImage("written-after", false).first.isNull());

    EXPECT_FALSE(waitForError([&](auto done) { cache->removeImageForKeyCompletionHandler("removed", done); }));
    expectLikeTheDisk("removed");

    // A file removed behind the cache's back is a miss, like a file that was never there, and
    // the cache then knows it is gone.
    fs::remove(cacheFile("removed-behind"));
    // The comparison with the disk comes only after this look-up, because it is through the
    // look-up that the cache learns of the loss.
    auto [gone, goneError] = waitForImage("removed-behind", true);
    EXPECT_TRUE(gone.isNull());
    EXPECT_FALSE(goneError);
    // A file that does not decode is still a file.
    EXPECT_TRUE(waitForImage("damaged", true).first.isNull());
    expectLikeTheDisk("removed behind its back");

    store(makeImage(0xFFFF0000), "removed-behind", false);
    expectLikeTheDisk("written again");
    EXPECT_FALSE(waitForImage("removed-behind", false).first.isNull());

    // Removing by prefix takes along the files already removed by someone else.
    fs::remove(cacheFile("written-after"));
    // The prefix covers written-before, whose file is still there, and written-after, whose file
    // is already gone; the second must not turn the removal into an error.
    EXPECT_FALSE(waitForError([&](auto done) { cache->removeImagesForKeyPrefix("written", done); }));
    expectLikeTheDisk("removed by prefix");
}
