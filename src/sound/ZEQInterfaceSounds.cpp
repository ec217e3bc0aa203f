/*
 * Sends each call to the installed listener, or to the shared sound manager when there is none. A
 * listener takes the call over completely: an empty member swallows it instead of letting it
 * through. ScopedListener swaps one process-wide pointer on construction and puts the former one
 * back on destruction, so nested objects must end in reverse order.
 */
#include "ZEQInterfaceSounds.h"

#include "ZEQSoundManager.h"

namespace ZEQInterfaceSounds {

namespace {

// The listener in the manager's place, or nullptr.
Listener*& currentListener()
{
    static Listener* listener = nullptr;
    return listener;
}

} // namespace

void playSoundForKey(const std::string& key)
{
    if (Listener* listener = currentListener()) {
        if (listener->playSoundForKey)
            listener->playSoundForKey(key);
        return;
    }
    ZEQSoundManager::sharedSoundManager().playSoundForKey(key);
}

void initSoundForKey(const std::string& key)
{
    if (Listener* listener = currentListener()) {
        if (listener->initSoundForKey)
            listener->initSoundForKey(key);
        return;
    }
    ZEQSoundManager::sharedSoundManager().initSoundForKey(key);
}

void stopSoundForKey(const std::string& key)
{
    if (Listener* listener = currentListener()) {
        if (listener->stopSoundForKey)
            listener->stopSoundForKey(key);
        return;
    }
    ZEQSoundManager::sharedSoundManager().stopSoundForKey(key);
}

ScopedListener::ScopedListener(Listener listener)
    : m_previous(currentListener())
    , m_listener(std::move(listener))
{
    // The pointer leads into this object, so copying is deleted. m_previous was read before this
    // line overwrites it.
    currentListener() = &m_listener;
}

ScopedListener::ScopedListener(std::function<void(const std::string& key)> playSoundForKey)
    : ScopedListener(Listener{std::move(playSoundForKey), {}, {}})
{
}

ScopedListener::~ScopedListener()
{
    currentListener() = m_previous;
}

} // namespace ZEQInterfaceSounds
