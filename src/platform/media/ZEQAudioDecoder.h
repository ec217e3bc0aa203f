#pragma once

#include "ZEQError.h"
#include "ZEQValue.h"

#include <cstdint>
#include <vector>

// Interleaved signed 16-bit samples.
struct ZEQPCMAudio {
    int sampleRate = 44100;
    int channelCount = 2;
    std::vector<std::int16_t> samples;

    std::size_t frameCount() const { return channelCount > 0 ? samples.size() / static_cast<std::size_t>(channelCount) : 0; }
    double durationSeconds() const { return sampleRate > 0 ? static_cast<double>(frameCount()) / sampleRate : 0; }
};

// Decodes a whole sound file held in memory (CAF, WAV, and whatever else FFmpeg reads) into PCM of
// the given rate and channel count.
ZEQResult<ZEQPCMAudio> ZEQDecodeAudio(const ZEQData& file, int sampleRate = 44100, int channelCount = 2);
