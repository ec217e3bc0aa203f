/*
 * Checks that a scoped listener receives the calls made through the static sound functions, and
 * that listeners nest. The tests collect what is heard in local vectors, declared before the
 * listeners because the lambdas keep references to them.
 */
#include "ZEQInterfaceSounds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ZEQInterfaceSounds, AListenerHearsEveryCallInTheManagersPlace)
{
    std::vector<std::string> heard;
    // The handlers stand in the order play, init, stop, unlike the calls below, so the prefixes
    // prove that each call reaches its own handler.
    ZEQInterfaceSounds::ScopedListener listener(ZEQInterfaceSounds::Listener{
        [&](const std::string& key) { heard.push_back("play " + key); },
        [&](const std::string& key) { heard.push_back("init " + key); },
        [&](const std::string& key) { heard.push_back("stop " + key); },
    });
    ZEQInterfaceSounds::initSoundForKey("GetReady");
    ZEQInterfaceSounds::playSoundForKey("GetReady");
    ZEQInterfaceSounds::stopSoundForKey("GetReady");
    EXPECT_EQ(heard, (std::vector<std::string>{"init GetReady", "play GetReady", "stop GetReady"}));
}

TEST(ZEQInterfaceSounds, AnInnerListenerHearsUntilItGoesThenTheOuterOneAgain)
{
    std::vector<std::string> outer;
    std::vector<std::string> inner;
    ZEQInterfaceSounds::ScopedListener outerListener([&](const std::string& key) { outer.push_back(key); });
    ZEQInterfaceSounds::playSoundForKey("SoundCorrect");
    {
        ZEQInterfaceSounds::ScopedListener innerListener([&](const std::string& key) { inner.push_back(key); });
        ZEQInterfaceSounds::playSoundForKey("SoundPass");
        // A play-only listener ignores loads and stops; they do not reach the manager either.
        ZEQInterfaceSounds::initSoundForKey("SoundPass");
        ZEQInterfaceSounds::stopSoundForKey("SoundPass");
    }
    // The inner listener ended with its block, so this play reaches the outer one, which never
    // heard SoundPass.
    ZEQInterfaceSounds::playSoundForKey("SoundFinished");
    EXPECT_EQ(outer, (std::vector<std::string>{"SoundCorrect", "SoundFinished"}));
    EXPECT_EQ(inner, (std::vector<std::string>{"SoundPass"}));
}

} // namespace
