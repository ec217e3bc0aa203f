#pragma once

#include <functional>
#include <string>

// The one way a screen plays an interface sound. Calls go to the shared sound manager unless a
// listener has taken its place: a test installs one to hear which sounds play and when, and the
// game plays nothing it did not ask for. Main thread only.
namespace ZEQInterfaceSounds {

void playSoundForKey(const std::string& key);
// Loads the key's sound ahead of time, so that its first play starts at once.
void initSoundForKey(const std::string& key);
void stopSoundForKey(const std::string& key);

// What hears the calls in the sound manager's place. An empty member ignores its calls.
struct Listener {
    std::function<void(const std::string& key)> playSoundForKey;
    std::function<void(const std::string& key)> initSoundForKey;
    std::function<void(const std::string& key)> stopSoundForKey;
};

// Puts `listener` in the sound manager's place until the object goes; listeners nest.
class ScopedListener {
public:
    explicit ScopedListener(Listener listener);
    // Only plays, which is what most listeners want to hear.
    explicit ScopedListener(std::function<void(const std::string& key)> playSoundForKey);
    ~ScopedListener();
    ScopedListener(const ScopedListener&) = delete;
    ScopedListener& operator=(const ScopedListener&) = delete;

private:
    Listener* m_previous = nullptr;
    Listener m_listener;
};

} // namespace ZEQInterfaceSounds
