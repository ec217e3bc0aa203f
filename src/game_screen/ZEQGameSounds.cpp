/*
 * Sends each sound key to the player set in the sound manager's place or, without one, to the
 * manager itself, choosing anew at every call.
 */
#include "ZEQGameSounds.h"

#include "ZEQSoundManager.h"

namespace {

std::function<void(const std::string&)>& player()
{
    // Built on first use, so it is ready however early a caller sets a player.
    static std::function<void(const std::string&)> slot;
    return slot;
}

} // namespace

namespace ZEQGameSounds {

void playSoundForKey(const std::string& key)
{
    if (player())
        player()(key);
    else
        ZEQSoundManager::sharedSoundManager().playSoundForKey(key);
}

void setPlayer(std::function<void(const std::string&)> newPlayer)
{
    player() = std::move(newPlayer);
}

} // namespace ZEQGameSounds
