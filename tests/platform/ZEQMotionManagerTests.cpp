/*
 * Checks the path of motion samples from a source through the manager to a handler on an operation
 * queue. The source is either a trace read from text, whose samples fall due on the virtual clock,
 * or a virtual device that sends when its position is changed. A test first makes samples due,
 * then waits for the queue to finish, and only then looks at what the handler collected. The
 * virtual device also ties its position to its readers, which is tested in sequence and with two
 * threads.
 */
#include "ZEQMotionManager.h"

#include "ZEQMotionTracePlayer.h"
#include "ZEQOperationQueue.h"
#include "ZEQQtMotionSource.h"
#include "ZEQTestSupport.h"
#include "ZEQVirtualMotionDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A trace that does not parse is recorded as a failure and yields null, so the calling test
// carries on unless it asserts the result itself.
std::shared_ptr<ZEQMotionTracePlayer> trace(const std::string& text)
{
    auto player = ZEQMotionTracePlayer::playerWithText(text);
    EXPECT_TRUE(player.ok()) << (player.ok() ? "" : player.error().description());
    return player.ok() ? player.value() : nullptr;
}

// Collects what a handler received, from whatever thread.
template <typename Sample>
struct Received {
    // Guards both vectors, as handlers run on the queue's thread while the test counts on its own.
    // The tests index the vectors without the lock only after the queue has finished.
    std::mutex mutex;
    std::vector<Sample> samples;
    std::vector<std::string> queueNames;

    // The returned function points at this object, which therefore has to stay alive as long as
    // samples can still arrive.
    std::function<void(const Sample&)> handler()
    {
        return [this](const Sample& sample) {
            std::lock_guard lock(mutex);
            samples.push_back(sample);
            auto* queue = ZEQOperationQueue::currentQueue();
            // Each sample gets an entry, empty when no operation queue is current, so both vectors
            // share their indexes.
            queueNames.push_back(queue ? queue->name() : "");
        };
    }
    std::size_t count()
    {
        std::lock_guard lock(mutex);
        return samples.size();
    }
};

} // namespace

TEST(ZEQMotionTracePlayer, ReadsSensorsAndSamples)
{
    // Samples keep the order of the text, not of their times: 0.5 comes out before 0.25. The
    // attitude sample is kept in the list although the sensors line leaves out the gyroscope.
    auto player = trace("# a device without gyroscope\n"
                        "sensors accelerometer\n"
                        "\n"
                        "0.5 attitude -1.5707963267948966 0 0   # ignored by a device without gyroscope\n"
                        "0.25 acceleration 0.1 -0.2 0.95\n");
    ASSERT_TRUE(player);
    EXPECT_FALSE(player->hasGyroscope());
    EXPECT_TRUE(player->hasAccelerometer());
    ASSERT_EQ(player->samples().size(), 2u);
    EXPECT_TRUE(player->samples()[0].isAttitude);
    // Compared bit for bit, which works because 17 significant digits are enough to restore a
    // double.
    EXPECT_EQ(player->samples()[0].values[0], -1.5707963267948966) << "values are read back exactly";
    EXPECT_DOUBLE_EQ(player->samples()[1].seconds, 0.25);
    EXPECT_DOUBLE_EQ(player->samples()[1].values[2], 0.95);

    // Without a sensors line the device has both sensors.
    auto both = trace("0 attitude 0 0 0\n");
    ASSERT_TRUE(both);
    EXPECT_TRUE(both->hasGyroscope());
    EXPECT_TRUE(both->hasAccelerometer());
}

TEST(ZEQMotionTracePlayer, RefusesMalformedTraces)
{
    struct Case {
        const char* name;
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        {"unknown-sensor", "sensors compass\n", "line 1"},      {"unknown-kind", "0.1 rotation 1 2 3\n", "line 1"},
        {"missing-value", "\n0.1 attitude 1 2\n", "line 2"},    {"extra-value", "0.1 acceleration 1 2 3 4\n", "line 1"},
        {"negative-time", "-0.1 attitude 1 2 3\n", "line 1"},   {"time-not-a-number", "soon attitude 1 2 3\n", "line 1"},
        {"infinite-value", "0.1 attitude inf 0 0\n", "line 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto player = ZEQMotionTracePlayer::playerWithText(c.text);
        ASSERT_FALSE(player.ok());
        EXPECT_NE(player.error().localizedDescription.find(c.line), std::string::npos) << player.error().localizedDescription;
    }
    // A file that does not exist is an error and not an empty trace.
    auto missing = ZEQMotionTracePlayer::playerWithContentsOfFile(ZEQTest::makeTemporaryFolder() + "/none.trace");
    EXPECT_FALSE(missing.ok());
}

TEST(ZEQMotionManager, DeliversEachStreamOnItsQueueByTheClock)
{
    ZEQScopedVirtualClock clock;
    ZEQMotionManager manager(trace("0.1 attitude 0.5 0.1 0.2\n"
                                   "0.1 acceleration 0 0 -1\n"
                                   "0.2 attitude 0.6 0.1 0.2\n"));
    EXPECT_TRUE(manager.isDeviceMotionAvailable());
    EXPECT_FALSE(manager.deviceMotion());
    ZEQOperationQueue queue("ZEMotionQueue", 1);
    Received<ZEQDeviceMotion> motions;
    manager.startDeviceMotionUpdatesToQueue(queue, motions.handler());
    EXPECT_TRUE(manager.isDeviceMotionActive());
    EXPECT_FALSE(manager.isAccelerometerActive());

    // 0.15 s lies between the two attitude samples, so exactly one is due. The acceleration of 0.1
    // s is due as well, but nobody has started that stream.
    clock->advance(0.15);
    // Advancing the clock only hands samples to the queue; the handler may still be running until
    // this wait returns.
    ASSERT_TRUE(queue.waitUntilAllOperationsAreFinished(10));
    ASSERT_EQ(motions.count(), 1u);
    EXPECT_DOUBLE_EQ(motions.samples[0].attitude.roll, 0.5);
    EXPECT_DOUBLE_EQ(motions.samples[0].timestamp, 0.1);
    EXPECT_EQ(motions.queueNames[0], "ZEMotionQueue");
    ASSERT_TRUE(manager.deviceMotion());
    EXPECT_DOUBLE_EQ(manager.deviceMotion()->attitude.roll, 0.5);
    EXPECT_FALSE(manager.accelerometerData()) << "the accelerometer was not started";

    // Goes well past the end of the trace. The total of two shows that the trace does not start
    // over.
    clock->advance(1);
    ASSERT_TRUE(queue.waitUntilAllOperationsAreFinished(10));
    EXPECT_EQ(motions.count(), 2u);
}

TEST(ZEQMotionManager, NoSampleReachesTheHandlerAfterStop)
{
    ZEQScopedVirtualClock clock;
    // Two samples share the time 0.1 and the third is due only at 0.3, which gives the test both
    // samples already queued and one still to come at the stop.
    auto source = trace("0.1 acceleration 0 0 0.95\n0.1 acceleration 0 0 0.96\n0.3 acceleration 0 0 0.97\n");
    ZEQMotionManager manager(source);
    ZEQOperationQueue queue("ZEMotionQueue", 1);
    Received<ZEQAccelerometerData> received;
    manager.startAccelerometerUpdatesToQueue(queue, received.handler());

    // Both samples of 0.1 s are waiting in the suspended queue when the updates stop.
    queue.setSuspended(true);
    clock->advance(0.2);
    manager.stopAccelerometerUpdates();
    EXPECT_FALSE(manager.isAccelerometerActive());
    // Resuming gives the queued deliveries their chance to run, and the next second passes 0.3.
    // Neither may reach the handler, so stopping has to cover work that was handed over earlier.
    queue.setSuspended(false);
    clock->advance(1);
    ASSERT_TRUE(queue.waitUntilAllOperationsAreFinished(10));
    EXPECT_EQ(received.count(), 0u);
}

TEST(ZEQMotionManager, AStreamTheDeviceLacksDoesNotStart)
{
    // Starting a stream without its sensor is quietly ignored: the start calls return normally and
    // the streams stay inactive.
    ZEQMotionManager manager(trace("sensors none\n"));
    ZEQOperationQueue queue("ZEMotionQueue", 1);
    Received<ZEQDeviceMotion> motions;
    Received<ZEQAccelerometerData> accelerations;
    manager.startDeviceMotionUpdatesToQueue(queue, motions.handler());
    manager.startAccelerometerUpdatesToQueue(queue, accelerations.handler());
    EXPECT_FALSE(manager.isGyroAvailable());
    EXPECT_FALSE(manager.isAccelerometerAvailable());
    EXPECT_FALSE(manager.isDeviceMotionActive());
    EXPECT_FALSE(manager.isAccelerometerActive());
}

TEST(ZEQVirtualMotionDevice, EachPositionReadsAsItsOwnOnBothSensors)
{
    struct Case {
        ZEQVirtualPosition position;
        // Neighbouring bands touch: Forehead and Resting meet at a roll of -70 and a z of -0.4,
        // FaceUp and Resting at -10 and -0.9. The strict comparisons below keep a value on such an
        // edge from passing for either.
        double minRollDegrees, maxRollDegrees;
        double minZ, maxZ;
    };
    // The bands the game tells the positions apart by.
    const Case cases[] = {
        {ZEQVirtualPosition::Forehead, -110, -70, -0.4, 0.1},
        {ZEQVirtualPosition::FaceUp, -10, 30, -0.99, -0.9},
        {ZEQVirtualPosition::FaceDown, 155, 180, 0.9, 0.99},
        {ZEQVirtualPosition::Resting, -70, -10, -0.9, -0.4},
    };
    for (const auto& c : cases) {
        auto attitude = ZEQVirtualMotionDevice::attitudeForPosition(c.position);
        // Attitudes are in radians and the bands in degrees; a roll of -pi/2 becomes -90, in the
        // middle of the Forehead band.
        double roll = attitude.roll * 180 / M_PI;
        EXPECT_GT(roll, c.minRollDegrees);
        EXPECT_LT(roll, c.maxRollDegrees);
        EXPECT_NE(attitude.pitch, 0) << "a real attitude is never exactly level";
        double z = ZEQVirtualMotionDevice::accelerationForPosition(c.position).z;
        EXPECT_GT(z, c.minZ);
        EXPECT_LT(z, c.maxZ);
    }
}

TEST(ZEQVirtualMotionDevice, SendsAtStartAndOnEveryMove)
{
    auto device = std::make_shared<ZEQVirtualMotionDevice>();
    EXPECT_EQ(device->virtualPosition(), ZEQVirtualPosition::Resting);
    ZEQMotionManager manager(device);
    ZEQOperationQueue queue("ZEMotionQueue", 1);
    Received<ZEQAccelerometerData> received;
    // Starting sends the current position at once, which makes the resting sample the first one
    // received.
    manager.startAccelerometerUpdatesToQueue(queue, received.handler());
    device->setVirtualPosition(ZEQVirtualPosition::FaceDown);
    device->setVirtualPosition(ZEQVirtualPosition::FaceDown); // no move, no sample
    device->setVirtualPosition(ZEQVirtualPosition::FaceUp);
    ASSERT_TRUE(queue.waitUntilAllOperationsAreFinished(10));
    // One sample from the start and one from each of the two real moves.
    ASSERT_EQ(received.count(), 3u);
    EXPECT_LT(received.samples[0].acceleration.z, -0.4);
    EXPECT_GT(received.samples[1].acceleration.z, 0.9);
    EXPECT_LT(received.samples[2].acceleration.z, -0.9);
}

// The device is in the hand only while something reads it: lowered when the last stream stops,
// and left resting by keys pressed while nothing reads it (before the first round, the round's last
// seconds, the results), so that every reader starts from the hand.
TEST(ZEQVirtualMotionDevice, RestsWhileNobodyReadsIt)
{
    auto device = std::make_shared<ZEQVirtualMotionDevice>();
    // The result tells whether the device took the position; without a reader it is refused.
    EXPECT_FALSE(device->setVirtualPosition(ZEQVirtualPosition::Forehead)) << "nothing reads it yet";
    EXPECT_EQ(device->virtualPosition(), ZEQVirtualPosition::Resting);
    ZEQOperationQueue queue("ZEMotionQueue", 1);
    {
        // A round that ends with the device at the forehead.
        ZEQMotionManager manager(device);
        Received<ZEQDeviceMotion> motions;
        Received<ZEQAccelerometerData> accelerations;
        manager.startDeviceMotionUpdatesToQueue(queue, motions.handler());
        manager.startAccelerometerUpdatesToQueue(queue, accelerations.handler());
        EXPECT_TRUE(device->setVirtualPosition(ZEQVirtualPosition::Forehead));
        manager.stopAccelerometerUpdates();
        EXPECT_EQ(device->virtualPosition(), ZEQVirtualPosition::Forehead) << "one stream still reads it";
        manager.stopDeviceMotionUpdates();
        EXPECT_EQ(device->virtualPosition(), ZEQVirtualPosition::Resting);
        // The handlers point at the two collectors, which are gone at the end of this block, while
        // the queue lives on.
        ASSERT_TRUE(queue.waitUntilAllOperationsAreFinished(10));
    }
    // Between rounds: a press, and a held key's repeats.
    for (auto position : {ZEQVirtualPosition::Forehead, ZEQVirtualPosition::Forehead, ZEQVirtualPosition::FaceDown}) {
        EXPECT_FALSE(device->setVirtualPosition(position));
        // A refused position is not remembered either, or the next reader would begin with it.
        EXPECT_EQ(device->virtualPosition(), ZEQVirtualPosition::Resting);
    }
    // The next round's first sample is the resting one; a key moves it on as before.
    ZEQMotionManager manager(device);
    Received<ZEQDeviceMotion> motions;
    manager.startDeviceMotionUpdatesToQueue(queue, motions.handler());
    EXPECT_TRUE(device->setVirtualPosition(ZEQVirtualPosition::Forehead));
    ASSERT_TRUE(queue.waitUntilAllOperationsAreFinished(10));
    ASSERT_EQ(motions.count(), 2u);
    // Exact equality is right here, as both sides come from the same function for the same
    // position.
    EXPECT_EQ(motions.samples[0].attitude.roll, ZEQVirtualMotionDevice::attitudeForPosition(ZEQVirtualPosition::Resting).roll);
    EXPECT_EQ(motions.samples[1].attitude.roll, ZEQVirtualMotionDevice::attitudeForPosition(ZEQVirtualPosition::Forehead).roll);
}

// Keys move the device on one thread while the last reader stops on another: once the stop has
// returned, the device rests, whatever move was under way.
TEST(ZEQVirtualMotionDevice, AMoveNeverOutlivesTheLastReader)
{
    auto device = std::make_shared<ZEQVirtualMotionDevice>();
    // Written by this thread and read by the other one, hence atomic.
    std::atomic<bool> done{false};
    std::thread keys([&] {
        // Alternates between two raised positions, because repeating one would be no move at all.
        for (int i = 0; !done; ++i)
            device->setVirtualPosition(i % 2 ? ZEQVirtualPosition::Forehead : ZEQVirtualPosition::FaceDown);
    });
    int raised = 0;
    // Many very short readers make it likely that some removal falls into the middle of a move.
    for (int round = 0; round < 50000; ++round) {
        auto reader = device->addAccelerometerReceiver([](const ZEQAccelerometerData&) {});
        device->removeReceiver(reader);
        // No reader is left at this point, so any position but Resting comes from a move that
        // slipped past the removal. The comparison adds 0 or 1.
        raised += device->virtualPosition() != ZEQVirtualPosition::Resting;
    }
    // Has to come before the join, since the other thread loops until it sees this.
    done = true;
    keys.join();
    EXPECT_EQ(raised, 0) << "times the device stayed raised after its last reader stopped";
}

TEST(ZEQMotionSource, DefaultSourceIsReplaceable)
{
    auto replacement = trace("sensors none\n");
    ZEQMotionSource::setDefaultSource(replacement);
    EXPECT_EQ(ZEQMotionSource::defaultSource(), replacement);
    // Null drops the replacement, and the next question makes the source choose for itself again.
    ZEQMotionSource::setDefaultSource(nullptr);
    // Machines without motion sensors get the virtual device. Qt's own stand-in sensors (a
    // "dummy" accelerometer and rotation computed from it) do not count as sensors.
    auto chosen = ZEQMotionSource::defaultSource();
    ASSERT_TRUE(chosen);
    // With real sensors the test asks only that some source is chosen; without them it has to be
    // the shared virtual device.
    if (!ZEQMakeQtMotionSourceIfAvailable()) {
        EXPECT_EQ(chosen, ZEQVirtualMotionDevice::shared());
    }
}
