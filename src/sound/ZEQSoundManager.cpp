/*
 * Turns a key into a sound: the table gives a file name, the environment its path, and the file's
 * bytes become a player kept in m_playersDict. Play, init and stop all go through playerForKey, so
 * whichever comes first for a key does the loading and later calls find the player in the map.
 */
#include "ZEQSoundManager.h"

#include "ZEQAppEnvironment.h"
#include "ZEQAudioPlayer.h"
#include "ZEQFileIO.h"
#include "ZEQLog.h"

#include <mutex>
#include <optional>

namespace {

ZEQResult<std::shared_ptr<ZEQAudioPlayer>> loadPlayer(const std::string& fileName, const std::optional<std::string>& path)
{
    // A missing path becomes an ordinary error, so playerForKey has one place that logs both
    // absent and unreadable files.
    if (!path)
        return ZEQFileError(ZEQFileReadNoSuchFileError, fileName + ".caf", "The sound file is not among the resources.");
    auto contents = ZEQFileIO::readFile(*path);
    if (!contents)
        return contents.error();
    return ZEQAudioPlayer::playerWithData(contents.value());
}

} // namespace

ZEQSoundManager& ZEQSoundManager::sharedSoundManager()
{
    static std::once_flag once;
    static ZEQSoundManager* manager = nullptr;
    // The manager is never deleted, so it is still there when static objects are destroyed at
    // exit.
    std::call_once(once, [] { manager = new ZEQSoundManager(); });
    return *manager;
}

const std::map<std::string, std::string>& ZEQSoundManager::soundFileNames()
{
    static const std::map<std::string, std::string> table = {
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
    return table;
}

void ZEQSoundManager::playSoundForKey(const std::string& key)
{
    if (key.empty())
        return;
    auto player = playerForKey(key);
    if (!player)
        return;
    // A sound that is still playing starts over without stopping, so it is never doubled.
    if (player->isPlaying())
        player->setCurrentTime(0);
    else
        player->play();
}

void ZEQSoundManager::initSoundForKey(const std::string& key)
{
    // The returned player can be dropped here because the map keeps it.
    playerForKey(key);
}

void ZEQSoundManager::stopSoundForKey(const std::string& key)
{
    if (key.empty())
        return;
    // Stopping a key that was never played loads its player first.
    if (auto player = playerForKey(key))
        player->stop();
}

std::shared_ptr<ZEQAudioPlayer> ZEQSoundManager::playerForKey(const std::string& key)
{
    if (key.empty())
        return nullptr;
    auto cached = m_playersDict.find(key);
    if (cached != m_playersDict.end())
        return cached->second;
    // Every caller uses a key of the table; any other key has no sound.
    const auto& table = soundFileNames();
    auto entry = table.find(key);
    // An unknown key gives nullptr without a log line, unlike a file that fails to load.
    if (entry == table.end())
        return nullptr;

    const std::string& fileName = entry->second;
    auto path = ZEQAppEnvironment::shared().pathForResource(fileName, "caf");
    auto player = loadPlayer(fileName, path);
    if (!player) {
        ZEQLog("Cound not create player for sound file " + fileName + " (at " + (path ? *path : "(null)") + ") – error "
               + player.error().description());
        // Nothing is stored on failure, so the next call for this key tries the file again.
        return nullptr;
    }
    // Set once, before the player is stored; a player found in the map comes back with its volume
    // untouched.
    player.value()->setVolume(1.0f);
    m_playersDict.emplace(key, player.value());
    return player.value();
}
