/*
 * Drives ZEQVideoCamera with synthetic devices, mostly under a virtual clock, and checks which
 * frames and samples reach the targets, which frames are counted as lost, and which device a
 * position gets. Frames arrive on other threads, so a test advances the clock by one frame period
 * and waits on a counter before it advances again. The device mode, the number of synthetic
 * cameras and their behaviour are set through static functions and outlast a test. The fixture
 * therefore sets the mode before each test, and tests that change more put it back.
 */
#include "ZEQCaptureBackends.h"
#include "ZEQCaptureDevices.h"
#include "ZEQClock.h"
#include "ZEQTestSupport.h"
#include "ZEQVideoCamera.h"
#include "ZEQQueue.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <tuple>

namespace {

class CountingTarget : public ZEQVideoTarget {
public:
    void receiveVideoFrame(const ZEQVideoFrame& frame, int) override
    {
        // Stored before the atomic count goes up, so a test that sees count == n knows that n
        // times are in the vector.
        times.push_back(frame.time());
        ++count;
    }
    std::atomic<int> count{0};
    std::vector<double> times; // written by the lane's thread only, read after capture stopped
};

// Holds every frame until released, like a stage that has fallen far behind.
class StuckTarget : public ZEQVideoTarget {
public:
    void receiveVideoFrame(const ZEQVideoFrame&, int) override
    {
        // holding goes up before the wait, so a test can tell that the lane is blocked here. The
        // wait gives the mutex up while it sleeps, which lets release() take it.
        std::unique_lock lock(m_mutex);
        ++holding;
        m_released.wait(lock, [&] { return m_open; });
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        // Stays true, so frames that come after the release pass straight through. It is set under
        // the mutex, or a waiter could miss the change between its check and its sleep.
        m_open = true;
        m_released.notify_all();
    }

    // How many frames the target has taken (it holds the first until it is released).
    std::atomic<int> holding{0};

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_open = false;
};

class ZEQVideoCameraTest : public ::testing::Test {
protected:
    void SetUp() override { ZEQCaptureDevices::setMode(ZEQCaptureDevices::Mode::Synthetic); }
};

} // namespace

TEST_F(ZEQVideoCameraTest, PresetsGiveTheirDimensionsAndNoDeviceGivesNone)
{
    EXPECT_EQ(ZEQVideoCamera(ZEQCaptureSessionPreset::High, ZEQCameraPosition::Front).activeFormatDimensions(), (ZEQPixelSize{640, 480}));
    EXPECT_EQ(ZEQVideoCamera(ZEQCaptureSessionPreset::Medium, ZEQCameraPosition::Front).activeFormatDimensions(), (ZEQPixelSize{480, 360}));
    // Without a device the result tests as false, so a caller has to check it before using the
    // size.
    ZEQCaptureDevices::setMode(ZEQCaptureDevices::Mode::None);
    EXPECT_FALSE(ZEQVideoCamera(ZEQCaptureSessionPreset::High, ZEQCameraPosition::Front).activeFormatDimensions());
    EXPECT_FALSE(ZEQCaptureDevices::hasVideoDevice());
    ZEQCaptureDevices::setMode(ZEQCaptureDevices::Mode::Synthetic);
}

TEST_F(ZEQVideoCameraTest, SyntheticCameraIsPacedByTheClockAndStampsCaptureTimes)
{
    ZEQScopedVirtualClock clock;
    ZEQVideoCamera camera(ZEQCaptureSessionPreset::Medium, ZEQCameraPosition::Front);
    camera.setFrameRate(15);
    auto target = std::make_shared<CountingTarget>();
    camera.addTarget(target);
    camera.startCameraCapture();
    // The first frame comes without any advance of the clock. The loop adds one for each period,
    // which makes 1 + 15 = 16 in the end.
    ZEQ_WAIT_UNTIL(target->count == 1);
    for (int frame = 1; frame <= 15; ++frame) {
        clock->advance(1.0 / 15);
        ZEQ_WAIT_UNTIL(target->count == frame + 1);
    }
    // Capture has to end before times is read, because the vector has no lock of its own.
    camera.stopCameraCapture();
    ASSERT_EQ(target->times.size(), 16u);
    // Each time is compared with the first one, not with its neighbour, so small errors that add
    // up would show. Index 3, for example, is expected 3 / 15 = 0.2 s after the first.
    for (std::size_t index = 0; index < target->times.size(); ++index)
        EXPECT_NEAR(target->times[index], target->times[0] + static_cast<double>(index) / 15, 1e-9);
}

TEST_F(ZEQVideoCameraTest, StuckTargetLosesFramesWhileOthersKeepPace)
{
    ZEQScopedVirtualClock clock;
    ZEQVideoCamera camera(ZEQCaptureSessionPreset::Medium, ZEQCameraPosition::Front);
    camera.setFrameRate(30);
    auto stuck = std::make_shared<StuckTarget>();
    auto healthy = std::make_shared<CountingTarget>();
    // Added before the healthy target: a camera that called its targets in turn on one thread
    // would block here, and the healthy count would stay at 0.
    camera.addTarget(stuck);
    camera.addTarget(healthy);
    camera.startCameraCapture();
    // The stuck lane must have taken its first frame before more are sent. Otherwise that frame
    // could still fill one of the waiting places, and the number of dropped frames would depend on
    // timing.
    ZEQ_WAIT_UNTIL(healthy->count == 1 && stuck->holding == 1);
    for (int frame = 1; frame <= 20; ++frame) {
        clock->advance(1.0 / 30);
        ZEQ_WAIT_UNTIL(healthy->count == frame + 1);
    }
    // One frame is held by the stuck target and three wait in its lane; the rest were dropped.
    // The healthy lane can have its last frame before the stuck lane has been handed it.
    EXPECT_EQ(camera.capturedFrameCount(), 21u);
    // 21 frames less the one held and the three waiting leaves 17.
    ZEQ_WAIT_UNTIL(camera.droppedFrameCount() == 21u - 1u - 3u);
    EXPECT_EQ(camera.droppedFrameCount(), 21u - 1u - 3u);
    // Opened before the stop, so the lane's thread is no longer blocked inside the target when
    // capture ends.
    stuck->release();
    camera.stopCameraCapture();
}

TEST_F(ZEQVideoCameraTest, MicrophoneFeedsItsAudioTargetWithSilenceWithoutADevice)
{
    struct Collector : ZEQAudioTarget {
        void receiveAudioBuffer(const ZEQAudioBuffer& buffer) override
        {
            // The test polls count() while buffers are still being added, hence the lock on both
            // sides.
            std::lock_guard lock(mutex);
            samples += buffer.samples.size();
        }
        std::size_t count()
        {
            std::lock_guard lock(mutex);
            return samples;
        }
        std::mutex mutex;
        std::size_t samples = 0;
    };
    ZEQScopedVirtualClock clock;
    ZEQVideoCamera camera(ZEQCaptureSessionPreset::Medium, ZEQCameraPosition::Front);
    auto microphone = std::make_shared<Collector>();
    camera.setAudioEncodingTarget(microphone);
    camera.startCameraCapture();
    clock->advance(1.0);
    // One second holds 44100 samples, and the test lets up to 1024 of them be outstanding. If the
    // sound comes in blocks of 1024, 43 blocks make 44032 and pass, while 42 make 43008 and do
    // not.
    ZEQ_WAIT_UNTIL(microphone->count() >= 44100 - 1024);
    camera.stopCameraCapture();
    // The sound must not run ahead of the one second that the clock was advanced by.
    EXPECT_LE(microphone->count(), 44100u);
}

namespace {

// Puts the synthetic cameras' test settings back after a test.
struct SyntheticCameras {
    explicit SyntheticCameras(int count) { ZEQCaptureDevices::setSyntheticCameraCount(count); }
    // Runs even when an ASSERT leaves the test early, so the next test finds one delivering
    // camera. Both indices are reset whatever the count was, since a behaviour is set by index.
    ~SyntheticCameras()
    {
        ZEQCaptureDevices::setSyntheticCameraCount(1);
        for (int index = 0; index < 2; ++index)
            ZEQCaptureDevices::setSyntheticBehaviour(index, ZEQCaptureDevices::SyntheticBehaviour::Delivering);
    }
};

// The one synthetic camera under a virtual clock, with a target that counts its frames.
struct ClockedCamera {
    ClockedCamera() { camera.addTarget(target); }
    // Members are built in this order and destroyed in reverse: the camera count and the virtual
    // clock are in place before the camera is built, and the camera is gone before either is put
    // back. The constructor's body runs after all of them, when target exists.
    SyntheticCameras cameras{1};
    ZEQScopedVirtualClock clock;
    ZEQVideoCamera camera{ZEQCaptureSessionPreset::Medium, ZEQCameraPosition::Back};
    std::shared_ptr<CountingTarget> target = std::make_shared<CountingTarget>();
};

} // namespace

TEST_F(ZEQVideoCameraTest, TheFirstCameraIsTheBackOneAndTheSecondTheFrontOne)
{
    using Positions = std::vector<ZEQCameraPosition>;
    struct Case {
        const char* name;
        ZEQCaptureDevices::Mode mode;
        int count;
        Positions positions;
        // A null path stands for a camera without a device and becomes an empty optional in the
        // comparison.
        const char* back;
        const char* front;
    };
    const Case cases[] = {
        {"one camera serves both", ZEQCaptureDevices::Mode::Synthetic, 1, {ZEQCameraPosition::Back}, "synthetic:0", "synthetic:0"},
        {"two cameras",
         ZEQCaptureDevices::Mode::Synthetic,
         2,
         {ZEQCameraPosition::Back, ZEQCameraPosition::Front},
         "synthetic:0",
         "synthetic:1"},
        {"no camera", ZEQCaptureDevices::Mode::None, 2, {}, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyntheticCameras cameras(c.count);
        ZEQCaptureDevices::setMode(c.mode);
        // With one camera only Back is listed, yet a camera built for Front still gets
        // synthetic:0.
        EXPECT_EQ(ZEQVideoCamera::availablePositions(), c.positions);
        ZEQVideoCamera back(ZEQCaptureSessionPreset::Medium, ZEQCameraPosition::Back);
        ZEQVideoCamera front(ZEQCaptureSessionPreset::Medium, ZEQCameraPosition::Front);
        EXPECT_EQ(back.devicePath(), c.back ? std::optional<std::string>(c.back) : std::nullopt);
        EXPECT_EQ(front.devicePath(), c.front ? std::optional<std::string>(c.front) : std::nullopt);
        // SyntheticCameras restores the count and the behaviours but not the mode, so that is done
        // by hand.
        ZEQCaptureDevices::setMode(ZEQCaptureDevices::Mode::Synthetic);
    }
    EXPECT_EQ(ZEQCaptureDevices::syntheticCameraCount(), 1);

    // The machine's own list: its V4L2 capture nodes in order, or the synthetic camera without any.
    ZEQCaptureDevices::setMode(ZEQCaptureDevices::Mode::Automatic);
    // The list is copied and the mode set back before the assertion, which may leave the test.
    const auto machine = ZEQCaptureDevices::videoDevicePaths();
    ZEQCaptureDevices::setMode(ZEQCaptureDevices::Mode::Synthetic);
    ASSERT_FALSE(machine.empty());
    // rfind with position 0 can match only at the start, so this is a prefix test.
    if (machine.front().rfind("/dev/video", 0) == 0) {
        for (const auto& path : machine)
            EXPECT_EQ(path.rfind("/dev/video", 0), 0u) << path;
    } else {
        EXPECT_EQ(machine, (std::vector<std::string>{"synthetic:0"}));
    }

    ZEQCaptureDevices::setSyntheticCameraCount(7);
    EXPECT_EQ(ZEQCaptureDevices::syntheticCameraCount(), 2) << "at most a back and a front camera";
    ZEQCaptureDevices::setSyntheticCameraCount(1);
}

TEST_F(ZEQVideoCameraTest, ACameraOpensOnlyByAPathOfTheSystemsDeviceList)
{
    SyntheticCameras cameras(1);
    struct Case {
        const char* path;
        bool opens;
    };
    const Case cases[] = {
        {"synthetic:0", true},
        {"synthetic:1", false}, // a second camera the list does not offer
        {"/dev/zero", false},
        {"../Decks/net.brovix.Brovix.Deck.Animals/Cards/c00.png", false},
        {"http://127.0.0.1:1/camera", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A new capture for each path, so a refusal logged for an earlier one cannot count for a
        // later one.
        ZEQTest::LogCapture log;
        // Asks for the backend directly, without a ZEQVideoCamera, so any path can be tried. A
        // refused path gives a null backend.
        auto backend = ZEQCaptureBackends::makeCamera(c.path, {480, 360}, 30, 0);
        EXPECT_EQ(static_cast<bool>(backend), c.opens);
        EXPECT_EQ(log.contains("Not a camera of the system's device list"), !c.opens);
    }
}

TEST_F(ZEQVideoCameraTest, FramesLargerThanTheAgreedSizeAreDroppedAndCounted)
{
    ClockedCamera stage;
    // The tie holds references, so these names stand for the members of stage and nothing is
    // copied.
    auto [camera, clock, target] = std::tie(stage.camera, stage.clock, stage.target);
    // Set before the start, so that the very first frame is already too large.
    ZEQCaptureDevices::setSyntheticBehaviour(0, ZEQCaptureDevices::SyntheticBehaviour::Oversized);
    ASSERT_TRUE(camera.startCameraCapture());
    ZEQ_WAIT_UNTIL(camera.oversizedFrameCount() == 1u);
    for (int frame = 1; frame <= 5; ++frame) {
        clock->advance(1.0 / 30);
        ZEQ_WAIT_UNTIL(camera.oversizedFrameCount() == static_cast<std::uint64_t>(frame) + 1);
    }
    // Oversized frames have a counter of their own: they reach no target and do not raise
    // capturedFrameCount().
    EXPECT_EQ(target->count, 0);
    EXPECT_EQ(camera.capturedFrameCount(), 0u);

    // Pictures of the agreed size come through again (the frame already on its way may still be
    // a large one).
    ZEQCaptureDevices::setSyntheticBehaviour(0, ZEQCaptureDevices::SyntheticBehaviour::Delivering);
    // Two steps are enough: the first may still bring a large frame, the next then has the agreed
    // size. The wait inside has a limit, so a step that brings nothing to the target does not hold
    // up the loop.
    for (int step = 0; step < 2 && target->count == 0; ++step) {
        clock->advance(1.0 / 30);
        ZEQQueue::runMainUntil([&] { return target->count > 0; }, 1.0);
    }
    ZEQ_WAIT_UNTIL(target->count >= 1);
    camera.stopCameraCapture();
    // Six large frames came before the switch and perhaps another after it, so only a lower bound
    // can be checked.
    EXPECT_GE(camera.oversizedFrameCount(), 5u);
}

TEST_F(ZEQVideoCameraTest, ACameraThatGoesAwayReportsARuntimeErrorAndCannotStartAgain)
{
    ClockedCamera stage;
    auto [camera, clock, target] = std::tie(stage.camera, stage.clock, stage.target);
    std::atomic<int> errors{0};
    camera.setRuntimeErrorHandler([&errors](const ZEQError& error) {
        EXPECT_EQ(error.localizedDescription, "The camera stopped delivering frames");
        ++errors;
    });
    ZEQTest::LogCapture log;
    ASSERT_TRUE(camera.startCameraCapture());
    ZEQ_WAIT_UNTIL(target->count == 1);
    // Changed while the camera runs, so the loss shows only when the next frame is due.
    ZEQCaptureDevices::setSyntheticBehaviour(0, ZEQCaptureDevices::SyntheticBehaviour::Gone);
    clock->advance(1.0 / 30);
    ZEQ_WAIT_UNTIL(errors == 1);
    EXPECT_TRUE(log.contains("The camera stopped delivering frames"));
    // Stopped first, so the start below is a fresh one and fails because the device is gone.
    camera.stopCameraCapture();
    EXPECT_FALSE(camera.startCameraCapture()) << "an unplugged camera does not open";
    EXPECT_FALSE(camera.isRunning());

    // A camera stopped on purpose reports nothing.
    ZEQCaptureDevices::setSyntheticBehaviour(0, ZEQCaptureDevices::SyntheticBehaviour::Delivering);
    // The same camera object starts again once its device is back, so the earlier failure is not
    // permanent.
    ASSERT_TRUE(camera.startCameraCapture());
    camera.stopCameraCapture();
    EXPECT_EQ(errors, 1);
}

// On a machine without a microphone the libraries' complaints about the missing devices stay
// out of the terminal; the game says once, in plain words, what it lacks.
TEST_F(ZEQVideoCameraTest, AMachineWithoutAMicrophoneIsToldOnceWithoutTheLibrariesNoise)
{
    // In a fresh process, where nothing has been said yet: the start's check and two rounds.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child passes if it found a microphone, or if it wrote the one sentence, one line break
    // and none of the listed library messages. It repeats what was said on standard error, where
    // the pattern is matched and a failure can be read.
    EXPECT_EXIT(
        {
            ZEQCaptureDevices::setMode(ZEQCaptureDevices::Mode::Automatic);
            bool found = false;
            const std::string said = ZEQTest::standardErrorOf([&] {
                ZEQCaptureDevices::checkMicrophone();
                // The condition never holds, so the main queue runs for the whole time limit and
                // work left by the check can still say something while the output is captured.
                ZEQQueue::runMainUntil([] { return false; }, 1.0);
                found = ZEQCaptureBackends::makeDeviceMicrophone() != nullptr;
                // The call stands before found, so the second attempt is made even when the first
                // one succeeded.
                found = ZEQCaptureBackends::makeDeviceMicrophone() != nullptr || found;
            });
            const bool quiet = ZEQTest::occurrences(said, "no microphone: rounds are recorded without sound") == 1
                               && ZEQTest::occurrences(said, "ALSA lib") == 0 && ZEQTest::occurrences(said, "capture device") == 0
                               && ZEQTest::occurrences(said, " @ 0x") == 0 && ZEQTest::occurrences(said, "\n") == 1;
            // A machine with a microphone has nothing to tell.
            std::fprintf(stderr, "%s%s", found ? "has a microphone\n" : quiet ? "quiet\n" : "said:\n", said.c_str());
            std::exit(found || quiet ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "quiet|has a microphone");
}
