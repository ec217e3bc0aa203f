/*
 * Puts the deck manager's minute check of disk space and memory to the test, on readings the tests
 * choose themselves. In the first fixture time is virtual: a test creates a manager, drains the
 * main queue so that the first check runs, then moves the clock by seconds to reach later ones.
 * The outcome is read from the low-space flag, the manager's timer and the notices a recorder
 * counts. The last test uses a content host to show a download refused on a nearly full disk and
 * accepted once space is free.
 */
#include "ZEQContentHostTestSupport.h"

#include "NSError+ZEQAdditions.h"
#include "UIDevice+UIQPlatform.h"
#include "ZEQApplicationNotifications.h"
#include "ZEQClock.h"
#include "ZEQImageCache.h"
#include "ZEQMemoryPressure.h"
#include "ZEQMemoryWarning.h"
#include "ZEQScriptedReachability.h"

using namespace ZEQContentHostTest;

namespace {

// Taken from the manager's own constant, so the boundary cases follow it. The limit itself counts
// as low, limit + 1 does not.
constexpr std::uint64_t kLowLimit = ZEQDeckManager::kLowDiskSpaceBytes;

// Puts a free-space figure in place of the file system's reading for one test.
class ScopedFreeDiskSpace {
public:
    explicit ScopedFreeDiskSpace(std::uint64_t freeBytes) { set(freeBytes); }
    // Taking the override away in the destructor also covers a test that a failed ASSERT leaves
    // early; otherwise its figure would carry over into the next test.
    ~ScopedFreeDiskSpace() { UIDevice::setFreeDiskSpaceOverride(std::nullopt); }
    // Changes only what the next reading returns. The manager's flag stays as it was until a check
    // runs.
    void set(std::uint64_t freeBytes) { UIDevice::setFreeDiskSpaceOverride(freeBytes); }
};

void drainMain()
{
    // The condition never holds, so the main queue runs for the whole 0.05 seconds and queued
    // blocks get their turn. Tests move the clock first and drain afterwards, so that a check that
    // has fallen due can run.
    ZEQQueue::runMainUntil([] { return false; }, 0.05);
}

void postApplicationNotice(const char* name)
{
    ZEQNotificationCenter::defaultCenter().postNotificationName(name);
}

// A manager of its own on a fresh container, with virtual time and a scripted network.
class ZEQDeckManagerDiskSpace : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so virtual time is in place before
    // the container and the network. The managers belong to the test bodies, which let go of them
    // before these members go.
    ZEQScopedVirtualClock clock;
    ZEQTest::TemporaryContainer container;
    ZEQTest::ScriptedReachability network;
};

} // namespace

TEST_F(ZEQDeckManagerDiskSpace, FirstCheckRunsAtOnceAndAnnouncesLowSpace)
{
    struct Case {
        const char* name;
        std::uint64_t freeBytes;
        bool low;
    };
    // A reading of 0 is what a failed query looks like, and it counts as low. The last figure is
    // 64 GiB, far above the limit.
    const Case cases[] = {
        {"512 MiB exactly", kLowLimit, true},
        {"one byte more", kLowLimit + 1, false},
        {"a failed reading", 0, true},
        {"plenty", 64ull << 30, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedFreeDiskSpace space(c.freeBytes);
        auto manager = ZEQDeckManager::init();
        ZEQManagerTest::NotificationRecorder recorder(manager);
        EXPECT_FALSE(manager->isDiskSpaceLow()) << "the check runs on the main queue, after the creation";
        drainMain();
        EXPECT_EQ(manager->isDiskSpaceLow(), c.low);
        // A new manager starts with the flag at false. A low reading flips it, which gives one
        // notice; enough space leaves it as it is, which gives none.
        EXPECT_EQ(recorder.count(ZEQDeckManagerDiskSpaceLowDidChangeNotification), c.low ? 1u : 0u);
    }
}

TEST_F(ZEQDeckManagerDiskSpace, CheckRepeatsEveryMinuteAndAnnouncesOnlyFlips)
{
    ScopedFreeDiskSpace space(kLowLimit * 4);
    auto manager = ZEQDeckManager::init();
    ZEQManagerTest::NotificationRecorder recorder(manager);
    drainMain();
    ASSERT_FALSE(manager->isDiskSpaceLow());

    space.set(kLowLimit / 2);
    // One second short of the interval: the new figure is there, but no check has read it yet. The
    // next step makes 59 + 1 = 60.
    clock->advance(59);
    drainMain();
    EXPECT_FALSE(manager->isDiskSpaceLow());
    clock->advance(1);
    drainMain();
    EXPECT_TRUE(manager->isDiskSpaceLow());
    EXPECT_EQ(recorder.count(ZEQDeckManagerDiskSpaceLowDidChangeNotification), 1u);

    space.set(kLowLimit / 4); // still low: nothing to announce
    clock->advance(60);
    drainMain();
    EXPECT_EQ(recorder.count(ZEQDeckManagerDiskSpaceLowDidChangeNotification), 1u);

    // The smallest figure that counts as enough. The total of 2 below is one notice for going low
    // and one for coming back.
    space.set(kLowLimit + 1);
    clock->advance(60);
    drainMain();
    EXPECT_FALSE(manager->isDiskSpaceLow());
    EXPECT_EQ(recorder.count(ZEQDeckManagerDiskSpaceLowDidChangeNotification), 2u);
}

TEST_F(ZEQDeckManagerDiskSpace, CheckStopsInTheBackgroundAndAnnouncesLowSpaceAgainWhenActive)
{
    ScopedFreeDiskSpace space(kLowLimit);
    auto manager = ZEQDeckManager::init();
    ZEQManagerTest::NotificationRecorder recorder(manager);
    drainMain();
    ASSERT_TRUE(manager->isDiskSpaceLow());
    // Held here because the manager drops its timer in the background, and the test still has to
    // see that it was invalidated.
    auto firstTimer = manager->diskSpaceTimer();

    postApplicationNotice(ZEQApplicationWillResignActiveNotification);
    drainMain();
    EXPECT_FALSE(manager->isDiskSpaceLow());
    EXPECT_FALSE(manager->diskSpaceTimer());
    EXPECT_FALSE(firstTimer->isValid());
    EXPECT_EQ(recorder.count(ZEQDeckManagerDiskSpaceLowDidChangeNotification), 1u) << "dropping the flag is not announced";
    // Ten intervals' worth of time, with the space still low, must leave the flag down.
    clock->advance(600);
    drainMain();
    EXPECT_FALSE(manager->isDiskSpaceLow()) << "no check runs in the background";

    postApplicationNotice(ZEQApplicationDidBecomeActiveNotification);
    // Read before the main queue is drained, so this relies on the notice starting the timer while
    // it is being posted. The second notice must then replace this timer, not add one beside it.
    auto secondTimer = manager->diskSpaceTimer();
    postApplicationNotice(ZEQApplicationDidBecomeActiveNotification);
    drainMain();
    EXPECT_TRUE(manager->isDiskSpaceLow());
    // Going to the background lowered the flag, so the same low reading is a new flip and is
    // announced again. The second activation finds the flag already up and adds nothing.
    EXPECT_EQ(recorder.count(ZEQDeckManagerDiskSpaceLowDidChangeNotification), 2u);
    // Becoming active twice leaves one timer running.
    ASSERT_TRUE(manager->diskSpaceTimer());
    EXPECT_FALSE(secondTimer->isValid());
    EXPECT_TRUE(manager->diskSpaceTimer()->isValid());
}

TEST_F(ZEQDeckManagerDiskSpace, ManagerThatGoesAwayStopsItsCheck)
{
    ScopedFreeDiskSpace space(kLowLimit * 4);
    auto manager = ZEQDeckManager::init();
    drainMain();
    auto timer = manager->diskSpaceTimer();
    ASSERT_TRUE(timer && timer->isValid());
    // Gives up the test's reference. A timer that kept its manager alive would still be valid on
    // the next line.
    manager.reset();
    EXPECT_FALSE(timer->isValid());
}

TEST_F(ZEQDeckManagerDiskSpace, MinuteCheckTurnsARiseIntoShortMemoryIntoOneMemoryWarningForTheImageCache)
{
    // Plenty of disk space keeps the low-space flag out of this test; only the memory figures
    // change.
    ScopedFreeDiskSpace space(kLowLimit * 4);
    // The kernel's figures come from fixture text: calm at first.
    std::string pressure = "some avg10=0.20 avg60=0.10 avg300=0.00 total=1000\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n";
    const std::string memInfo = "MemTotal:       8000000 kB\nMemFree:         900000 kB\nMemAvailable:   6000000 kB\n";
    // Setting a reader hands back the previous one, which the destructor puts in place again. The
    // reader refers to the two strings above, so this object is declared after them and is
    // destroyed before they are.
    struct ScopedFigures {
        ZEQMemoryPressure::FileReader previous;
        ~ScopedFigures() { ZEQMemoryPressure::shared().setFileReader(previous); }
    } figures{ZEQMemoryPressure::shared().setFileReader([&](const std::string& path) -> std::optional<std::string> {
        // The text is captured by reference, so assigning to the string later changes what the
        // next check reads.
        return path == ZEQMemoryPressure::kPressurePath ? pressure : memInfo;
    })};
    int warnings = 0;
    auto token = ZEQNotificationCenter::defaultCenter().addObserverForName(ZEQApplicationDidReceiveMemoryWarningNotification, nullptr,
                                                                           [&](const ZEQNotification&) { ++warnings; });
    auto cache = ZEQImageCache::sharedCache();
    bool stored = false;
    cache->setImage(ZEQImage::make(3, 3, 1.0, 0xFF00FF00), "thumb", true, [&](std::optional<ZEQError>) { stored = true; });
    ZEQ_WAIT_UNTIL(stored);
    ASSERT_FALSE(cache->memoryCachedImageForKey("thumb").isNull());

    auto manager = ZEQDeckManager::init();
    drainMain();
    // A full interval on calm figures comes first, to show that a check by itself sends no
    // warning.
    clock->advance(60);
    drainMain();
    EXPECT_EQ(warnings, 0);
    EXPECT_FALSE(cache->memoryCachedImageForKey("thumb").isNull()) << "calm memory keeps the cache";

    // Tasks start stalling on memory: the next minute's check warns, and the cache lets go.
    pressure = "some avg10=42.00 avg60=12.00 avg300=3.00 total=900000\nfull avg10=20.00 avg60=5.00 avg300=1.00 total=400000\n";
    clock->advance(60);
    drainMain();
    EXPECT_EQ(warnings, 1);
    ZEQ_WAIT_UNTIL(cache->memoryCachedImageForKey("thumb").isNull());
    // Two more checks read the same high figures. The warning belongs to the rise, so the count
    // stays at 1.
    clock->advance(120);
    drainMain();
    EXPECT_EQ(warnings, 1) << "no warning every minute while it stays high";

    // The shared cache outlives the test body, so it is reset for the tests that follow.
    manager.reset();
    ZEQImageCache::resetSharedCache();
}

// Downloads on a nearly full device, against a real content host.
class ZEQDeckManagerLowDiskDownloads : public ContentHost {
protected:
    ZEQTest::ScriptedReachability network;
};

TEST_F(ZEQDeckManagerLowDiskDownloads, NearlyFullDiskRefusesDownloadsUntilSpaceIsFreed)
{
    ScopedFreeDiskSpace space(kLowLimit * 4);
    startUp();
    writeDeckArchive("Animals-Preview.zip", 2);
    writeDeckArchive("Animals.zip", 4);
    writeCatalogueEntries({entryFor("Animals", "1.0")});
    ASSERT_TRUE(runUpdate().success);
    auto deck = manager->deckWithIdentifier(identifierFor("Animals"));
    ASSERT_TRUE(deck);
    ASSERT_EQ(deck->deckState(), ZEQDeckStateObtainable);

    // The device fills up: the next check announces it, and a download is refused at once.
    space.set(kLowLimit - 1);
    // Becoming active starts a check at once, which spares this test, running in real time, a wait
    // of a minute.
    postApplicationNotice(ZEQApplicationDidBecomeActiveNotification);
    ZEQ_WAIT_UNTIL(manager->isDiskSpaceLow());
    EXPECT_EQ(recorder->count(ZEQDeckManagerDiskSpaceLowDidChangeNotification), 1u);
    // Lets a running catalogue update finish, so that it cannot touch the deck or the request
    // counts checked below.
    ZEQ_WAIT_UNTIL(!manager->isUpdatingDownloadableResources());

    bool begun = false;
    DownloadOutcome refused;
    manager->downloadDeck(
        deck, [&] { begun = true; },
        [&](bool updated, std::optional<ZEQError> error) {
            refused = {true, updated, std::move(error)};
        });
    ZEQ_WAIT_UNTIL(refused.done);
    EXPECT_FALSE(refused.updated);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->domain, NSError::kZEQDeckErrorDomain);
    EXPECT_EQ(refused.error->code, ZEQDeckErrorCodeLowDiskSpace);
    EXPECT_FALSE(begun);
    EXPECT_EQ(deck->deckState(), ZEQDeckStateObtainable);
    // No request at all shows that the refusal comes before the network is used, not after a
    // wasted transfer.
    EXPECT_EQ(server().requestCount("/brovix/decks/Animals.zip"), 0);

    // No notice is posted and no minute passes before the next download, so the earlier low
    // reading must not be enough to refuse it.
    space.set(kLowLimit * 4);
    auto downloaded = runDownload(deck);
    EXPECT_TRUE(downloaded.updated);
    EXPECT_FALSE(downloaded.error);
    EXPECT_EQ(deck->deckState(), ZEQDeckStatePlayable);
    EXPECT_EQ(server().requestCount("/brovix/decks/Animals.zip"), 1);
}
