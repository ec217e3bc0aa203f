/*
 * Moves frames from a capture backend to the video targets, and sound from a second backend to one
 * audio target, on two threads that starting creates and stopping joins. The video thread pushes
 * each accepted frame into one bounded lane per target, and the lane's callback passes it on to
 * the target. The lanes, the audio target, the error handler, the threads and the running flag
 * share one mutex. Joins, lane stops and calls to targets or the error handler are made without
 * it, because the capture threads need it to go on.
 */
#include "ZEQVideoCamera.h"

#include "ZEQBoundedWorkQueue.h"
#include "ZEQCaptureBackends.h"
#include "ZEQCaptureDevices.h"
#include "ZEQClock.h"
#include "ZEQLog.h"
#include "ZEQShutdown.h"
#include "ZEQThreadPriority.h"

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <thread>

namespace {

constexpr std::size_t kLaneCapacity = 3;

using Lane = ZEQBoundedWorkQueue<ZEQVideoFrame>;

} // namespace

struct ZEQVideoCamera::Impl {
    mutable std::mutex mutex; // guards the lanes, the audio target and the threads
    // Keyed by the target's address, so a target has one lane at a time. The key is used for
    // lookup only; the lane's callback reaches the target through a weak pointer.
    std::map<ZEQVideoTarget*, std::shared_ptr<Lane>> lanes;
    std::shared_ptr<ZEQAudioTarget> audioTarget;
    std::thread videoThread;
    std::thread audioThread;
    // The capture threads' stop flag and their count, shared with the participant of the process's
    // quit, which may outlive the camera.
    struct CaptureState {
        std::atomic<bool> stopping{false};
        std::atomic<int> liveThreads{0};
    };
    std::shared_ptr<CaptureState> captureState = std::make_shared<CaptureState>();
    // Refers into captureState, so it must be declared after it, and captureState must not be
    // pointed at another object later.
    std::atomic<bool>& stopping = captureState->stopping;
    // Guarded by the mutex as well. It stays true when the video loop ends by itself, until
    // stopCameraCapture clears it and joins the threads.
    bool running = false;
    ZEQShutdown::Token quitting; // stops capture when the process quits

    std::atomic<std::uint64_t> captured{0};
    // Keeps the drops of lanes that have left the map; without it the total would fall whenever a
    // target is removed.
    std::atomic<std::uint64_t> droppedByRemovedLanes{0};
    std::atomic<std::uint64_t> oversized{0};
    std::function<void(const ZEQError&)> runtimeErrorHandler; // guarded by the mutex

    // Copies the lanes so that callers use them without the mutex. The shared pointers keep a lane
    // alive if its target is removed in the meantime.
    std::vector<std::shared_ptr<Lane>> currentLanes() const
    {
        std::lock_guard lock(mutex);
        std::vector<std::shared_ptr<Lane>> result;
        for (const auto& entry : lanes)
            result.push_back(entry.second);
        return result;
    }

    void runVideo(std::unique_ptr<ZEQVideoCaptureBackend> backend)
    {
        const ZEQPixelSize bound = backend->size();
        while (!stopping.load()) {
            ZEQVideoFrame frame = backend->nextFrame(stopping);
            if (frame.isNull())
                break;
            // A frame beyond the agreed size would make every target allocate for it.
            if (frame.width() > bound.width || frame.height() > bound.height) {
                // With an agreed size of 640 x 480, a 1280 x 720 frame is skipped here and left
                // out of the captured count, while a 640 x 360 frame goes through.
                oversized.fetch_add(1);
                continue;
            }
            captured.fetch_add(1);
            for (const auto& lane : currentLanes())
                lane->push(frame);
        }
        // A null frame ends the loop both on a requested stop and on a failure; the flag tells
        // them apart. The process's quit sets the same flag, so it is not reported as a device
        // error.
        if (stopping.load())
            return;
        ZEQError error = ZEQError::make(ZEQPOSIXErrorDomain, ENODEV, "The camera stopped delivering frames");
        ZEQ_LOG_ERROR(error);
        std::function<void(const ZEQError&)> handler;
        {
            // The handler is copied out and called without the mutex, which is not recursive, so
            // it can call methods such as isRunning that lock it.
            std::lock_guard lock(mutex);
            handler = runtimeErrorHandler;
        }
        if (handler)
            handler(error);
    }

    // Looks the target up again for each buffer, so a new audio target takes over from the next
    // one. Buffers that arrive while there is no target are read and discarded. The end of the
    // sound ends this thread only and reports no error.
    void runAudio(std::unique_ptr<ZEQAudioCaptureBackend> backend)
    {
        while (!stopping.load()) {
            std::optional<ZEQAudioBuffer> buffer = backend->nextBuffer(stopping);
            if (!buffer)
                break;
            std::shared_ptr<ZEQAudioTarget> target;
            {
                std::lock_guard lock(mutex);
                target = audioTarget;
            }
            if (target)
                target->receiveAudioBuffer(*buffer);
        }
    }
};

ZEQVideoCamera::ZEQVideoCamera(ZEQCaptureSessionPreset preset, ZEQCameraPosition position)
    : m_impl(std::make_unique<Impl>())
    , m_preset(preset)
    , m_position(position)
{
    const auto paths = ZEQCaptureDevices::videoDevicePaths();
    if (paths.empty())
        return;
    // With one path, both positions give index 0. With two or more, the front camera is index 1.
    m_devicePath = paths[position == ZEQCameraPosition::Front && paths.size() > 1 ? 1 : 0];
    const ZEQPixelSize wanted = dimensionsForPreset(preset);
    // A camera that is there but cannot be opened has no format; it is not replaced by the
    // synthetic one, so that the game records nothing rather than a test picture.
    m_dimensions = ZEQCaptureDevices::syntheticCameraIndex(*m_devicePath) ? std::optional<ZEQPixelSize>(wanted)
                                                                          : ZEQCaptureBackends::probeDeviceCamera(*m_devicePath, wanted);
}

ZEQVideoCamera::~ZEQVideoCamera()
{
    // The threads must end first: they hold a plain pointer to Impl and push into the lanes that
    // are removed next.
    stopCameraCapture();
    removeAllTargets();
}

ZEQPixelSize ZEQVideoCamera::dimensionsForPreset(ZEQCaptureSessionPreset preset)
{
    return preset == ZEQCaptureSessionPreset::High ? ZEQPixelSize{640, 480} : ZEQPixelSize{480, 360};
}

std::vector<ZEQCameraPosition> ZEQVideoCamera::availablePositions()
{
    const std::size_t count = ZEQCaptureDevices::videoDevicePaths().size();
    if (count == 0)
        return {};
    if (count == 1)
        return {ZEQCameraPosition::Back};
    return {ZEQCameraPosition::Back, ZEQCameraPosition::Front};
}

void ZEQVideoCamera::setFrameRate(int framesPerSecond)
{
    if (framesPerSecond > 0)
        m_frameRate = framesPerSecond;
}

bool ZEQVideoCamera::startCameraCapture()
{
    std::lock_guard lock(m_impl->mutex);
    // The mutex is held for the whole start, so of two simultaneous callers one creates the
    // threads and the other returns here. After a device failure this still answers true, so a
    // restart needs stopCameraCapture first.
    if (m_impl->running)
        return true;
    if (!m_dimensions || !m_devicePath)
        return false;
    // Synthetic devices count their time from here, not from when their threads get going.
    double startTime = ZEQClock::shared().monotonicSeconds();
    std::unique_ptr<ZEQVideoCaptureBackend> video = ZEQCaptureBackends::makeCamera(*m_devicePath, *m_dimensions, m_frameRate, startTime);
    if (!video) {
        ZEQ_LOG_ERROR("Could not start the camera " + *m_devicePath);
        return false;
    }
    std::unique_ptr<ZEQAudioCaptureBackend> audio;
    if (ZEQCaptureDevices::mode() == ZEQCaptureDevices::Mode::Automatic)
        audio = ZEQCaptureBackends::makeDeviceMicrophone();
    // Silence stands in both when the mode is not automatic and when no device microphone was
    // made, so there is an audio thread in every run.
    if (!audio)
        audio = ZEQCaptureBackends::makeSilentMicrophone(startTime);

    // Cleared before the threads exist; left set by an earlier stop, it would end both loops at
    // once.
    m_impl->stopping.store(false);
    m_impl->running = true;
    Impl* impl = m_impl.get();
    // Set before either thread starts. Stored later, it could overwrite the decrement of a thread
    // that had already ended, and the count would not get back to 0.
    m_impl->captureState->liveThreads.store(2);
    m_impl->videoThread = std::thread([impl, backend = std::move(video)]() mutable {
        ZEQThreadPriority::runAsTimedWork();
        impl->runVideo(std::move(backend));
        impl->captureState->liveThreads.fetch_sub(1);
    });
    m_impl->audioThread = std::thread([impl, backend = std::move(audio)]() mutable {
        ZEQThreadPriority::runAsTimedWork();
        impl->runAudio(std::move(backend));
        impl->captureState->liveThreads.fetch_sub(1);
    });
    // One callback sets the stop flag, the other answers true once both threads have counted
    // themselves out (2, 1, 0). Neither joins the threads; that is left to stopCameraCapture.
    m_impl->quitting = ZEQShutdown::registerParticipant({
        "the camera's capture threads",
        [state = m_impl->captureState] { state->stopping.store(true); },
        [state = m_impl->captureState] { return state->liveThreads.load() == 0; },
    });
    return true;
}

// Takes the threads out under the mutex but joins them without it, since both loops lock it and a
// join while holding it could wait forever. A second caller finds running false and returns
// without waiting for the first one's joins.
void ZEQVideoCamera::stopCameraCapture()
{
    std::thread video;
    std::thread audio;
    {
        std::lock_guard lock(m_impl->mutex);
        if (!m_impl->running)
            return;
        m_impl->running = false;
        m_impl->stopping.store(true);
        video = std::move(m_impl->videoThread);
        audio = std::move(m_impl->audioThread);
    }
    if (video.joinable())
        video.join();
    if (audio.joinable())
        audio.join();
    {
        std::lock_guard lock(m_impl->mutex);
        // Another thread may have started capture again during the joins; the token then belongs
        // to the new run and must stay.
        if (!m_impl->running)
            m_impl->quitting.reset();
    }
    std::uint64_t dropped = droppedFrameCount();
    if (dropped > 0)
        ZEQLogf("ZEQVideoCamera: %llu of %llu frames dropped by targets that fell behind", static_cast<unsigned long long>(dropped),
                static_cast<unsigned long long>(capturedFrameCount()));
}

bool ZEQVideoCamera::isRunning() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->running;
}

void ZEQVideoCamera::setAudioEncodingTarget(std::shared_ptr<ZEQAudioTarget> target)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->audioTarget = std::move(target);
}

std::shared_ptr<ZEQAudioTarget> ZEQVideoCamera::audioEncodingTarget() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->audioTarget;
}

void ZEQVideoCamera::addTarget(const std::shared_ptr<ZEQVideoTarget>& target, int inputIndex)
{
    if (!target)
        return;
    std::weak_ptr<ZEQVideoTarget> weak = target;
    auto lane = std::make_shared<Lane>("ZEQVideoCamera.lane", kLaneCapacity, [weak, inputIndex](ZEQVideoFrame& frame) {
        if (auto strong = weak.lock())
            strong->receiveVideoFrame(frame, inputIndex);
    });
    std::shared_ptr<Lane> replaced;
    {
        std::lock_guard lock(m_impl->mutex);
        // A target without a lane gets an empty slot here, so nothing is replaced. Adding a target
        // again swaps in a lane with the new input index.
        auto& slot = m_impl->lanes[target.get()];
        replaced = std::move(slot);
        slot = std::move(lane);
    }
    if (replaced) {
        // Stopped outside the mutex, so the video thread can go on fetching lanes meanwhile. The
        // lane's drops are read after the stop and join the running total.
        replaced->stop();
        m_impl->droppedByRemovedLanes.fetch_add(replaced->droppedCount());
    }
    ZEQVideoOutput::addTarget(target, inputIndex);
}

void ZEQVideoCamera::removeTarget(const std::shared_ptr<ZEQVideoTarget>& target)
{
    std::shared_ptr<Lane> lane;
    {
        std::lock_guard lock(m_impl->mutex);
        // A target that was not added, or a null one, finds no lane and is just passed on to the
        // base class.
        auto found = m_impl->lanes.find(target.get());
        if (found != m_impl->lanes.end()) {
            lane = std::move(found->second);
            m_impl->lanes.erase(found);
        }
    }
    if (lane) {
        lane->stop();
        m_impl->droppedByRemovedLanes.fetch_add(lane->droppedCount());
    }
    ZEQVideoOutput::removeTarget(target);
}

void ZEQVideoCamera::removeAllTargets()
{
    std::map<ZEQVideoTarget*, std::shared_ptr<Lane>> lanes;
    {
        std::lock_guard lock(m_impl->mutex);
        // The swap empties the map in one step, so the video thread finds no lanes from its next
        // frame on while the old ones are stopped.
        lanes.swap(m_impl->lanes);
    }
    for (auto& entry : lanes) {
        entry.second->stop();
        m_impl->droppedByRemovedLanes.fetch_add(entry.second->droppedCount());
    }
    ZEQVideoOutput::removeAllTargets();
}

void ZEQVideoCamera::setRuntimeErrorHandler(std::function<void(const ZEQError& error)> handler)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->runtimeErrorHandler = std::move(handler);
}

std::uint64_t ZEQVideoCamera::oversizedFrameCount() const
{
    return m_impl->oversized.load();
}

std::uint64_t ZEQVideoCamera::capturedFrameCount() const
{
    return m_impl->captured.load();
}

// Counts per lane, not per frame: if two lanes drop the same frame, it counts twice, so the total
// can exceed the captured count. With 5 drops from removed lanes and 2 and 0 from present ones,
// the answer is 7.
std::uint64_t ZEQVideoCamera::droppedFrameCount() const
{
    std::uint64_t dropped = m_impl->droppedByRemovedLanes.load();
    for (const auto& lane : m_impl->currentLanes())
        dropped += lane->droppedCount();
    return dropped;
}
