/*
 * Posts notifications from the main thread and from other threads and checks where, when and
 * whether observers receive them. Callback observers get theirs on the main queue, so a post from
 * another thread waits until the test runs that queue; method observers are called directly by the
 * posting thread. An observer stays registered while its token is held and, if it has an owner,
 * while that owner lives. The tests share the default center, so each uses notification names of
 * its own.
 */
#include "ZEQNotificationCenter.h"
#include "ZEQTestSupport.h"

#include <thread>

namespace {

struct Listener : std::enable_shared_from_this<Listener> {
    std::vector<std::string> received;
    void noticed(const ZEQNotification& note) { received.push_back(note.name); }
};

} // namespace

TEST(ZEQNotificationCenter, CallbackObserversRunOnTheMainQueueInPostingOrder)
{
    auto& center = ZEQNotificationCenter::defaultCenter();
    auto owner = std::make_shared<int>(0);
    std::vector<int> values;
    // `values` needs no lock, since the callback and the test both use it on the main thread. The
    // token has to be kept, because dropping it ends the registration.
    auto token = center.addObserverForName("TestOrder", nullptr, owner, [&](const ZEQNotification& note) {
        EXPECT_TRUE(ZEQQueue::isMainThread());
        values.push_back(*note.value<int>("value"));
    });
    std::thread poster([&] {
        for (int i = 0; i < 50; ++i)
            center.postNotificationName("TestOrder", nullptr, {{"value", i}});
    });
    poster.join();
    ZEQ_WAIT_UNTIL(values.size() == 50);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(values[static_cast<std::size_t>(i)], i);
}

TEST(ZEQNotificationCenter, FiltersBySenderAndSkipsObserversWhoseOwnerIsGone)
{
    auto& center = ZEQNotificationCenter::defaultCenter();
    auto sender = std::make_shared<int>(1);
    auto other = std::make_shared<int>(2);
    int fromSender = 0, any = 0, orphan = 0;
    auto owner = std::make_shared<int>(0);
    auto orphanOwner = std::make_shared<int>(0);
    auto t1 = center.addObserverForName("TestFilter", sender.get(), owner, [&](const ZEQNotification&) { ++fromSender; });
    auto t2 = center.addObserverForName("TestFilter", nullptr, owner, [&](const ZEQNotification&) { ++any; });
    auto t3 = center.addObserverForName("TestFilter", nullptr, orphanOwner, [&](const ZEQNotification&) { ++orphan; });
    // The token `t3` is still held here, so the missing delivery can be due to the lost owner
    // alone.
    orphanOwner.reset();
    center.postNotificationName("TestFilter", sender);
    center.postNotificationName("TestFilter", other);
    // A post made on the main thread is delivered before the call returns, so the counts are
    // checked without running the queue. The null sender matches both posts, the given sender one.
    EXPECT_EQ(fromSender, 1);
    EXPECT_EQ(any, 2);
    EXPECT_EQ(orphan, 0);
}

TEST(ZEQNotificationCenter, RemovedTokensStopDeliveriesAlreadyOnTheirWay)
{
    auto& center = ZEQNotificationCenter::defaultCenter();
    int received = 0;
    auto token = center.addObserverForName("TestRemove", nullptr, [&](const ZEQNotification&) { ++received; });
    std::thread poster([&] { center.postNotificationName("TestRemove"); });
    poster.join();
    // The delivery is still queued at this point, because nothing has run the main queue since the
    // post. Removing the token must therefore stop it as well as later ones.
    token->remove();
    // The condition never holds, so the main queue runs for the full 0.02 seconds and a leftover
    // delivery would show.
    ZEQQueue::runMainUntil([] { return false; }, 0.02);
    EXPECT_EQ(received, 0);
    auto dropped = center.addObserverForName("TestRemove", nullptr, [&](const ZEQNotification&) { ++received; });
    dropped.reset();
    center.postNotificationName("TestRemove");
    EXPECT_EQ(received, 0);
}

TEST(ZEQNotificationCenter, MethodObserversAreCalledOnThePostingThread)
{
    auto& center = ZEQNotificationCenter::defaultCenter();
    auto listener = std::make_shared<Listener>();
    auto token = center.addObserver(listener, &Listener::noticed, "TestMethod", nullptr);
    std::thread poster([&] { center.postNotificationName("TestMethod"); });
    poster.join();
    // The main queue has not run since the post, so the name can only be here if the posting
    // thread made the call. The join makes the unlocked vector readable.
    EXPECT_EQ(listener->received, std::vector<std::string>{"TestMethod"});
}
