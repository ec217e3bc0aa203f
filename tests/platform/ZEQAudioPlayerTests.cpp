#include "ZEQAudioPlayer.h"

#include "ZEQAudioDecoder.h"
#include "ZEQFileIO.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The build synthesises the interface sounds into the resources; the tick-tock is 0.5 s long.
ZEQData soundFile(const std::string& name)
{
    auto data = ZEQFileIO::readFile(ZEQTest::resourcesPath() + "/" + name + ".caf");
    EXPECT_TRUE(data.ok()) << name;
    return data.ok() ? data.value() : ZEQData{};
}

std::shared_ptr<ZEQAudioPlayer> tickTock()
{
    auto player = ZEQAudioPlayer::playerWithData(soundFile("Time Low Loop"));
    EXPECT_TRUE(player.ok());
    return player.ok() ? player.value() : nullptr;
}

// A WAV file of a quiet 440 Hz tone: 16-bit mono at 8 kHz.
ZEQData toneWav(double seconds)
{
    const auto frames = static_cast<std::uint32_t>(seconds * 8000);
    ZEQData data;
    auto text = [&](const char* four) { data.insert(data.end(), four, four + 4); };
    auto number = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    text("RIFF");
    number(36 + frames * 2, 4);
    text("WAVE");
    text("fmt ");
    number(16, 4);
    number(1, 2); // PCM
    number(1, 2); // mono
    number(8000, 4);
    number(8000 * 2, 4);
    number(2, 2);
    number(16, 2);
    text("data");
    number(frames * 2, 4);
    for (std::uint32_t i = 0; i < frames; ++i)
        number(static_cast<std::uint16_t>(static_cast<std::int16_t>(2000 * std::sin(2 * M_PI * 440 * i / 8000.0))), 2);
    return data;
}

} // namespace

TEST(ZEQAudioDecoder, DecodesACafFileToInterleavedSamples)
{
    auto audio = ZEQDecodeAudio(soundFile("Time Low Loop"), 44100, 2);
    ASSERT_TRUE(audio.ok()) << audio.error().description();
    EXPECT_EQ(audio.value().sampleRate, 44100);
    EXPECT_EQ(audio.value().channelCount, 2);
    EXPECT_NEAR(audio.value().durationSeconds(), 0.5, 0.01);
    // The file is mono: both channels carry the same tick.
    bool audible = false;
    for (std::size_t i = 0; i + 1 < audio.value().samples.size(); i += 2) {
        EXPECT_EQ(audio.value().samples[i], audio.value().samples[i + 1]);
        audible = audible || audio.value().samples[i] != 0;
    }
    EXPECT_TRUE(audible);

    auto resampled = ZEQDecodeAudio(soundFile("Time Low Loop"), 22050, 1);
    ASSERT_TRUE(resampled.ok());
    EXPECT_NEAR(resampled.value().durationSeconds(), 0.5, 0.01);
}

TEST(ZEQAudioDecoder, RefusesWhatIsNoSound)
{
    struct Case {
        const char* name;
        ZEQData data;
    };
    ZEQData truncated = soundFile("Pass");
    truncated.resize(60);
    const Case cases[] = {
        {"empty", {}},
        {"text", ZEQData{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
        {"header-only", truncated},
    };
    ZEQTest::LogCapture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto audio = ZEQDecodeAudio(c.data);
        EXPECT_FALSE(audio.ok());
        auto player = ZEQAudioPlayer::playerWithData(c.data);
        EXPECT_FALSE(player.ok());
    }
}

TEST(ZEQAudioPlayer, PlaysByTheClockAndRewinds)
{
    ZEQScopedVirtualClock clock;
    auto player = tickTock();
    ASSERT_TRUE(player);
    EXPECT_NEAR(player->duration(), 0.5, 0.01);
    EXPECT_FALSE(player->isPlaying());

    EXPECT_TRUE(player->play());
    EXPECT_TRUE(player->isPlaying());
    clock->advance(0.3);
    EXPECT_NEAR(player->currentTime(), 0.3, 1e-9);

    // Back to the start while playing: it goes on playing from 0 and ends 0.5 s later.
    player->setCurrentTime(0);
    EXPECT_TRUE(player->isPlaying());
    clock->advance(0.45);
    EXPECT_TRUE(player->isPlaying());
    clock->advance(0.1);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_DOUBLE_EQ(player->currentTime(), 0) << "a sound that ended plays again from the start";

    // Stop keeps the position; play continues from there.
    player->play();
    clock->advance(0.2);
    player->stop();
    EXPECT_FALSE(player->isPlaying());
    clock->advance(5);
    EXPECT_NEAR(player->currentTime(), 0.2, 1e-9);
    player->play();
    clock->advance(0.29);
    EXPECT_TRUE(player->isPlaying());
    clock->advance(0.02);
    EXPECT_FALSE(player->isPlaying());
}

TEST(ZEQAudioPlayer, NeverBlocksAndIsSilentWithoutADevice)
{
    bool device = ZEQAudioPlayer::isOutputAvailable();
    ZEQTest::LogCapture log;
    // Two sounds of half a minute each: a call that waited for its sound would take five times the
    // bound, however busy the machine, and the first sound would have ended by the last call.
    auto first = ZEQAudioPlayer::playerWithData(toneWav(30));
    auto second = ZEQAudioPlayer::playerWithData(toneWav(30));
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_NEAR(first.value()->duration(), 30, 0.01);
    auto started = std::chrono::steady_clock::now();
    first.value()->play();
    second.value()->play();
    first.value()->setCurrentTime(0);
    first.value()->setVolume(0.5f);
    second.value()->stop();
    auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_LT(elapsed, std::chrono::seconds(6)) << "no call waits for a sound";
    EXPECT_TRUE(first.value()->isPlaying()) << "the first sound plays on after the calls";
    if (!device) {
        // The machine's lack of a sound device was reported once, before this test.
        EXPECT_TRUE(log.lines().empty());
    }
}

// On a machine without sound, Qt's sound back end would print its own complaint about the sound
// server; the game says once, in plain words, that sounds are silent.
TEST(ZEQAudioPlayer, AMachineWithoutSoundIsToldOnceWithoutTheLibrariesNoise)
{
    // In a fresh process, where the output has not been looked for yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool available = false;
            const std::string said = ZEQTest::standardErrorOf([&] {
                available = ZEQAudioPlayer::isOutputAvailable();
                available = ZEQAudioPlayer::isOutputAvailable() || available;
            });
            const bool quiet = ZEQTest::occurrences(said, "PulseAudioService") == 0
                               && (available
                                   || (ZEQTest::occurrences(said, "Sounds are silent: ") == 1 && ZEQTest::occurrences(said, "\n") == 1));
            std::fprintf(stderr, "%s%s", quiet ? "quiet\n" : "said:\n", said.c_str());
            std::exit(quiet ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "quiet");
}
