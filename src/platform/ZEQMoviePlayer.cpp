/*
 * Reads a movie's facts off the main thread and tells observers when they are known. An item's
 * load opens the movie on the global queue, then hops to the main queue to store error, duration
 * and size and announce the status. The player holds one item, starts its load when it becomes
 * current, and tells its own observers of each replacement. Item state and both observer maps are
 * touched without locks, so this code relies on staying on the main thread.
 */
#include "ZEQMoviePlayer.h"

#include "ZEQMovieReader.h"
#include "ZEQQueue.h"

std::shared_ptr<ZEQMoviePlayerItem> ZEQMoviePlayerItem::playerItemWithURL(const std::string& url)
{
    if (url.empty())
        return nullptr;
    return std::shared_ptr<ZEQMoviePlayerItem>(new ZEQMoviePlayerItem(url));
}

int ZEQMoviePlayerItem::addStatusObserver(std::function<void(Status)> observer)
{
    int number = m_nextObserver++;
    m_observers[number] = std::move(observer);
    return number;
}

void ZEQMoviePlayerItem::removeStatusObserver(int observer)
{
    m_observers.erase(observer);
}

void ZEQMoviePlayerItem::load()
{
    // The flag is never reset, so a failed movie is not tried again by the same item.
    if (m_loading)
        return;
    m_loading = true;
    // A weak pointer lets the item go away while the movie is being read; the result is then
    // dropped.
    std::weak_ptr<ZEQMoviePlayerItem> weak = weak_from_this();
    std::string url = m_url;
    ZEQQueue::global().async([weak, url] {
        auto reader = ZEQMovieReader::open(url);
        std::optional<ZEQError> error = reader.optionalError();
        double duration = reader ? reader.value()->duration() : 0;
        ZEQPixelSize size = reader ? reader.value()->videoSize() : ZEQPixelSize{};
        ZEQQueue::main().async([weak, error, duration, size] {
            auto self = weak.lock();
            if (!self)
                return;
            // The facts are stored before the status changes, so an observer can read them at
            // once.
            self->m_error = error;
            self->m_duration = duration;
            self->m_presentationSize = size;
            self->setStatus(error ? StatusFailed : StatusReadyToPlay);
        });
    });
}

void ZEQMoviePlayerItem::setStatus(Status status)
{
    m_status = status;
    // An observer may remove itself (or others) while it runs.
    auto observers = m_observers;
    // The copy keeps the iteration valid, and the lookup in the live map skips observers removed
    // meanwhile. One added during the round waits for the next change.
    for (const auto& entry : observers)
        if (m_observers.count(entry.first))
            entry.second(status);
}

ZEQMoviePlayer::ZEQMoviePlayer(std::shared_ptr<ZEQMoviePlayerItem> item)
    : m_currentItem(std::move(item))
{
    if (m_currentItem)
        m_currentItem->load();
}

void ZEQMoviePlayer::replaceCurrentItemWithPlayerItem(std::shared_ptr<ZEQMoviePlayerItem> item)
{
    if (item == m_currentItem)
        return;
    std::shared_ptr<ZEQMoviePlayerItem> old = std::move(m_currentItem);
    // Set before the observers run, so currentItem() already answers the new item.
    m_currentItem = std::move(item);
    auto observers = m_observers;
    for (const auto& entry : observers)
        if (m_observers.count(entry.first))
            entry.second(old, m_currentItem);
    if (m_currentItem)
        m_currentItem->load();
}

int ZEQMoviePlayer::addCurrentItemObserver(CurrentItemObserver observer, bool initial)
{
    int number = m_nextObserver++;
    m_observers[number] = observer;
    if (initial && observer)
        observer(nullptr, m_currentItem);
    return number;
}

void ZEQMoviePlayer::removeCurrentItemObserver(int observer)
{
    m_observers.erase(observer);
}
