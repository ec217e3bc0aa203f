/*
 * Keeps the chosen category in one object, built on first use, and takes the same mutex to read
 * and write it, so threads may call in freely.
 */
#include "ZEQAudioSession.h"

ZEQAudioSession& ZEQAudioSession::sharedInstance()
{
    static ZEQAudioSession session;
    return session;
}

void ZEQAudioSession::setCategory(ZEQAudioSessionCategory category)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_category = category;
}

ZEQAudioSessionCategory ZEQAudioSession::category() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_category;
}

const char* ZEQAudioSession::nameOfCategory(ZEQAudioSessionCategory category)
{
    switch (category) {
    case ZEQAudioSessionCategorySoloAmbient:
        return "solo-ambient";
    case ZEQAudioSessionCategoryPlayback:
        return "playback";
    case ZEQAudioSessionCategoryPlayAndRecord:
        return "play-and-record";
    }
    // Reached only by a value outside the enumerators, such as 3 cast to the type.
    return "unknown";
}
