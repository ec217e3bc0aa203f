#include "ZEQCaptureDevices.h"
#include "ZEQClock.h"
#include "ZEQTestSupport.h"
#include "ZEQVideoCamera.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

class CountingTarget : public ZEQVideoTarget {
public:
    void receiveVideoFrame(const ZEQVideoFrame& frame, int) override
    {
        times.push_back(frame.time());
        ++count;
    }
    std::atomic<int> count{0};
    std::vector<double> times;  // written by the lane's thread only, read after capture stopped
};

// Holds every frame until released, like a stage that has fallen far behind.
class StuckTarget : public ZEQVideoTarget {
public:
    void receiveVideoFrame(const ZEQVideoFrame&, int) override
    {
        std::unique_lock lock(m_mutex);
        m_released.wait(lock, [&] { return m_open; });
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_released.notify_all();
    }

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
    EXPECT_EQ(ZEQVideoCamera(ZEQCaptureSessionPreset::High, ZEQCameraPosition::Front).activeFormatDimensions(),
              (ZEQPixelSize{640, 480}));
    EXPECT_EQ(ZEQVideoCamera(ZEQCaptureSessionPreset::Medium, ZEQCameraPosition::Front).activeFormatDimensions(),
              (ZEQPixelSize{480, 360}));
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
    ZEQ_WAIT_UNTIL(target->count == 1);
    for (int frame = 1; frame <= 15; ++frame) {
        clock->advance(1.0 / 15);
        ZEQ_WAIT_UNTIL(target->count == frame + 1);
    }
    camera.stopCameraCapture();
    ASSERT_EQ(target->times.size(), 16u);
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
    camera.addTarget(stuck);
    camera.addTarget(healthy);
    camera.startCameraCapture();
    ZEQ_WAIT_UNTIL(healthy->count == 1);
    for (int frame = 1; frame <= 20; ++frame) {
        clock->advance(1.0 / 30);
        ZEQ_WAIT_UNTIL(healthy->count == frame + 1);
    }
    // One frame is held by the stuck target and three wait in its lane; the rest were dropped.
    EXPECT_EQ(camera.capturedFrameCount(), 21u);
    EXPECT_EQ(camera.droppedFrameCount(), 21u - 1u - 3u);
    stuck->release();
    camera.stopCameraCapture();
}

TEST_F(ZEQVideoCameraTest, MicrophoneFeedsItsAudioTargetWithSilenceWithoutADevice)
{
    struct Collector : ZEQAudioTarget {
        void receiveAudioBuffer(const ZEQAudioBuffer& buffer) override
        {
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
    ZEQ_WAIT_UNTIL(microphone->count() >= 44100 - 1024);
    camera.stopCameraCapture();
    EXPECT_LE(microphone->count(), 44100u);
}
