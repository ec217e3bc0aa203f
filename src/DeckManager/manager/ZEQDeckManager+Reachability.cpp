// Following the network and the application's state: coming online, or becoming active while
// online, starts a catalogue update and the offer of an empty custom deck; becoming active also
// restarts the disk-space check, which stops while the application is in the background.

#include "ZEQDeckManager.h"

#include "ZEQApplicationNotifications.h"
#include "ZEQLog.h"

void ZEQDeckManager::setupReachability()
{
    m_reachability = NSQReachability::initForInternetConnection();
    // Without a watcher the manager stays offline: every status read of a missing one is "Not
    // Reachable".
    const NSQReachabilityStatus status = m_reachability ? m_reachability->status() : NSQReachabilityStatusNotReachable;
    m_reachabilityStatus.store(status);
    m_onlineConnectionAvailable.store(status != NSQReachabilityStatusNotReachable);
}

void ZEQDeckManager::registerForWatchingNotifications()
{
    std::weak_ptr<ZEQDeckManager> weakManager = weak_from_this();
    auto& center = ZEQNotificationCenter::defaultCenter();
    // The manager's watcher is the only one in the game, so notices of any sender are its own.
    m_reachabilityObserver = center.addObserverForName(NSQReachabiltyDidChangeNotification, nullptr, weakManager,
                                                       [weakManager](const ZEQNotification&) {
                                                           if (auto manager = weakManager.lock())
                                                               manager->reachabilityDidChange();
                                                       });
    m_appDidBecomeActiveObserver = center.addObserverForName(ZEQApplicationDidBecomeActiveNotification, nullptr, weakManager,
                                                             [weakManager](const ZEQNotification&) {
                                                                 if (auto manager = weakManager.lock())
                                                                     manager->applicationDidBecomeActive();
                                                             });
    m_appWillResignActiveObserver = center.addObserverForName(ZEQApplicationWillResignActiveNotification, nullptr, weakManager,
                                                              [weakManager](const ZEQNotification&) {
                                                                  if (auto manager = weakManager.lock())
                                                                      manager->applicationWillResignActive();
                                                              });
}

void ZEQDeckManager::unregisterForWatchingNotifications()
{
    for (ZEQObserverToken* token : {&m_reachabilityObserver, &m_appDidBecomeActiveObserver, &m_appWillResignActiveObserver}) {
        if (*token)
            (*token)->remove();
        token->reset();
    }
}

void ZEQDeckManager::reachabilityDidChange()
{
    const NSQReachabilityStatus status = m_reachability ? m_reachability->status() : NSQReachabilityStatusNotReachable;
    const bool online = status != NSQReachabilityStatusNotReachable;
    if (online != m_onlineConnectionAvailable.load()) {
        m_onlineConnectionAvailable.store(online);
        post(ZEQDeckManagerOnlineConnectionAvailableDidChangeNotification);
    }
    // Coming online, and a change between two online connections (WiFi to WWAN), are reasons to
    // look for news. The platform also reports changes of its own details that leave the status
    // as it was, at times many in a row; each of those would fetch the catalogue once more as soon
    // as the update before had ended.
    if (m_reachabilityStatus.exchange(status) == status)
        return;
    startUpdatesIfOnline(online);
}

void ZEQDeckManager::applicationDidBecomeActive()
{
    setupDiskSpaceTimer();
    startUpdatesIfOnline(m_onlineConnectionAvailable.load());
}

void ZEQDeckManager::applicationWillResignActive()
{
    cleanupDiskSpaceTimer();
}

void ZEQDeckManager::startUpdatesIfOnline(bool online)
{
    // Before the start-up chain has made the client, the offer would not find the installed
    // decks in the registry yet; the chain starts both itself at its end.
    if (!online || !webManager())
        return;
    if (isUpdatingDownloadableResources()) {
        ZEQLog(ZEQ_FUNCTION_NAME + " - Already updating downloadble decks");
        return;
    }
    updateDownloadableResources();
    addObtainableCustomDeckIfNeededWithCompletionHandler(nullptr);
}
