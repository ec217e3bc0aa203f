#include "ZEQAudioPlayer.h"

#include "ZEQAudioDecoder.h"
#include "ZEQFileIO.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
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
    auto first = tickTock();
    auto second = ZEQAudioPlayer::playerWithData(soundFile("Round End Buzzer"));
    ASSERT_TRUE(first && second.ok());
    // Calls that waited for their sounds would take the sounds' 1.3 seconds together.
    auto started = std::chrono::steady_clock::now();
    first->play();
    second.value()->play();
    first->setCurrentTime(0);
    first->setVolume(0.5f);
    second.value()->stop();
    auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_LT(elapsed, std::chrono::milliseconds(1200)) << "no call waits for a sound";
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
