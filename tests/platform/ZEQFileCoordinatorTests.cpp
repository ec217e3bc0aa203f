/*
 * Exercises the claims that file coordinators grant on paths, mostly with one thread holding a
 * claim while another asks for a second one. Atomic flags fix the order of events between the
 * threads, and captured log text shows when a claim is waiting. Outcomes are gathered in atomics
 * or locked lists and compared after runConcurrently has joined the threads, so a test sees a
 * finished state. The remaining tests stay mostly on the calling thread and look at nesting, at
 * what the accessor receives, at release after an exception and at the notices sent to registered
 * presenters.
 */
#include "ZEQFileCoordinator.h"
#include "ZEQOperationQueue.h"
#include "ZEQQueue.h"
#include "ZEQTestSupport.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Runs the bodies on threads of their own and waits for them. A coordination fault shows as a
// hang, so after the time-out the program ends with a message instead of waiting for ctest.
void runConcurrently(const std::vector<std::function<void()>>& bodies, std::chrono::seconds timeout = 60s)
{
    std::vector<std::thread> threads;
    // Counts the bodies that have returned. A std::thread has no timed join, so polling this
    // counter is what makes the deadline possible; the joins below come only after the count is
    // full and return almost at once.
    std::atomic<int> finished{0};
    // The counter is captured by reference and the body by copy. The reference stays valid because
    // this function returns only after joining every thread.
    for (const auto& body : bodies)
        threads.emplace_back([&finished, body] {
            body();
            ++finished;
        });
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (finished.load() < static_cast<int>(bodies.size())) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "file coordination test hung: %d of %zu threads finished\n", finished.load(), bodies.size());
            // Leaves without running destructors. Returning normally would destroy threads that
            // are still joinable, which calls std::terminate and gives a less clear end than the
            // message and exit code 3.
            std::_Exit(3);
        }
        std::this_thread::sleep_for(1ms);
    }
    for (auto& thread : threads)
        thread.join();
}

// Waits on a test thread until another thread has got somewhere.
void spinUntil(const std::function<bool()>& condition)
{
    // There is no time-out here. If the condition stays false on a thread started by
    // runConcurrently, the deadline there ends the program.
    while (!condition())
        std::this_thread::sleep_for(1ms);
}

struct ClaimSpec {
    const char* path; // relative to the test's base folder
    bool write;
};

// Turns the write flag of a table row into the matching coordinator call, so that one test body
// can serve all combinations. The returned status tells whether the claim was granted.
ZEQStatus claim(ZEQFileCoordinator& coordinator, const std::string& path, bool write,
                const std::function<void(const std::string&)>& accessor)
{
    return write ? coordinator.coordinateWritingItemAtPath(path, 0, accessor) : coordinator.coordinateReadingItemAtPath(path, 0, accessor);
}

// Makes the coordinator log at once when a claim waits, so that a test can see that it waits.
class FastWaitReports {
public:
    // The interval is a static setting and so reaches coordinators on all threads. The setter
    // hands back the former value, which the destructor restores even when a failed assertion
    // leaves the test early.
    FastWaitReports()
        : m_previous(ZEQFileCoordinator::setWaitReportIntervalSeconds(0.01))
    {
    }
    ~FastWaitReports() { ZEQFileCoordinator::setWaitReportIntervalSeconds(m_previous); }

private:
    double m_previous;
};

// The order in which accessors on several threads ran.
class EventOrder {
public:
    void note(const std::string& event)
    {
        // Accessors that do not exclude each other may note events at the same moment, so the
        // vector needs its own lock and cannot lean on the claims under test.
        std::lock_guard lock(m_mutex);
        m_events.push_back(event);
    }
    std::vector<std::string> events()
    {
        // Returns a copy made under the lock, so the caller can compare it without holding
        // anything.
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_events;
};

// Stores the notices it receives and checks where each one arrives. With ownQueue it offers an
// operation queue of its own; without it the queue is null, and notices are then expected on the
// main thread.
class RecordingPresenter : public ZEQFilePresenter {
public:
    RecordingPresenter(std::string path, bool ownQueue)
        : m_path(std::move(path))
    {
        if (ownQueue)
            m_queue = std::make_unique<ZEQOperationQueue>("presenter", 1);
    }

    std::string presentedItemPath() const override { return m_path; }
    ZEQOperationQueue* presentedItemOperationQueue() override { return m_queue.get(); }

    void presentedItemDidChange() override { record("changed"); }
    void presentedSubitemDidChangeAtPath(const std::string& path) override { record("subitem " + path); }

    // Waits until every notice sent so far has run.
    void flush()
    {
        // Notices run asynchronously, so a test must call this before it reads them. Those of a
        // presenter without a queue sit in the main queue and are run by the drain here.
        if (m_queue)
            m_queue->waitUntilAllOperationsAreFinished(10);
        else
            ZEQQueue::drainMain();
    }

    std::vector<std::string> notices()
    {
        std::lock_guard lock(m_mutex);
        return m_notices;
    }
    bool ranOnItsQueue() const { return !m_wrongQueue.load(); }

private:
    void record(const std::string& notice)
    {
        // Runs on whichever thread delivers the notice, so the current queue shows where that was.
        // A mismatch sets a flag that nothing clears; one wrong delivery among many therefore
        // still fails the test at the end.
        bool right = m_queue ? ZEQOperationQueue::currentQueue() == m_queue.get() : ZEQQueue::isMainThread();
        if (!right)
            m_wrongQueue.store(true);
        std::lock_guard lock(m_mutex);
        m_notices.push_back(notice);
    }

    std::string m_path;
    std::unique_ptr<ZEQOperationQueue> m_queue;
    std::mutex m_mutex;
    std::vector<std::string> m_notices;
    std::atomic<bool> m_wrongQueue{false};
};

} // namespace

// One thread holds a claim while a second asks for another, and each row says whether both
// accessors may run together. Two claims exclude each other when at least one writes and one path
// equals or contains the other; two reads, or paths in separate branches, share.
TEST(ZEQFileCoordinator, ExclusionFollowsTheFolderHierarchy)
{
    struct Case {
        const char* name;
        ClaimSpec held;
        ClaimSpec asked;
        bool shares;
    };
    // Paths are compared by whole components after tidying. "x/../a/./b/" becomes "a/b", which
    // lies inside the written "a", so that read must wait. "ab" merely begins with the letter of
    // "a" and is its sibling, so both writes go ahead; a plain string prefix test would get this
    // row wrong.
    const Case cases[] = {
        {"reads of one item share", {"a", false}, {"a", false}, true},
        {"reads of a folder and its file share", {"a", false}, {"a/b", false}, true},
        {"write excludes read of the same item", {"a", true}, {"a", false}, false},
        {"read excludes write of the same item", {"a", false}, {"a", true}, false},
        {"write on a folder excludes a deep write inside", {"a", true}, {"a/b/c", true}, false},
        {"write on a folder excludes a read inside", {"a", true}, {"a/b", false}, false},
        {"write inside excludes a read of the folder", {"a/b", true}, {"a", false}, false},
        {"write inside excludes a read of the grandparent", {"a/b/c", true}, {"", false}, false},
        {"read of a folder excludes a write inside", {"a", false}, {"a/b", true}, false},
        {"siblings share", {"a/b", true}, {"a/c", true}, true},
        {"a name prefix is no folder", {"a", true}, {"ab", true}, true},
        {"dot segments are resolved", {"a", true}, {"x/../a/./b/", false}, false},
        {"a trailing separator names the same item", {"a/", true}, {"a", false}, false},
    };
    std::string base = ZEQTest::makeTemporaryFolder("exclusion");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> holding{false};
        std::atomic<bool> asking{false};
        std::atomic<bool> release{false};
        std::atomic<bool> askedRan{false};
        std::atomic<bool> ranWhileHeld{false};
        std::atomic<bool> askedStatusOk{false};
        runConcurrently({
            [&] {
                ZEQFileCoordinator coordinator;
                auto status = claim(coordinator, base + "/" + c.held.path, c.held.write, [&](const std::string&) {
                    holding = true;
                    // Sharing cases wait for the asked claim to run; exclusive ones give it a
                    // moment to break in before letting go, counted from when the other thread
                    // asks (it may not run at all for a while on a busy machine).
                    spinUntil([&] { return asking.load(); });
                    // A sharing row leaves the loop as soon as askedRan is set, and 20 s is just
                    // its upper bound. An exclusive row stays for the full 50 ms, because its
                    // asked claim should not run before this accessor returns.
                    auto until = std::chrono::steady_clock::now() + (c.shares ? 20s : 50ms);
                    while (!release && !(c.shares && askedRan) && std::chrono::steady_clock::now() < until)
                        std::this_thread::sleep_for(1ms);
                    // Cleared while the claim is still held. If this came after the claim call had
                    // returned, an accessor that rightly started after the release could still
                    // read true and be counted as an overlap.
                    holding = false;
                });
                EXPECT_TRUE(status.ok());
            },
            [&] {
                spinUntil([&] { return holding.load(); });
                asking = true;
                ZEQFileCoordinator coordinator;
                // An empty row path asks for the base folder itself, so the separator is left out
                // as well.
                std::string path = std::string(c.asked.path).empty() ? base : base + "/" + c.asked.path;
                auto status = claim(coordinator, path, c.asked.write, [&](const std::string&) {
                    if (holding)
                        ranWhileHeld = true;
                    askedRan = true;
                });
                askedStatusOk = status.ok();
            },
        });
        // Both statuses must be good in exclusive rows too: a conflict between threads makes the
        // later claim wait, it does not refuse it. Only the overlap flag differs between the rows.
        EXPECT_TRUE(askedStatusOk.load());
        EXPECT_TRUE(askedRan.load());
        EXPECT_EQ(ranWhileHeld.load(), c.shares);
    }
}

// With the working directory set to the base folder, "deck" and the absolute path of a file inside
// it belong to one hierarchy. The reader has to wait for the writer, which works only if the
// relative path is made absolute before the two are compared.
TEST(ZEQFileCoordinator, RelativePathsAreClaimedAsAbsoluteOnes)
{
    std::string base = ZEQTest::makeTemporaryFolder("relative");
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(base);
    std::atomic<bool> holding{false};
    std::atomic<bool> asking{false};
    std::atomic<bool> ranWhileHeld{false};
    runConcurrently({
        [&] {
            ZEQFileCoordinator coordinator;
            coordinator.coordinateWritingItemAtPath("deck", 0, [&](const std::string&) {
                holding = true;
                spinUntil([&] { return asking.load(); });
                // Gives the reader time to break in. Without the pause the write could end before
                // a wrongly granted read had started, and the test would pass for no reason.
                std::this_thread::sleep_for(50ms);
                holding = false;
            });
        },
        [&] {
            spinUntil([&] { return holding.load(); });
            asking = true;
            ZEQFileCoordinator coordinator;
            coordinator.coordinateReadingItemAtPath(base + "/deck/Info.plist", 0,
                                                    [&](const std::string&) { ranWhileHeld = holding.load(); });
        },
    });
    // The working directory belongs to the whole process, so it is put back only after both
    // threads have ended, and before later tests run.
    std::filesystem::current_path(previous);
    EXPECT_FALSE(ranWhileHeld.load());
}

// Both claims are made on one thread, so an inner claim that waited for the outer one would wait
// for itself; conflicts are therefore refused. An outer write covers everything at or below its
// path: holding "a" allows a write of "a/b/c", but holding "a/b" does not allow a read of "a",
// which reaches beyond it. A held read cannot be raised to a write on the same branch.
TEST(ZEQFileCoordinator, NestedClaimsOnOneThreadFollowTheNestingRules)
{
    struct Case {
        const char* name;
        ClaimSpec outer;
        ClaimSpec inner;
        bool granted;
    };
    const Case cases[] = {
        {"write then write of the same item", {"a", true}, {"a", true}, true},
        {"write on a folder then read inside", {"a", true}, {"a/b", false}, true},
        {"write on a folder then write inside", {"a", true}, {"a/b/c", true}, true},
        {"read then read of the same item", {"a", false}, {"a", false}, true},
        {"read of a folder then read inside", {"a", false}, {"a/b", false}, true},
        {"read then an unrelated write", {"a", false}, {"z", true}, true},
        {"read then write of the same item", {"a", false}, {"a", true}, false},
        {"read of a folder then write inside", {"a", false}, {"a/b", true}, false},
        {"write inside then read of the folder", {"a/b", true}, {"a", false}, false},
        {"write inside then write of the folder", {"a/b", true}, {"a", true}, false},
    };
    std::string base = ZEQTest::makeTemporaryFolder("nesting");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZEQTest::LogCapture log;
        bool innerRan = false;
        ZEQStatus innerStatus;
        ZEQFileCoordinator outer;
        auto outerStatus = claim(outer, base + "/" + c.outer.path, c.outer.write, [&](const std::string&) {
            // The inner claim uses a separate coordinator, so the nesting must be recognised by
            // the thread that holds the outer claim and not by a shared object.
            ZEQFileCoordinator inner;
            innerStatus = claim(inner, base + "/" + c.inner.path, c.inner.write, [&](const std::string&) { innerRan = true; });
        });
        EXPECT_TRUE(outerStatus.ok());
        EXPECT_EQ(innerStatus.ok(), c.granted);
        EXPECT_EQ(innerRan, c.granted);
        if (!c.granted) {
            EXPECT_EQ(innerStatus.error().domain, ZEQCocoaErrorDomain);
            EXPECT_TRUE(log.contains("ZEQFileCoordinator - Error:"));
        }
    }
}

// A thread that already reads must be able to read more even when a writer queues for its item:
// the writer waits for that thread, so the nested read must not wait for the writer.
TEST(ZEQFileCoordinator, NestedReadDoesNotQueueBehindAWaitingWriter)
{
    FastWaitReports reports;
    ZEQTest::LogCapture log;
    std::string base = ZEQTest::makeTemporaryFolder("nested-read");
    EventOrder order;
    auto note = [&order](const std::string& what) { order.note(what); };
    std::atomic<bool> reading{false};
    runConcurrently({
        [&] {
            ZEQFileCoordinator coordinator;
            coordinator.coordinateReadingItemAtPath(base + "/deck", 0, [&](const std::string&) {
                reading = true;
                // Goes on only when the log shows the writer waiting, which the short report
                // interval makes happen quickly. A fixed sleep could let the nested read run
                // before the writer had queued, and then nothing would be tested.
                spinUntil([&] { return log.contains("writing " + base + "/deck"); });
                ZEQFileCoordinator nested;
                auto status = nested.coordinateReadingItemAtPath(base + "/deck/Info.plist", 0,
                                                                 [&](const std::string&) { note("nested read"); });
                EXPECT_TRUE(status.ok());
            });
        },
        [&] {
            // The writer must come second. If it were granted first it would never log that it
            // waits, and the reader above would spin until the time-out.
            spinUntil([&] { return reading.load(); });
            ZEQFileCoordinator coordinator;
            coordinator.coordinateWritingItemAtPath(base + "/deck", 0, [&](const std::string&) { note("write"); });
        },
    });
    // The nested read is noted while the outer read still holds the folder, so the write can only
    // come after it.
    EXPECT_EQ(order.events(), (std::vector<std::string>{"nested read", "write"}));
}

// Claims that exclude each other are served in the order asked, so readers cannot starve a writer;
// the waiting claims say so in the log.
TEST(ZEQFileCoordinator, WaitingWriterGoesBeforeALaterReaderAndLogsThatItWaits)
{
    FastWaitReports reports;
    ZEQTest::LogCapture log;
    std::string base = ZEQTest::makeTemporaryFolder("fifo");
    EventOrder order;
    auto note = [&order](const std::string& what) { order.note(what); };
    std::atomic<bool> firstReading{false};
    runConcurrently({
        [&] {
            ZEQFileCoordinator coordinator;
            coordinator.coordinateReadingItemAtPath(base + "/deck", 0, [&](const std::string&) {
                firstReading = true;
                // Together with the two waits below, this fixes the order of arrival: the read
                // holds the folder, the write queues, then the later read queues. The later read
                // could share with the first one, so only the waiting writer keeps it back. Were
                // it granted early, its waiting line would not appear and this loop would spin
                // until the time-out.
                spinUntil([&] { return log.contains("reading " + base + "/deck/Cards"); });
                note("first read");
            });
        },
        [&] {
            spinUntil([&] { return firstReading.load(); });
            ZEQFileCoordinator coordinator;
            coordinator.coordinateWritingItemAtPath(base + "/deck", 0, [&](const std::string&) { note("write"); });
        },
        [&] {
            spinUntil([&] { return log.contains("writing " + base + "/deck"); });
            ZEQFileCoordinator coordinator;
            coordinator.coordinateReadingItemAtPath(base + "/deck/Cards", 0, [&](const std::string&) { note("later read"); });
        },
    });
    EXPECT_EQ(order.events(), (std::vector<std::string>{"first read", "write", "later read"}));
    EXPECT_TRUE(log.contains("ZEQFileCoordinator: still waiting after"));
}

// Two threads that each hold one item and then ask for the other's would wait for ever; one of
// them is refused instead, and the other goes on once the refused one lets go.
TEST(ZEQFileCoordinator, CrossedNestedClaimsRefuseOneThreadInsteadOfDeadlocking)
{
    ZEQTest::LogCapture log;
    std::string base = ZEQTest::makeTemporaryFolder("crossed");
    std::atomic<int> holdingFirst{0};
    std::atomic<int> refused{0};
    std::atomic<int> granted{0};
    // Builds the function for one thread. The two paths are captured by copy because the arguments
    // are temporaries that are gone before the thread starts; the counters live in the test body
    // and can be captured by reference.
    auto body = [&](const std::string& mine, const std::string& theirs) {
        return [&, mine, theirs] {
            ZEQFileCoordinator coordinator;
            coordinator.coordinateWritingItemAtPath(mine, 0, [&](const std::string&) {
                ++holdingFirst;
                // Each thread waits here until both hold their first item. A and B are separate
                // branches, so both writes are granted, and the count reaches 2 and stays there.
                // Without this meeting point one thread could finish both claims before the other
                // began, and no cycle would arise.
                spinUntil([&] { return holdingFirst.load() == 2; });
                ZEQFileCoordinator nested;
                auto status = nested.coordinateWritingItemAtPath(theirs, 0, [&](const std::string&) { ++granted; });
                if (!status.ok())
                    ++refused;
            });
        };
    };
    runConcurrently({body(base + "/A", base + "/B"), body(base + "/B", base + "/A")});
    // The refused thread leaves its outer accessor and so frees its item, which lets the other
    // thread's nested claim through. Two refusals would mean that both gave up needlessly.
    EXPECT_EQ(refused.load(), 1);
    EXPECT_EQ(granted.load(), 1);
    EXPECT_TRUE(log.contains("would wait for a thread that waits for this one"));
}

// Two-item claims are all or nothing: threads claiming (A, B) and (B, A) in every form never
// deadlock, and no two accessors that write one item ever overlap (ThreadSanitizer checks the
// unguarded counter as well).
TEST(ZEQFileCoordinator, TwoItemClaimsInOppositeOrdersNeverDeadlockUnderStress)
{
    std::string base = ZEQTest::makeTemporaryFolder("two-items");
    const std::string a = base + "/A";
    const std::string b = base + "/B";
    // A plain int on purpose: the claims alone must keep the increments apart. With 8 threads of
    // 300 rounds it has to end at 2400, and lost updates would leave it lower.
    int unguardedCounter = 0;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> failures{0};
    constexpr int kThreads = 8;
    constexpr int kRounds = 300;
    auto exclusiveWork = [&](const std::string&, const std::string&) {
        // fetch_add returns the value before the addition, so anything but 0 means that another
        // accessor is inside at this moment.
        if (inside.fetch_add(1) != 0)
            ++overlaps;
        ++unguardedCounter;
        inside.fetch_sub(1);
    };
    std::vector<std::function<void()>> bodies;
    for (int t = 0; t < kThreads; ++t)
        bodies.push_back([&, t] {
            ZEQFileCoordinator coordinator;
            for (int round = 0; round < kRounds; ++round) {
                // Neighbouring threads start in opposite orders and each thread swaps every round:
                // in round 0 thread 0 claims A then B while thread 1 claims B then A.
                bool forward = (t + round) % 2 == 0;
                const std::string& first = forward ? a : b;
                const std::string& second = forward ? b : a;
                // Rounds 2, 5, 8 and so on read an item inside the first folder and write the
                // second; the others write both. Any two of these claims still conflict: reading
                // "A/x" with writing B clashes with reading "B/x" with writing A, since each write
                // covers the folder the other reads in. That is why one counter can serve all
                // forms.
                ZEQStatus status = (round % 3 == 2) ? coordinator.coordinateReadingItemAtPath(first + "/x", 0, second, 0, exclusiveWork)
                                                    : coordinator.coordinateWritingItemAtPath(first, 0, second, 0, exclusiveWork);
                if (!status.ok())
                    ++failures;
            }
        });
    runConcurrently(bodies);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(unguardedCounter, kThreads * kRounds);
}

TEST(ZEQFileCoordinator, ClaimIsReleasedWhenTheAccessorThrows)
{
    std::string base = ZEQTest::makeTemporaryFolder("throws");
    ZEQFileCoordinator coordinator;
    // The thrown int has to reach the caller unchanged, and the claim has to be given up on the
    // way out.
    EXPECT_THROW(coordinator.coordinateWritingItemAtPath(base, 0, [](const std::string&) { throw 42; }), int);
    bool ran = false;
    // The second claim is made on another thread because nesting rules would grant a repeated
    // write on this one even if the first claim had leaked. A leaked claim makes this thread wait
    // until the time-out ends the program.
    runConcurrently({[&] {
        ZEQFileCoordinator other;
        EXPECT_TRUE(other.coordinateWritingItemAtPath(base, 0, [&](const std::string&) { ran = true; }).ok());
    }});
    EXPECT_TRUE(ran);
}

TEST(ZEQFileCoordinator, EmptyPathIsAnErrorAndTheAccessorDoesNotRun)
{
    ZEQTest::LogCapture log;
    ZEQFileCoordinator coordinator;
    bool ran = false;
    auto status = coordinator.coordinateReadingItemAtPath("", 0, [&](const std::string&) { ran = true; });
    EXPECT_FALSE(status.ok());
    EXPECT_FALSE(ran);
    // One empty path refuses the whole two-item claim, although the other path is usable, and the
    // accessor does not run with half of it.
    auto two = coordinator.coordinateWritingItemAtPath("/tmp/x", 0, "", 0, [&](const std::string&, const std::string&) { ran = true; });
    EXPECT_FALSE(two.ok());
    EXPECT_FALSE(ran);
}

// Paths are tidied for comparing claims only. The accessor gets the strings as the caller wrote
// them, here with the trailing separator of the first one kept.
TEST(ZEQFileCoordinator, AccessorReceivesThePathsAsGiven)
{
    std::string base = ZEQTest::makeTemporaryFolder("given");
    ZEQFileCoordinator coordinator;
    std::string seenFirst, seenSecond;
    coordinator.coordinateReadingItemAtPath(base + "/r/", 0, base + "/w", 0, [&](const std::string& r, const std::string& w) {
        seenFirst = r;
        seenSecond = w;
    });
    EXPECT_EQ(seenFirst, base + "/r/");
    EXPECT_EQ(seenSecond, base + "/w");
}

TEST(ZEQFileCoordinator, WritesNotifyOtherPresentersOfContainingItemsOnTheirQueues)
{
    std::string base = ZEQTest::makeTemporaryFolder("presenters");
    // Five positions around the written items: the folder with a queue, the same folder spelled
    // with a trailing separator and served by the main queue, a folder further down, an unrelated
    // one, and one that is removed again before any write.
    auto onQueue = std::make_shared<RecordingPresenter>(base + "/deck", true);
    auto onMain = std::make_shared<RecordingPresenter>(base + "/deck/", false);
    auto inside = std::make_shared<RecordingPresenter>(base + "/deck/Contents", true);
    auto elsewhere = std::make_shared<RecordingPresenter>(base + "/other", true);
    auto removed = std::make_shared<RecordingPresenter>(base + "/deck", true);
    const std::vector<std::shared_ptr<RecordingPresenter>> all{onQueue, onMain, inside, elsewhere, removed};
    for (const auto& presenter : all)
        ZEQFileCoordinator::addFilePresenter(presenter);
    ZEQFileCoordinator::addFilePresenter(onQueue); // a second registration changes nothing
    ZEQFileCoordinator::removeFilePresenter(removed.get());

    ZEQFileCoordinator plain;
    plain.coordinateWritingItemAtPath(base + "/deck/Info.plist", 0, [](const std::string&) {});
    plain.coordinateReadingItemAtPath(base + "/deck/Info.plist", 0, [](const std::string&) {});
    // A coordinator made for a presenter leaves that presenter out of its notices, so the write of
    // the folder below reaches onMain but not onQueue.
    ZEQFileCoordinator asOnQueue(onQueue);
    asOnQueue.coordinateWritingItemAtPath(base + "/deck", 0, [](const std::string&) {});
    for (const auto& presenter : all)
        presenter->flush();

    const std::string subitem = "subitem " + base + "/deck/Info.plist";
    // The write of Info.plist tells both presenters of the folder about a subitem, and the read
    // tells nobody. A doubled registration would show here as a second entry. The write of the
    // folder itself adds "changed" for onMain alone, and the presenter inside that folder hears
    // nothing of it.
    EXPECT_EQ(onQueue->notices(), (std::vector<std::string>{subitem}));
    EXPECT_EQ(onMain->notices(), (std::vector<std::string>{subitem, "changed"}));
    EXPECT_TRUE(inside->notices().empty());
    EXPECT_TRUE(elsewhere->notices().empty());
    EXPECT_TRUE(removed->notices().empty());
    for (const auto& presenter : all)
        EXPECT_TRUE(presenter->ranOnItsQueue());
    // Registration is static and outlasts this test body, so the entries are taken out again.
    for (const auto& presenter : all)
        ZEQFileCoordinator::removeFilePresenter(presenter.get());
}

TEST(ZEQFileCoordinator, PresentersAreHeldWeakly)
{
    std::string base = ZEQTest::makeTemporaryFolder("weak");
    std::weak_ptr<RecordingPresenter> weak;
    {
        auto presenter = std::make_shared<RecordingPresenter>(base, false);
        weak = presenter;
        ZEQFileCoordinator::addFilePresenter(presenter);
    }
    // Expires as soon as the block ends, which shows that the registry keeps no owning pointer.
    EXPECT_TRUE(weak.expired());
    ZEQFileCoordinator coordinator;
    EXPECT_TRUE(coordinator.coordinateWritingItemAtPath(base + "/file", 0, [](const std::string&) {}).ok());
    // The presenter had no queue of its own, so a notice wrongly sent to it would be waiting in
    // the main queue and would run here.
    ZEQQueue::drainMain();
}
