/*
 * Exercises the sound manager against real audio files: which file a key names, how players are
 * made and kept, and what happens when a file or key is no good. Playback is timed on a virtual
 * clock that the test moves itself, so no test waits for a sound to end. The failure test swaps
 * the shared application environment for one whose resources folder starts empty, and puts the old
 * one back when it ends.
 */
#include "ZEQSoundManager.h"

#include "ZEQAppEnvironment.h"
#include "ZEQAudioDecoder.h"
#include "ZEQAudioPlayer.h"
#include "ZEQFileIO.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

namespace {

// Resources in a folder of the test's own, holding only the sounds it copies there.
class SoundFolder {
public:
    SoundFolder()
        : m_path(ZEQTest::makeTemporaryFolder("sounds"))
    {
        ZEQAppEnvironment::Options options;
        options.containerPath = ZEQTest::makeTemporaryFolder("sounds-container");
        options.resourcesPath = m_path;
        // The current environment must be saved before the new one is installed, or the destructor
        // would have nothing but this folder's own to restore.
        m_previous = ZEQAppEnvironment::sharedPointer();
        ZEQTest::LogCapture quiet; // the folder has no Info.plist
        ZEQAppEnvironment::setShared(std::make_shared<ZEQAppEnvironment>(options));
    }
    ~SoundFolder() { ZEQAppEnvironment::setShared(m_previous); }

    // Takes the name without its extension. It throws if the source is missing or the file was
    // already copied, since copy_file does not overwrite by default.
    void copy(const std::string& fileName)
    {
        std::filesystem::copy_file(ZEQTest::resourcesPath() + "/" + fileName + ".caf", m_path + "/" + fileName + ".caf");
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    std::shared_ptr<ZEQAppEnvironment> m_previous;
};

} // namespace

TEST(ZEQSoundManager, EveryKeyHasItsOwnShortSoundInTheResources)
{
    const std::map<std::string, std::string> expected = {
        {"SoundBoxCoverSlideOff", "Box Cover Slide Off"},
        {"SoundCountdown", "321"},
        {"SoundCorrect", "Correct Chime"},
        {"CreditsClose", "Credits Close"},
        {"CreditsOpen", "Credits Open"},
        {"SoundPass", "Pass"},
        {"SoundFinished", "Round End Buzzer"},
        {"DeckFlip", "Deck Flip"},
        {"DeckFlipReverse", "Deck Flip Reverse"},
        {"DeckZoom", "Deck Zoom"},
        {"DeckPickUpToDrag", "Deck Pick Up To Drag"},
        {"DeckPutBack", "Deck Put Back"},
        {"DeckSlideIntoBox", "Deck Slide Into Box"},
        {"GetReady", "Get Ready"},
        {"IAPComplete", "IAP Complete"},
        {"ShortcutsDown", "Shortcuts Down"},
        {"ShortcutsUp", "Shortcuts Up"},
        {"ScoreCard", "Score Card"},
        {"ScoreCardCorrect", "Score Card Correct"},
        {"DrawNewCard", "Draw New Card"},
        {"InstructionalCard", "Instructional Card"},
        {"TimeLowLoop", "Time Low Loop"},
        {"TearOff", "TearOff"},
        {"ButtonDown", "ButtonDown"},
        {"ButtonUp", "ButtonUp"},
        {"SuccessfulFacebookShare", "Successful Facebook Share"},
        {"Print", "Print"},
    };
    // The whole table is compared, so a key that is added, dropped or renamed fails here as well
    // as one with a changed file.
    EXPECT_EQ(ZEQSoundManager::soundFileNames(), expected);

    ZEQSoundManager manager;
    std::set<std::size_t> fingerprints;
    for (const auto& [key, fileName] : expected) {
        SCOPED_TRACE(key);
        auto player = manager.playerForKey(key);
        ASSERT_TRUE(player);
        EXPECT_EQ(manager.playerForKey(key), player) << "a player is made once and kept";
        EXPECT_GT(player->duration(), 0.03);
        EXPECT_LT(player->duration(), 1.0);
        EXPECT_FLOAT_EQ(player->volume(), 1.0f);
        auto file = ZEQFileIO::readFile(ZEQTest::resourcesPath() + "/" + fileName + ".caf");
        ASSERT_TRUE(file.ok());
        auto audio = ZEQDecodeAudio(file.value());
        ASSERT_TRUE(audio.ok());
        // The decoded samples are compared rather than the files, so two files that differ only in
        // their headers still count as the same sound. The byte length is the sample count times
        // two, as each sample is 16 bits.
        std::string samples(reinterpret_cast<const char*>(audio.value().samples.data()),
                            audio.value().samples.size() * sizeof(std::int16_t));
        // Equal samples give equal hashes and a set drops duplicates, so the 27 keys must leave 27
        // entries.
        fingerprints.insert(std::hash<std::string>{}(samples));
    }
    EXPECT_EQ(fingerprints.size(), expected.size()) << "no two keys sound the same";
}

TEST(ZEQSoundManager, ASoundAskedForAgainWhilePlayingStartsOver)
{
    ZEQScopedVirtualClock clock;
    ZEQSoundManager manager;
    manager.playSoundForKey("TimeLowLoop");
    auto player = manager.playerForKey("TimeLowLoop");
    ASSERT_TRUE(player);
    EXPECT_TRUE(player->isPlaying());
    // Stops partway through the sound, so that the second request arrives while the player is
    // still running.
    clock->advance(0.3);
    manager.playSoundForKey("TimeLowLoop");
    EXPECT_EQ(manager.playerForKey("TimeLowLoop"), player) << "the same player, so the sound is not doubled";
    EXPECT_TRUE(player->isPlaying());
    EXPECT_DOUBLE_EQ(player->currentTime(), 0);
    // The sound lasts between 0.45 and 0.55 seconds, which these two steps bracket. Without the
    // rewind the position would now be 0.3 + 0.45 = 0.75, past the end, and the player would have
    // stopped.
    clock->advance(0.45);
    EXPECT_TRUE(player->isPlaying()) << "it plays its whole length again from the rewind";
    clock->advance(0.1);
    EXPECT_FALSE(player->isPlaying());

    // Another key plays at the same time.
    manager.playSoundForKey("TimeLowLoop");
    // Starting a second key must leave the first player running, and stopping it again goes by
    // key.
    manager.playSoundForKey("SoundPass");
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(manager.playerForKey("SoundPass")->isPlaying());
    manager.stopSoundForKey("SoundPass");
    EXPECT_FALSE(manager.playerForKey("SoundPass")->isPlaying());
}

TEST(ZEQSoundManager, PreloadingMakesThePlayerWithoutPlaying)
{
    ZEQSoundManager manager;
    manager.initSoundForKey("DeckZoom");
    auto player = manager.playerForKey("DeckZoom");
    ASSERT_TRUE(player);
    EXPECT_FALSE(player->isPlaying());
}

TEST(ZEQSoundManager, AMissingSoundIsLoggedEachTimeAndNeverCached)
{
    // The folder comes first so that the manager looks for its files there, and the log capture
    // comes last so that it holds the manager's lines alone.
    SoundFolder folder;
    ZEQSoundManager manager;
    ZEQTest::LogCapture log;
    manager.playSoundForKey("SoundPass");
    manager.playSoundForKey("SoundPass");
    EXPECT_FALSE(manager.playerForKey("SoundPass"));
    // Two plays and one lookup each try to make the player and each log a line. This is an
    // assertion because the next line indexes the log.
    ASSERT_EQ(log.lines().size(), 3u);
    // Searching backwards from position 0 tests for a prefix, so the error text after it is left
    // open.
    EXPECT_EQ(log.lines()[0].rfind("Cound not create player for sound file Pass (at (null)) – error ", 0), 0u) << log.lines()[0];

    // A file that cannot be decoded is named with its location.
    ZEQFileIO::writeFileAtomically(folder.path() + "/Print.caf", std::string("not a sound"));
    EXPECT_FALSE(manager.playerForKey("Print"));
    EXPECT_TRUE(log.contains("Cound not create player for sound file Print (at " + folder.path() + "/Print.caf) – error "));

    // The next request tries again.
    folder.copy("Pass");
    // The same manager failed for this key three times above, so a remembered failure would still
    // give no player although the file now exists.
    EXPECT_TRUE(manager.playerForKey("SoundPass"));
}

TEST(ZEQSoundManager, EmptyAndUnknownKeysHaveNoSound)
{
    ZEQSoundManager manager;
    ZEQTest::LogCapture log;
    manager.playSoundForKey("");
    manager.stopSoundForKey("");
    EXPECT_FALSE(manager.playerForKey(""));
    EXPECT_FALSE(manager.playerForKey("NoSuchSound"));
    // Unlike a known key whose file is missing, a key outside the table is passed over in silence.
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(&ZEQSoundManager::sharedSoundManager(), &ZEQSoundManager::sharedSoundManager());
}
