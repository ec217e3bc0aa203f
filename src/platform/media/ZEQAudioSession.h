#pragma once

#include <mutex>

enum ZEQAudioSessionCategory : int {
    ZEQAudioSessionCategorySoloAmbient = 0,
    ZEQAudioSessionCategoryPlayback = 1,
    ZEQAudioSessionCategoryPlayAndRecord = 2,
};

// The application's one audio session. Screens set the category that suits them (play-and-record
// during a round, playback for full-screen movies, solo-ambient otherwise). The desktop has no
// routing to change, so the session only keeps the category for whoever asks. Thread-safe.
class ZEQAudioSession {
public:
    static ZEQAudioSession& sharedInstance();

    void setCategory(ZEQAudioSessionCategory category);
    ZEQAudioSessionCategory category() const;

    static const char* nameOfCategory(ZEQAudioSessionCategory category);

private:
    ZEQAudioSession() = default;

    mutable std::mutex m_mutex;
    ZEQAudioSessionCategory m_category = ZEQAudioSessionCategorySoloAmbient;
};

// Posted by the session when the sound's route changes (headphones plugged in or out). The desktop
// reports none; movie screens still listen so that they play on when one is posted.
inline constexpr const char* ZEQAudioSessionRouteChangeNotification = "ZEQAudioSessionRouteChangeNotification";
