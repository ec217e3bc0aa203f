#pragma once

#include <map>
#include <memory>
#include <string>

class ZEQAudioPlayer;

// Plays the application's short interface sounds by key ("SoundCorrect", "GetReady", ...). Each
// key names a ".caf" file of the resources; its player is made on first use and kept for the life
// of the process. A sound asked for while it still plays starts over; sounds of different keys
// play together. Main thread only.
class ZEQSoundManager {
public:
    ZEQSoundManager() = default;
    ZEQSoundManager(const ZEQSoundManager&) = delete;
    ZEQSoundManager& operator=(const ZEQSoundManager&) = delete;

    // The one manager of the process, made on first use.
    static ZEQSoundManager& sharedSoundManager();

    // The sound table: every key and the base name of its file.
    static const std::map<std::string, std::string>& soundFileNames();

    // An empty key does nothing.
    void playSoundForKey(const std::string& key);
    // Loads the key's sound ahead of time, so that its first play starts at once.
    void initSoundForKey(const std::string& key);
    void stopSoundForKey(const std::string& key);
    // The key's player, made and kept on first use; nullptr (and a log line, each time) when its
    // file is missing or cannot be read.
    std::shared_ptr<ZEQAudioPlayer> playerForKey(const std::string& key);

private:
    std::map<std::string, std::shared_ptr<ZEQAudioPlayer>> m_playersDict;
};
