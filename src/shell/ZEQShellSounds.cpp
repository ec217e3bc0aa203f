/*
 * Forwards sound requests to a replaceable pair of callbacks, each of which may be empty; an empty
 * one makes its request do nothing.
 */
#include "ZEQShellSounds.h"

namespace ZEQShellSounds {

namespace {
Player& player()
{
    static Player* p = new Player();
    return *p;
}
} // namespace

void setPlayer(Player newPlayer)
{
    player() = std::move(newPlayer);
}

void playSoundForKey(const std::string& key)
{
    if (player().playSoundForKey)
        player().playSoundForKey(key);
}

void initSoundForKey(const std::string& key)
{
    if (player().initSoundForKey)
        player().initSoundForKey(key);
}

} // namespace ZEQShellSounds
