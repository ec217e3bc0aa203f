#pragma once

#include <functional>
#include <string>

// The few interface sounds of the application shell (the lid's slide, the sounds it loads ahead
// for the first deck opening) go through here to the sound manager, which the application
// connects at start. Without a connection they are skipped. Main thread only.
namespace ZEQShellSounds {

struct Player {
    std::function<void(const std::string& key)> playSoundForKey;
    std::function<void(const std::string& key)> initSoundForKey;
};

void setPlayer(Player player);
void playSoundForKey(const std::string& key);
void initSoundForKey(const std::string& key);

} // namespace ZEQShellSounds
