#pragma once

#include "ZEQError.h"
#include "ZEQVideoFrame.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

// A movie to play: it is read (with ZEQMovieReader) in the background once it becomes a player's
// current item, and then reports itself ready to play or failed. Main thread only.
class ZEQMoviePlayerItem : public std::enable_shared_from_this<ZEQMoviePlayerItem> {
public:
    enum Status : int { StatusUnknown = 0, StatusReadyToPlay = 1, StatusFailed = 2 };

    // None for an empty location.
    static std::shared_ptr<ZEQMoviePlayerItem> playerItemWithURL(const std::string& url);

    const std::string& url() const { return m_url; }
    Status status() const { return m_status; }
    const std::optional<ZEQError>& error() const { return m_error; }
    double duration() const { return m_duration; }
    ZEQPixelSize presentationSize() const { return m_presentationSize; }

    // Called on the main queue after each change of the status. Answers a number for removal.
    int addStatusObserver(std::function<void(Status)> observer);
    void removeStatusObserver(int observer);

    // Starts reading the movie, once.
    void load();

private:
    explicit ZEQMoviePlayerItem(std::string url)
        : m_url(std::move(url))
    {
    }
    void setStatus(Status status);

    std::string m_url;
    Status m_status = StatusUnknown;
    std::optional<ZEQError> m_error;
    double m_duration = 0;
    ZEQPixelSize m_presentationSize;
    bool m_loading = false;
    int m_nextObserver = 1;
    std::map<int, std::function<void(Status)>> m_observers;
};

// A player of one current item at a time. Main thread only.
class ZEQMoviePlayer {
public:
    explicit ZEQMoviePlayer(std::shared_ptr<ZEQMoviePlayerItem> item = nullptr);
    virtual ~ZEQMoviePlayer() = default;

    const std::shared_ptr<ZEQMoviePlayerItem>& currentItem() const { return m_currentItem; }
    // Makes the item current (and starts reading it); the observers hear of the change at once.
    void replaceCurrentItemWithPlayerItem(std::shared_ptr<ZEQMoviePlayerItem> item);

    using CurrentItemObserver = std::function<void(const std::shared_ptr<ZEQMoviePlayerItem>& oldItem,
                                                   const std::shared_ptr<ZEQMoviePlayerItem>& newItem)>;
    // With `initial`, the observer hears of the current item at once (as a change from none).
    int addCurrentItemObserver(CurrentItemObserver observer, bool initial);
    void removeCurrentItemObserver(int observer);

private:
    std::shared_ptr<ZEQMoviePlayerItem> m_currentItem;
    int m_nextObserver = 1;
    std::map<int, CurrentItemObserver> m_observers;
};
