#pragma once

// The pieces that join the capture pipeline: video targets and outputs, and audio targets.
// A source hands every frame to its targets; filters are both. Delivery is synchronous: a stage
// that must not hold up its source (the camera) puts a bounded lane in between (ZEQVideoCamera).

#include "ZEQVideoFrame.h"

#include <memory>
#include <mutex>
#include <vector>

class ZEQVideoTarget {
public:
    virtual ~ZEQVideoTarget() = default;
    // Called on the thread of the source that produced the frame; must not block for long.
    virtual void receiveVideoFrame(const ZEQVideoFrame& frame, int inputIndex) = 0;
    // The source at `inputIndex` no longer feeds this target.
    virtual void inputRemoved(int inputIndex) {}
};

class ZEQVideoOutput {
public:
    virtual ~ZEQVideoOutput() = default;

    virtual void addTarget(const std::shared_ptr<ZEQVideoTarget>& target, int inputIndex = 0);
    virtual void removeTarget(const std::shared_ptr<ZEQVideoTarget>& target);
    virtual void removeAllTargets();
    std::vector<std::shared_ptr<ZEQVideoTarget>> targets() const;

protected:
    void deliverFrame(const ZEQVideoFrame& frame) const;

private:
    struct Link {
        std::shared_ptr<ZEQVideoTarget> target;
        int inputIndex = 0;
    };
    mutable std::mutex m_mutex;
    std::vector<Link> m_links;
};

// A stretch of microphone samples: mono, 32-bit float, at `sampleRate`, starting at `time`
// (seconds of the shared clock).
struct ZEQAudioBuffer {
    static constexpr int kSampleRate = 44100;
    double time = 0;
    std::vector<float> samples;
};

class ZEQAudioTarget {
public:
    virtual ~ZEQAudioTarget() = default;
    // Called on the microphone's capture thread; must not block for long.
    virtual void receiveAudioBuffer(const ZEQAudioBuffer& buffer) = 0;
};
