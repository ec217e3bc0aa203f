#pragma once

#include <functional>
#include <string>

// The game screen's way to its sounds: the shared sound manager, or a listener that a test puts
// in its place to hear which sounds the round plays and when. Main thread only.
namespace ZEQGameSounds {

void playSoundForKey(const std::string& key);
// An empty function puts the sound manager back.
void setPlayer(std::function<void(const std::string& key)> player);

} // namespace ZEQGameSounds
