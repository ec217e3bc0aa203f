/*
 * Runs the eight forms of coordinated reading and writing through one table, so that each gets the
 * same checks: the accessor receives the right paths, presenters of a written path are told, and a
 * failed claim answers false without running the accessor. Counting presenters registered on the
 * two paths record the notices. A last test lets two threads compete for a folder and a file
 * inside it, to show that claims on nested paths exclude each other.
 */
#include "NSFileCoordinator+NSQCoordinateItem.h"

#include "ZEQQueue.h"
#include "ZEQTestSupport.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// Counts changes of the item itself and of anything below it in one number, since the tests ask
// only how many notices came. The counter is atomic, so it may be raised on one thread and read on
// another.
class CountingPresenter : public ZEQFilePresenter {
public:
    explicit CountingPresenter(std::string path)
        : m_path(std::move(path))
    {
    }
    std::string presentedItemPath() const override { return m_path; }
    void presentedItemDidChange() override { ++notices; }
    void presentedSubitemDidChangeAtPath(const std::string&) override { ++notices; }
    std::atomic<int> notices{0};

private:
    std::string m_path;
};

using Form = std::function<bool(const std::string& first, const std::string& second, std::shared_ptr<ZEQFilePresenter> presenter,
                                std::optional<ZEQError>* error, std::vector<std::string>& seen)>;

// The flags tell the test what to expect from a form: which of the two paths it writes, and
// whether it hands the presenter on to the coordinator.
struct FormCase {
    const char* name;
    Form call;
    bool writesFirst;
    bool writesSecond;
    bool takesPresenter;
};

// Wraps each overload in the common signature; arguments a form has no use for stay unnamed.
std::vector<FormCase> allForms()
{
    using namespace NSFileCoordinator;
    // The accessors made by these two helpers hold the list by reference, so it must outlive the
    // coordinated call.
    auto one = [](std::vector<std::string>& seen) { return [&seen](const std::string& p) { seen.push_back(p); }; };
    auto two = [](std::vector<std::string>& seen) {
        return [&seen](const std::string& a, const std::string& b) {
            seen.push_back(a);
            seen.push_back(b);
        };
    };
    return {
        {"read", [=](auto& a, auto&, auto, auto* e, auto& s) { return coordinateReadingItemAtURL(a, 0, e, one(s)); }, false, false, false},
        {"read with presenter", [=](auto& a, auto&, auto p, auto* e, auto& s) { return coordinateReadingItemAtURL(a, 0, p, e, one(s)); },
         false, false, true},
        {"read and write", [=](auto& a, auto& b, auto, auto* e, auto& s) { return coordinateReadingItemAtURL(a, 0, b, 0, e, two(s)); },
         false, true, false},
        {"read and write with presenter",
         [=](auto& a, auto& b, auto p, auto* e, auto& s) { return coordinateReadingItemAtURL(a, 0, b, 0, p, e, two(s)); }, false, true,
         true},
        {"write", [=](auto& a, auto&, auto, auto* e, auto& s) { return coordinateWritingItemAtURL(a, 0, e, one(s)); }, true, false, false},
        {"write with presenter", [=](auto& a, auto&, auto p, auto* e, auto& s) { return coordinateWritingItemAtURL(a, 0, p, e, one(s)); },
         true, false, true},
        {"two writes", [=](auto& a, auto& b, auto, auto* e, auto& s) { return coordinateWritingItemAtURL(a, 0, b, 0, e, two(s)); }, true,
         true, false},
        {"two writes with presenter",
         [=](auto& a, auto& b, auto p, auto* e, auto& s) { return coordinateWritingItemAtURL(a, 0, b, 0, p, e, two(s)); }, true, true,
         true},
    };
}

} // namespace

TEST(NSFileCoordinatorCoordinateItem, EveryFormRunsTheAccessorAndNotifiesOtherPresentersOfWrites)
{
    std::string base = ZEQTest::makeTemporaryFolder("coordinate-item");
    for (const auto& form : allForms()) {
        SCOPED_TRACE(form.name);
        // The first two watch the same path, but only this one is handed to the form, so a
        // difference between their counts comes from being the caller's own presenter.
        auto own = std::make_shared<CountingPresenter>(base + "/first");
        auto watchingFirst = std::make_shared<CountingPresenter>(base + "/first");
        auto watchingSecond = std::make_shared<CountingPresenter>(base + "/second");
        for (const auto& presenter : {own, watchingFirst, watchingSecond})
            ZEQFileCoordinator::addFilePresenter(presenter);

        std::vector<std::string> seen;
        std::optional<ZEQError> error;
        EXPECT_TRUE(form.call(base + "/first", base + "/second", own, &error, seen));
        EXPECT_FALSE(error.has_value());
        // Lets work waiting on the main queue run before the counters are read, so that a notice
        // delivered there is not missed.
        ZEQQueue::drainMain();

        // In this table the forms with two paths are exactly those that write the second one, so
        // that flag also tells whether a second path is expected. A form reading two paths would
        // need a flag of its own.
        std::vector<std::string> expected{base + "/first"};
        if (form.writesSecond)
            expected.push_back(base + "/second");
        EXPECT_EQ(seen, expected);
        // For "read and write" the first watcher stays at 0 and the second reaches 1; for "two
        // writes" both reach 1.
        EXPECT_EQ(watchingFirst->notices.load(), form.writesFirst ? 1 : 0);
        EXPECT_EQ(watchingSecond->notices.load(), form.writesSecond ? 1 : 0);
        // A coordinator made for a presenter does not notify it.
        EXPECT_EQ(own->notices.load(), form.writesFirst && !form.takesPresenter ? 1 : 0);

        // The checks after the call are EXPECTs, which carry on after a mismatch, so this removal
        // is still reached and no presenter stays registered for the next form.
        for (const auto& presenter : {own, watchingFirst, watchingSecond})
            ZEQFileCoordinator::removeFilePresenter(presenter.get());
    }
}

TEST(NSFileCoordinatorCoordinateItem, FailedClaimAnswersNoWithOrWithoutAnErrorOut)
{
    ZEQTest::LogCapture log;
    for (const auto& form : allForms()) {
        SCOPED_TRACE(form.name);
        std::vector<std::string> seen;
        std::optional<ZEQError> error;
        // An empty path is what makes the claim fail here, for one path and for two alike.
        EXPECT_FALSE(form.call("", "", nullptr, &error, seen));
        EXPECT_TRUE(error.has_value());
        // The same failure with nowhere to put the error: the return value alone must report it.
        EXPECT_FALSE(form.call("", "", nullptr, nullptr, seen));
        // The list is shared by both calls, so this shows that neither of them ran its accessor.
        EXPECT_TRUE(seen.empty());
    }
}

// The deck library's pattern: a read of a deck folder while another thread replaces a file in
// it. The two never overlap.
TEST(NSFileCoordinatorCoordinateItem, ReadOfAFolderWaitsForAWriteInsideIt)
{
    std::string base = ZEQTest::makeTemporaryFolder("deck-folder");
    std::atomic<bool> writing{false};
    std::atomic<bool> overlapped{false};
    std::atomic<int> done{0};
    std::thread writer([&] {
        for (int i = 0; i < 200; ++i)
            NSFileCoordinator::coordinateWritingItemAtURL(base + "/Contents/Deck.plist", 0, nullptr, [&](const std::string&) {
                // The flag is up only while the write accessor runs, so a reader that sees it
                // raised has entered during a write.
                writing = true;
                // Giving up the processor while the flag is up gives the reader a better chance to
                // run into the write if the claims did not exclude it.
                std::this_thread::yield();
                writing = false;
            });
        ++done;
    });
    std::thread reader([&] {
        // The read claims the folder and the write a file two levels below it, so the paths differ
        // and only their nesting can make one wait for the other.
        for (int i = 0; i < 200; ++i)
            NSFileCoordinator::coordinateReadingItemAtURL(base, 0, nullptr, [&](const std::string&) {
                if (writing)
                    overlapped = true;
            });
        ++done;
    });
    writer.join();
    reader.join();
    // Each thread adds one after its 200 rounds, so 2 means that both loops ran to their end.
    EXPECT_EQ(done.load(), 2);
    EXPECT_FALSE(overlapped.load());
}
