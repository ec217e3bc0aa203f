/*
 * Drives a flip detector with scripted samples or a virtual device and compares the state changes
 * it reports. Samples are classified on the motion queue and changes reach the delegate on the
 * main queue, so TraceRun runs both under a virtual clock. Several tests follow the gyro control
 * timer, set by start() when there is a gyroscope: a real attitude clears it, otherwise it fires
 * after three seconds and the detector can move to the accelerometer. States appear as numbers: 0
 * none, 1 face down, 2 forehead, 3 face up.
 */
#include "ZEFlipDetector.h"

#include "ZEQClock.h"
#include "ZEQFileIO.h"
#include "ZEQMotionTracePlayer.h"
#include "ZEQOperationQueue.h"
#include "ZEQTestSupport.h"
#include "ZEQTimer.h"
#include "ZEQVirtualMotionDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>

namespace {

using Change = std::pair<int, int>;

// Keeps two parallel lists: entry i of onMainThread tells where the call for entry i of changes
// was made.
class RecordingDelegate : public ZEFlipDetectorDelegate {
public:
    std::vector<Change> changes;
    std::vector<bool> onMainThread;
    void flipDetector(ZEFlipDetector&, ZEFlipState from, ZEFlipState to) override
    {
        changes.emplace_back(from, to);
        onMainThread.push_back(ZEQQueue::isMainThread());
    }
};

std::shared_ptr<ZEQMotionTracePlayer> traceFromText(const std::string& text)
{
    auto player = ZEQMotionTracePlayer::playerWithText(text);
    // A parse failure fails the test here and returns null. The message asks for error() only when
    // there is one.
    EXPECT_TRUE(player.ok()) << (player.ok() ? "" : player.error().description());
    return player.ok() ? player.value() : nullptr;
}

// A detector on a trace under virtual time. The clock is moved from one deadline to the next, and
// after each the motion queue and the main queue are allowed to finish what that moment started,
// the way a device's samples are spread out in time.
class TraceRun {
public:
    explicit TraceRun(std::shared_ptr<ZEQMotionSource> source)
        : detector(ZEFlipDetector::create(std::move(source)))
        , delegate(std::make_shared<RecordingDelegate>())
    {
        detector->setDelegate(delegate);
    }

    void runUntil(double seconds)
    {
        for (;;) {
            double next = clock->secondsUntilNextDeadline();
            // A negative value means that no deadline is left. A deadline beyond the target also
            // ends the loop, so the clock never runs past the requested time.
            if (next < 0 || clock->monotonicSeconds() + next > seconds)
                break;
            clock->advance(next);
            settle();
            // Looked up after each step, so firedAt holds the time of the deadline at which the
            // log line first appeared.
            if (!firedAt && log.contains("fired"))
                firedAt = clock->monotonicSeconds();
        }
        // Covers the time left after the last deadline. The max keeps the step from being negative
        // when the clock already stands at or past the target.
        clock->advance(std::max(0.0, seconds - clock->monotonicSeconds()));
        settle();
    }

    void settle()
    {
        // One round carries work from the motion queue to the main queue. The further rounds pick
        // up what main queue work may have put on either queue in turn.
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(detector->motionQueue().waitUntilAllOperationsAreFinished(10));
            ZEQQueue::drainMain();
        }
    }

    // Members are built in this order and destroyed in reverse. The virtual clock and the log
    // capture must be in place before the detector is created and must outlive it, so keep them
    // above it.
    ZEQScopedVirtualClock clock;
    ZEQTest::LogCapture log;
    std::shared_ptr<ZEFlipDetector> detector;
    std::shared_ptr<RecordingDelegate> delegate;
    std::optional<double> firedAt;
};

// The default pitch and yaw are not zero, so a line counts as a real attitude and clears the
// control timer. Tests of the fallback pass 0 for both.
std::string attitudeLine(double seconds, double rollDegrees, double pitchDegrees = 2, double yawDegrees = 1)
{
    std::ostringstream line;
    // 17 significant digits bring a double back unchanged from text. The default of 6 would shift
    // angles that are meant to lie right next to a bound.
    line.precision(17);
    line << seconds << " attitude " << rollDegrees * M_PI / 180 << " " << pitchDegrees * M_PI / 180 << " " << yawDegrees * M_PI / 180
         << "\n";
    return line.str();
}

std::string accelerationLine(double seconds, double z)
{
    std::ostringstream line;
    line.precision(17);
    line << seconds << " acceleration 0 0 " << z << "\n";
    return line.str();
}

} // namespace

TEST(ZEFlipDetector, RollClassificationWithOpenBounds)
{
    struct Case {
        double roll;
        ZEFlipState expected;
    };
    // Forehead lies between -110 and -70, face up between -10 and 30, and face down beyond 155 on
    // either side, so 180 and -180 agree. The bounds themselves belong to no position, and neither
    // does NaN, for which every ordered comparison is false.
    const Case cases[] = {
        {-90, ZEFlipStateForehead},      {-70, ZEFlipStateNone},           {-110, ZEFlipStateNone},
        {-70.0001, ZEFlipStateForehead}, {-109.9999, ZEFlipStateForehead}, {-40, ZEFlipStateNone},
        {0, ZEFlipStateFaceUp},          {-10, ZEFlipStateNone},           {30, ZEFlipStateNone},
        {-9.9999, ZEFlipStateFaceUp},    {29.9999, ZEFlipStateFaceUp},     {90, ZEFlipStateNone},
        {180, ZEFlipStateFaceDown},      {-180, ZEFlipStateFaceDown},      {155, ZEFlipStateNone},
        {-155, ZEFlipStateNone},         {155.0001, ZEFlipStateFaceDown},  {-155.0001, ZEFlipStateFaceDown},
        {-130, ZEFlipStateNone},         {NAN, ZEFlipStateNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.roll);
        EXPECT_EQ(ZEFlipDetector::flipStateForRollDegrees(c.roll), c.expected);
    }
}

TEST(ZEFlipDetector, GravityClassificationWithOpenBounds)
{
    struct Case {
        double z;
        ZEFlipState expected;
    };
    // Forehead lies between -0.4 and 0.1, face up between -0.99 and -0.9, and face down between
    // 0.9 and 0.99. The outer bounds matter too: a full 1.0 or -1.0 gives no position.
    const Case cases[] = {
        {0, ZEFlipStateForehead},      {-0.4, ZEFlipStateNone},     {0.1, ZEFlipStateNone},   {-0.3999, ZEFlipStateForehead},
        {0.0999, ZEFlipStateForehead}, {-0.95, ZEFlipStateFaceUp},  {-0.99, ZEFlipStateNone}, {-0.9, ZEFlipStateNone},
        {-1.0, ZEFlipStateNone},       {0.95, ZEFlipStateFaceDown}, {0.9, ZEFlipStateNone},   {0.99, ZEFlipStateNone},
        {1.0, ZEFlipStateNone},        {0.5, ZEFlipStateNone},      {-0.6, ZEFlipStateNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.z);
        EXPECT_EQ(ZEFlipDetector::flipStateForAccelerationZ(c.z), c.expected);
    }
}

TEST(ZEFlipDetector, ReportsOnlyChangesOnTheMainQueueInOrder)
{
    // Roll -90, -90 (no second report), 180, then straight to 0: face down to face up.
    TraceRun run(traceFromText(attitudeLine(0.1, -90) + attitudeLine(0.2, -91) + attitudeLine(0.3, 180) + attitudeLine(0.4, 0)
                               + attitudeLine(0.5, 0)));
    EXPECT_EQ(run.detector->state(), ZEFlipStateNone);
    run.detector->start();
    run.runUntil(1);

    // A direct move from one position to another is one change, with no stop at none in between.
    EXPECT_EQ(run.delegate->changes, (std::vector<Change>{{0, 2}, {2, 1}, {1, 3}}));
    for (bool onMain : run.delegate->onMainThread)
        EXPECT_TRUE(onMain);
    EXPECT_EQ(run.detector->state(), ZEFlipStateFaceUp);
    EXPECT_NEAR(run.detector->roll(), 0, 1e-9);
}

TEST(ZEFlipDetector, ScriptedTracesGiveTheExpectedChanges)
{
    struct Case {
        const char* trace;
        std::vector<int> positionsVisited; // the changes without "none", repeats collapsed
        bool fallsBack;
    };
    const Case cases[] = {
        {"slow-and-fast-tilts", {2, 1, 2, 3, 2, 1, 2}, false},
        {"jitter-at-band-edges", {2, 3, 1, 2}, false},
        {"zero-attitude-gyroscope", {3, 2, 1, 2, 3, 2, 3}, true},
        {"accelerometer-only", {2, 1, 2, 3, 2}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trace);
        std::string path = std::string(BROVIX_TEST_FIXTURES) + "/game/fixtures/tilt-traces/" + c.trace + ".trace";
        auto text = ZEQFileIO::readFile(path);
        ASSERT_TRUE(text.ok()) << path;
        std::string contents(text.value().begin(), text.value().end());

        std::vector<Change> expected;
        std::string expectedFired;
        std::istringstream lines(contents);
        for (std::string line; std::getline(lines, line);) {
            // Expectations are read from the trace text itself. The first word of a line is
            // dropped and the second is the key, so lines with other keys fall through.
            std::istringstream words(line);
            std::string hash, key;
            words >> hash >> key;
            if (key == "expect-fired")
                words >> expectedFired;
            if (key != "expect-changes")
                continue;
            // Each word holds the old state at index 0 and the new one at index 2, so this format
            // needs states of a single digit.
            for (std::string change; words >> change;)
                expected.emplace_back(std::stoi(change.substr(0, 1)), std::stoi(change.substr(2, 1)));
        }
        // With an empty list, a detector that reported nothing would pass the comparison below.
        ASSERT_FALSE(expected.empty());

        auto player = traceFromText(contents);
        ASSERT_TRUE(player);
        TraceRun run(player);
        run.detector->start();
        run.runUntil(player->samples().back().seconds + 1);

        EXPECT_EQ(run.delegate->changes, expected);
        std::vector<int> visited;
        for (const auto& change : run.delegate->changes) {
            // Passing through none and coming back to the same position counts once: changes to 2,
            // 0, 2 and 1 give the visited list 2, 1.
            if (change.second != ZEFlipStateNone && (visited.empty() || visited.back() != change.second))
                visited.push_back(change.second);
        }
        EXPECT_EQ(visited, c.positionsVisited);
        EXPECT_EQ(expectedFired, c.fallsBack ? "3.0" : "never");
        if (c.fallsBack) {
            ASSERT_TRUE(run.firedAt);
            // An exact comparison works because runUntil() stops the clock on each deadline, the
            // timer's included.
            EXPECT_DOUBLE_EQ(*run.firedAt, 3.0);
            EXPECT_FALSE(run.detector->motionManager().isDeviceMotionActive());
            EXPECT_TRUE(run.detector->motionManager().isAccelerometerActive());
        } else {
            EXPECT_FALSE(run.firedAt);
        }
        EXPECT_EQ(run.log.lines().size(), c.fallsBack ? 1u : 0u) << "\"fired\" is the only log line";
    }
}

TEST(ZEFlipDetector, AZeroAttitudeKeepsTheControlTimerUntilItFiresAfterThreeSeconds)
{
    // Samples run from 0.005 to 3.905 seconds, and the offset keeps them off the 3.0 second mark.
    // Those after it still say forehead, so if they were read after the fallback, a change back
    // from face down would follow the acceleration sample at 3.05.
    std::string trace;
    for (int i = 0; i < 40; ++i)
        trace += attitudeLine(0.005 + i * 0.1, -90, 0, 0);
    trace += accelerationLine(3.05, 0.95);
    TraceRun run(traceFromText(trace));
    run.detector->start();
    ASSERT_TRUE(run.detector->gyroControlTimer());
    EXPECT_DOUBLE_EQ(run.detector->motionManager().gyroUpdateInterval(), 0.25);

    // One millisecond before the deadline the timer must still be there. The zero pitch and yaw
    // keep it running, but the roll of -90 is classified all the same and gives the first change.
    run.runUntil(2.999);
    EXPECT_TRUE(run.detector->gyroControlTimer());
    EXPECT_FALSE(run.log.contains("fired"));
    EXPECT_EQ(run.delegate->changes, (std::vector<Change>{{0, 2}}));

    run.runUntil(4);
    EXPECT_FALSE(run.detector->gyroControlTimer());
    EXPECT_EQ(run.log.lines(), (std::vector<std::string>{"fired"}));
    // Attitude samples after the fallback are no longer read; gravity is.
    EXPECT_EQ(run.delegate->changes, (std::vector<Change>{{0, 2}, {2, 1}}));
}

TEST(ZEFlipDetector, ARealAttitudeClearsTheControlTimer)
{
    // The first sample has zero pitch and yaw and leaves the timer alone. In the second a yaw of
    // 0.01 degrees is enough to clear it. The acceleration at 3.5 would read as face down, so a
    // wrong fallback would show up as a second change.
    TraceRun run(traceFromText(attitudeLine(0.5, -90, 0, 0) + attitudeLine(1.0, -90, 0, 0.01) + accelerationLine(3.5, 0.95)));
    run.detector->start();
    run.runUntil(0.9);
    EXPECT_TRUE(run.detector->gyroControlTimer());
    run.runUntil(1.1);
    EXPECT_FALSE(run.detector->gyroControlTimer());
    run.runUntil(10);
    EXPECT_FALSE(run.log.contains("fired"));
    EXPECT_TRUE(run.detector->motionManager().isDeviceMotionActive());
    EXPECT_EQ(run.delegate->changes, (std::vector<Change>{{0, 2}}));
}

TEST(ZEFlipDetector, AControlTimerThatIsNoLongerStoredDoesNothing)
{
    // The trace has sensors but no samples, so no attitude can clear the timer during the test.
    TraceRun run(traceFromText("sensors gyroscope accelerometer\n"));
    run.detector->start();
    auto first = run.detector->gyroControlTimer();
    ASSERT_TRUE(first);

    run.detector->startGyroControlTimer();
    auto second = run.detector->gyroControlTimer();
    // The timer is fired by hand after a second one has taken its place. A late call must leave
    // the stored timer and the device motion updates as they are.
    run.detector->gyroControlTimerFired(first);
    EXPECT_EQ(run.detector->gyroControlTimer(), second);
    EXPECT_TRUE(run.detector->motionManager().isDeviceMotionActive());

    run.detector->stop();
    EXPECT_FALSE(run.detector->gyroControlTimer());
    // After stop() no timer is stored, so this one is out of date as well and must not start the
    // accelerometer.
    run.detector->gyroControlTimerFired(second);
    run.runUntil(10);
    EXPECT_FALSE(run.log.contains("fired"));
    EXPECT_FALSE(run.detector->motionManager().isAccelerometerActive());
}

TEST(ZEFlipDetector, StartFollowsTheSensorsOfTheDevice)
{
    struct Case {
        const char* sensors;
        bool timer, deviceMotion, accelerometer;
    };
    // A gyroscope takes precedence: device motion starts with the timer and the accelerometer
    // stays off, even if the device has one. The accelerometer starts at once only where there is
    // no gyroscope, and then without a timer.
    const Case cases[] = {
        {"sensors gyroscope accelerometer", true, true, false},
        {"sensors gyroscope", true, true, false},
        {"sensors accelerometer", false, false, true},
        {"sensors none", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sensors);
        // The two samples at 0.1 seconds disagree, forehead by attitude and face down by gravity,
        // so the state shows which sensor was read.
        TraceRun run(traceFromText(std::string(c.sensors) + "\n" + attitudeLine(0.1, -90) + accelerationLine(0.1, 0.95)));
        run.detector->start();
        EXPECT_EQ(static_cast<bool>(run.detector->gyroControlTimer()), c.timer);
        EXPECT_EQ(run.detector->motionManager().isDeviceMotionActive(), c.deviceMotion);
        EXPECT_EQ(run.detector->motionManager().isAccelerometerActive(), c.accelerometer);
        run.runUntil(5);
        if (!c.deviceMotion && !c.accelerometer) {
            EXPECT_EQ(run.detector->state(), ZEFlipStateNone);
        }
        // A gyroscope without an accelerometer keeps its attitude whatever the timer does.
        if (std::string(c.sensors) == "sensors gyroscope") {
            EXPECT_EQ(run.detector->state(), ZEFlipStateForehead);
        }
    }
}

TEST(ZEFlipDetector, StopEndsClassificationButDeliversQueuedChanges)
{
    TraceRun run(traceFromText(attitudeLine(0.1, -90) + attitudeLine(1.0, 180)));
    run.detector->start();
    // The clock is moved directly because runUntil() would also drain the main queue and deliver
    // the change before stop().
    run.clock->advance(0.1);
    ASSERT_TRUE(run.detector->motionQueue().waitUntilAllOperationsAreFinished(10));
    // The change is waiting on the main queue when the detector stops.
    run.detector->stop();
    run.runUntil(2);
    // The sample at 1.0 would have been face down, so its absence shows that classification ended,
    // while the change queued earlier still arrives.
    EXPECT_EQ(run.delegate->changes, (std::vector<Change>{{0, 2}}));
    EXPECT_EQ(run.detector->state(), ZEFlipStateForehead);
}

TEST(ZEFlipDetector, WithoutADelegateNothingIsCalled)
{
    TraceRun run(traceFromText(attitudeLine(0.1, -90)));
    // The detector was given this delegate in the TraceRun constructor. With the run's reference
    // gone, samples must still be classified and the state must still move.
    run.delegate.reset();
    run.detector->start();
    run.runUntil(1);
    EXPECT_EQ(run.detector->state(), ZEFlipStateForehead);
}

TEST(ZEFlipDetector, TheVirtualDeviceFollowsItsKeys)
{
    auto device = std::make_shared<ZEQVirtualMotionDevice>();
    TraceRun run(device);
    run.detector->start();
    // No time passes here, so the device's first attitude must arrive without waiting for a
    // deadline.
    run.settle();
    EXPECT_FALSE(run.detector->gyroControlTimer()) << "the virtual device's attitude is a real one";
    for (auto position : {ZEQVirtualPosition::Forehead, ZEQVirtualPosition::FaceDown, ZEQVirtualPosition::Forehead,
                          ZEQVirtualPosition::FaceUp, ZEQVirtualPosition::FaceUp, ZEQVirtualPosition::Resting}) {
        device->setVirtualPosition(position);
        run.settle();
    }
    // Six positions give five changes, because the second face up repeats the first. Resting
    // belongs to no position and ends in state 0.
    EXPECT_EQ(run.delegate->changes, (std::vector<Change>{{0, 2}, {2, 1}, {1, 2}, {2, 3}, {3, 0}}));
}
