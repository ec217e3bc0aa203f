#pragma once

#include "ZEQMoviePlayer.h"
#include "ZEQValue.h"

#include <functional>
#include <memory>

// A movie player that calls a completion once when the item it was asked to prepare is ready to
// play (or has failed). It keeps at most one pending completion. Main thread only.
class ZEQPlayer : public ZEQMoviePlayer, public std::enable_shared_from_this<ZEQPlayer> {
public:
    using PrepareCompletion = std::function<void(const ZEQValue& value)>;

    static std::shared_ptr<ZEQPlayer> playerWithURL(const std::string& url);
    static std::shared_ptr<ZEQPlayer> playerWithPlayerItem(std::shared_ptr<ZEQMoviePlayerItem> item);
    ~ZEQPlayer() override;

    // Completes a still-pending request first (with no value), then makes the item for the URL
    // current and calls the completion (with no value, on the main queue) when it is ready or has
    // failed; at once when no item can be made for the URL.
    void preparePlaybackOfItemAtURL(const std::string& url, PrepareCompletion completion);
    // Calls the pending completion asynchronously on the main queue and forgets it.
    void callPreparePlaybackCompletionHandlerWith(const ZEQValue& value);

    // Observation of the player's own current item and of that item's status.
    void registerKVO();
    void unregisterKVO();
    void registerKVOForPlayerItem(const std::shared_ptr<ZEQMoviePlayerItem>& item);
    void unregisterKVOForPlayerItem(const std::shared_ptr<ZEQMoviePlayerItem>& item);
    void cleanup();

    std::shared_ptr<ZEQMoviePlayerItem> registeredItem() const { return m_registeredItem; }
    bool registeredItemKVO() const { return m_registeredItemKVO; }
    bool hasPendingPreparePlaybackCompletion() const { return static_cast<bool>(m_preparePlaybackCompletionHandler); }

private:
    explicit ZEQPlayer(std::shared_ptr<ZEQMoviePlayerItem> item);
    void registeredItemStatusChanged(ZEQMoviePlayerItem::Status status);

    std::shared_ptr<ZEQMoviePlayerItem> m_registeredItem;
    bool m_registeredItemKVO = false;
    int m_statusObserver = 0;
    int m_currentItemObserver = 0;
    PrepareCompletion m_preparePlaybackCompletionHandler;
};
