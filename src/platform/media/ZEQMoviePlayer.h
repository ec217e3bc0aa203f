#pragma once

#include "ZEQError.h"
#include "ZEQImage.h"
#include "ZEQVideoFrame.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

// Posted on the main queue, with the item as the sender, when a player has played an item to its
// end (after its last repeat). An item that never became ready to play never posts it.
inline constexpr const char* ZEQMoviePlayerItemDidPlayToEndTimeNotification = "ZEQMoviePlayerItemDidPlayToEndTimeNotification";

// A movie to play, possibly repeated a number of times in a row (one item that plays the movie N
// times without a gap and ends once). It is read (with ZEQMovieReader) in the background once it
// becomes a player's current item, and then reports itself ready to play or failed. Main thread
// only.
class ZEQMoviePlayerItem : public std::enable_shared_from_this<ZEQMoviePlayerItem> {
public:
    enum Status : int { StatusUnknown = 0, StatusReadyToPlay = 1, StatusFailed = 2 };

    // None for an empty location. A repeat count below 1 counts as 1.
    static std::shared_ptr<ZEQMoviePlayerItem> playerItemWithURL(const std::string& url, int repeatCount = 1);

    const std::string& url() const { return m_url; }
    int repeatCount() const { return m_repeatCount; }
    Status status() const { return m_status; }
    const std::optional<ZEQError>& error() const { return m_error; }
    // The whole item: the movie's length times the repeat count (0 until ready).
    double duration() const { return m_movieDuration * m_repeatCount; }
    // One pass of the movie.
    double movieDuration() const { return m_movieDuration; }
    ZEQPixelSize presentationSize() const { return m_presentationSize; }
    bool hasAudio() const { return m_hasAudio; }

    // Called on the main queue after each change of the status. Answers a number for removal.
    int addStatusObserver(std::function<void(Status)> observer);
    void removeStatusObserver(int observer);

    // Starts reading the movie, once.
    void load();

private:
    ZEQMoviePlayerItem(std::string url, int repeatCount)
        : m_url(std::move(url))
        , m_repeatCount(repeatCount)
    {
    }
    void setStatus(Status status);

    std::string m_url;
    int m_repeatCount = 1;
    Status m_status = StatusUnknown;
    std::optional<ZEQError> m_error;
    double m_movieDuration = 0;
    ZEQPixelSize m_presentationSize;
    bool m_hasAudio = false;
    bool m_loading = false;
    int m_nextObserver = 1;
    std::map<int, std::function<void(Status)>> m_observers;
};

// Where a player's pictures go: the view layer's video view takes them through a small adapter.
// Called on the main thread.
class ZEQMovieVideoOutput {
public:
    virtual ~ZEQMovieVideoOutput() = default;
    virtual void publishImage(const ZEQImage& image) = 0;
    // Nothing to show (no item, or one that cannot be played).
    virtual void clearImage() = 0;
};

// A player of one current item at a time, in real time: the movie is decoded on a thread of the
// player's own, a little ahead of what is shown; its sound goes to the machine's sound device at
// the player's volume and its pictures to the video output as they come due. While the sound
// plays, its clock times the pictures; without sound (or without a sound device) the shared clock
// does, so tests play movies in virtual time. Time moves only while the item is ready to play.
// The player pauses when the application resigns active. Main thread only.
class ZEQMoviePlayer {
public:
    enum ActionAtItemEnd : int { ActionAtItemEndPause = 0, ActionAtItemEndNone = 1 };

    explicit ZEQMoviePlayer(std::shared_ptr<ZEQMoviePlayerItem> item = nullptr);
    virtual ~ZEQMoviePlayer();
    ZEQMoviePlayer(const ZEQMoviePlayer&) = delete;
    ZEQMoviePlayer& operator=(const ZEQMoviePlayer&) = delete;

    const std::shared_ptr<ZEQMoviePlayerItem>& currentItem() const { return m_currentItem; }
    // Makes the item current (from its start, and starts reading it); the observers hear of the
    // change at once.
    void replaceCurrentItemWithPlayerItem(std::shared_ptr<ZEQMoviePlayerItem> item);

    using CurrentItemObserver =
        std::function<void(const std::shared_ptr<ZEQMoviePlayerItem>& oldItem, const std::shared_ptr<ZEQMoviePlayerItem>& newItem)>;
    // With `initial`, the observer hears of the current item at once (as a change from none).
    int addCurrentItemObserver(CurrentItemObserver observer, bool initial);
    void removeCurrentItemObserver(int observer);

    void play();
    void pause();
    // 1 while playing, 0 while paused.
    float rate() const;
    // Playing was asked for, but time stands still: the item is not ready, or the pictures from
    // the current time are still being decoded.
    bool isWaitingToPlay() const;
    // Seconds into the current item (repeats included).
    double currentTime() const;
    // Moves to the time; the completion runs on the main queue once the pictures from there are on
    // their way, with finished = false when another seek or another item came first. The picture
    // on show stays until the first one from the new time replaces it (no black frame). Once the
    // pictures from a time are ready, the first of them is shown even while the player is paused.
    void seekToTime(double seconds, std::function<void(bool finished)> completion = {});

    float volume() const { return m_volume; }
    void setVolume(float volume);
    // What happens at the end of the item: pause (the default) or nothing (the player stays at
    // the end and may be moved to another time); the end notice is posted in both cases.
    ActionAtItemEnd actionAtItemEnd() const { return m_actionAtItemEnd; }
    void setActionAtItemEnd(ActionAtItemEnd action);

    void setVideoOutput(std::shared_ptr<ZEQMovieVideoOutput> output);
    const std::shared_ptr<ZEQMovieVideoOutput>& videoOutput() const { return m_videoOutput; }

    // Statistics: pictures handed to the video output, pictures decoded and the time spent
    // decoding them (on the player's thread), pictures decoded but never shown.
    struct Statistics {
        std::uint64_t framesPresented = 0;
        std::uint64_t framesDecoded = 0;
        std::uint64_t framesSkipped = 0;
        double decodeSeconds = 0;
        std::uint64_t framesQueued = 0; // decoded and waiting to come due
        bool decodingEnded = false;     // no more pictures will come from the current time on
        bool soundClock = false;        // the sound's clock has timed the pictures
    };
    Statistics statistics() const;

    struct Engine;

private:
    std::shared_ptr<ZEQMoviePlayerItem> m_currentItem;
    int m_nextObserver = 1;
    std::map<int, CurrentItemObserver> m_observers;
    float m_volume = 1.0f;
    ActionAtItemEnd m_actionAtItemEnd = ActionAtItemEndPause;
    std::shared_ptr<ZEQMovieVideoOutput> m_videoOutput;
    std::shared_ptr<Engine> m_engine;
};
