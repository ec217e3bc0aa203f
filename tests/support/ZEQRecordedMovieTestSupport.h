#pragma once

#include "ZEQClock.h"
#include "ZEQMoviePlayer.h"
#include "ZEQQueue.h"
#include "ZEQMovieWriterTestSupport.h"
#include "ZEQVideoMovieWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

namespace ZEQTest {

// Writes a movie as a round's recording is written (H.264 with mono AAC in a QuickTime file),
// with frames whose grey level rises from frame to frame, so that a test can tell them apart.
// The shared clock must be a virtual one (a ZEQScopedVirtualClock): the writer stamps frames with
// it, and the movie ends exactly `seconds` after its start.
inline bool writeRecordedMovie(ZEQVirtualClock& clock, const std::string& path, double seconds, ZEQPixelSize size = {160, 120},
                               int framesPerSecond = 30, bool withSound = true)
{
    ZEQVideoMovieWriter writer(path, size);
    writer.setEncoderThreadCount(1);
    if (withSound)
        writer.setHasAudioTrack(true);
    if (!writer.startRecording().ok())
        return false;
    const double start = clock.monotonicSeconds();
    const int frames = static_cast<int>(std::lround(seconds * framesPerSecond));
    const double step = 1.0 / framesPerSecond;
    for (int index = 0; index < frames; ++index) {
        const double time = clock.monotonicSeconds();
        const auto level = static_cast<std::uint32_t>(20 + (200 * index) / std::max(1, frames - 1));
        const std::uint32_t argb = 0xFF000000u | (level << 16) | (level << 8) | level;
        writer.receiveVideoFrame(ZEQVideoFrame::fromImage(ZEQImage::make(size.width, size.height, 1.0, argb), time), 0);
        // The writer drops frames it cannot take in time, as the camera needs; here every frame
        // must arrive, so each waits (in real time) for the one before it to be encoded.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (writer.statistics().videoFramesEncoded + writer.statistics().videoFramesDropped < static_cast<std::uint64_t>(index)
               && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (withSound) {
            ZEQAudioBuffer sound;
            sound.time = time;
            const auto count = static_cast<std::size_t>(ZEQAudioBuffer::kSampleRate * step);
            sound.samples.resize(count);
            for (std::size_t i = 0; i < count; ++i)
                sound.samples[i] = static_cast<float>(0.2 * std::sin(2 * M_PI * 440 * (time - start + i / 44100.0)));
            writer.receiveAudioBuffer(sound);
        }
        clock.advance(step);
    }
    clock.advance(std::max(0.0, start + seconds - clock.monotonicSeconds()));
    return !finishRecordingAndWait(writer).has_value();
}

// Writes the first part of a movie file elsewhere, as a recording cut off by a full disk would be.
inline void writeTruncatedCopy(const std::string& from, const std::string& to, double fraction)
{
    std::ifstream in(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << bytes.substr(0, static_cast<std::size_t>(bytes.size() * fraction));
}

// Whether the player's next picture is decoded (or none will come), so that virtual time can move
// on without the machine's speed deciding what is shown.
inline bool playerIsFedAhead(const ZEQMoviePlayer& player)
{
    if (player.rate() == 0)
        return true;
    const auto statistics = player.statistics();
    return !player.isWaitingToPlay() && (statistics.framesQueued > 0 || statistics.decodingEnded);
}

// Moves time on a display frame at a time (with `advanceFrame`), waiting in real time before
// each frame until the players' next pictures are decoded (a few seconds at most).
// The player's own tests, below the view layer, step with it too, so it waits on the main queue
// itself rather than through ui::Testing; screen tests pass ui::Testing::advance as the frame.
inline void stepPlayers(const std::vector<const ZEQMoviePlayer*>& players, double seconds, const std::function<void(double)>& advanceFrame)
{
    constexpr double frame = 1.0 / 60.0;
    for (double elapsed = 0; elapsed < seconds - 1e-9; elapsed += frame) {
        ZEQQueue::runMainUntil(
            [&] {
                for (const auto* player : players)
                    if (player && !playerIsFedAhead(*player))
                        return false;
                return true;
            },
            5.0);
        advanceFrame(frame);
    }
}

} // namespace ZEQTest
