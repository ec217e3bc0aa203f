/*
 * Keeps a status observer on the current item and uses it to finish a pending prepare request. The
 * current-item observer moves the status observer from the old item to the new one, and a ready or
 * failed status then sends the pending completion to the main queue. The registered item, its flag
 * and the observer number change together, so at most one item is observed at a time.
 */
#include "ZEQPlayer.h"

#include "ZEQLog.h"
#include "ZEQQueue.h"

std::shared_ptr<ZEQPlayer> ZEQPlayer::playerWithURL(const std::string& url)
{
    return playerWithPlayerItem(ZEQMoviePlayerItem::playerItemWithURL(url));
}

std::shared_ptr<ZEQPlayer> ZEQPlayer::playerWithPlayerItem(std::shared_ptr<ZEQMoviePlayerItem> item)
{
    std::shared_ptr<ZEQPlayer> player(new ZEQPlayer(std::move(item)));
    // Registration needs weak_from_this, which is still empty inside the constructor, so it waits
    // until the shared pointer exists.
    player->registerKVO();
    return player;
}

ZEQPlayer::ZEQPlayer(std::shared_ptr<ZEQMoviePlayerItem> item)
    : ZEQMoviePlayer(std::move(item))
{
}

ZEQPlayer::~ZEQPlayer()
{
    cleanup();
}

void ZEQPlayer::cleanup()
{
    unregisterKVOForPlayerItem(m_registeredItem);
    unregisterKVO();
}

void ZEQPlayer::registerKVO()
{
    if (m_currentItemObserver)
        return;
    std::weak_ptr<ZEQPlayer> weak = weak_from_this();
    m_currentItemObserver = addCurrentItemObserver(
        [weak](const std::shared_ptr<ZEQMoviePlayerItem>& oldItem, const std::shared_ptr<ZEQMoviePlayerItem>& newItem) {
            auto self = weak.lock();
            if (!self)
                return;
            // The old item goes first: registering returns early while another item is registered,
            // and the new one would stay unobserved.
            self->unregisterKVOForPlayerItem(oldItem);
            self->registerKVOForPlayerItem(newItem);
        },
        true);
}

void ZEQPlayer::unregisterKVO()
{
    if (m_currentItemObserver)
        removeCurrentItemObserver(m_currentItemObserver);
    m_currentItemObserver = 0;
}

void ZEQPlayer::registerKVOForPlayerItem(const std::shared_ptr<ZEQMoviePlayerItem>& item)
{
    if (!item || m_registeredItemKVO)
        return;
    std::weak_ptr<ZEQPlayer> weak = weak_from_this();
    m_statusObserver = item->addStatusObserver([weak](ZEQMoviePlayerItem::Status status) {
        if (auto self = weak.lock())
            self->registeredItemStatusChanged(status);
    });
    m_registeredItem = item;
    m_registeredItemKVO = true;
}

void ZEQPlayer::unregisterKVOForPlayerItem(const std::shared_ptr<ZEQMoviePlayerItem>& item)
{
    if (!item || !m_registeredItemKVO || item != m_registeredItem)
        return;
    // cleanup passes m_registeredItem itself by reference, so item turns null once that field is
    // cleared below; the observer must be removed before then.
    item->removeStatusObserver(m_statusObserver);
    m_statusObserver = 0;
    m_registeredItem = nullptr;
    m_registeredItemKVO = false;
}

void ZEQPlayer::registeredItemStatusChanged(ZEQMoviePlayerItem::Status status)
{
    // A status from an item that is no longer current must not complete the request for its
    // successor.
    if (m_registeredItem != currentItem())
        return;
    if (status == ZEQMoviePlayerItem::StatusFailed)
        ZEQLogf("%s ERROR setting up player item", ZEQ_FUNCTION_NAME.c_str());
    if (status == ZEQMoviePlayerItem::StatusReadyToPlay || status == ZEQMoviePlayerItem::StatusFailed)
        callPreparePlaybackCompletionHandlerWith(ZEQValue());
}

void ZEQPlayer::preparePlaybackOfItemAtURL(const std::string& url, PrepareCompletion completion)
{
    // Finishes an earlier request before its handler is overwritten, so that its caller still gets
    // an answer.
    callPreparePlaybackCompletionHandlerWith(ZEQValue());
    auto item = ZEQMoviePlayerItem::playerItemWithURL(url);
    if (!item) {
        if (completion)
            ZEQQueue::main().async([completion] { completion(ZEQValue()); });
        return;
    }
    // Stored before the item is replaced, so a status reported during the replacement already
    // finds the handler.
    m_preparePlaybackCompletionHandler = std::move(completion);
    replaceCurrentItemWithPlayerItem(std::move(item));
}

void ZEQPlayer::callPreparePlaybackCompletionHandlerWith(const ZEQValue& value)
{
    // Taking the handler out of the field makes it run once: a later status change finds nothing
    // pending.
    PrepareCompletion handler = std::move(m_preparePlaybackCompletionHandler);
    m_preparePlaybackCompletionHandler = nullptr;
    if (handler)
        ZEQQueue::main().async([handler, value] { handler(value); });
}
