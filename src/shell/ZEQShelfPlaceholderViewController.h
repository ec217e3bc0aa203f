#pragma once

#include "UIViewController.h"
#include "ZEQNotificationCenter.h"

// Stands in for the deck shelf as the navigation's root screen until the shelf itself is built:
// an empty shelf that removes the launch lid once the deck manager reports owned decks (its
// notifications "ZEQDeckManagerDidLoadOwnedDecksNotification" and
// "ZEQDeckManagerDecksDidChangeNotification").
class ZEQShelfPlaceholderViewController : public ui::ViewController {
public:
    ZEQShelfPlaceholderViewController() = default;
    // Starts observing; call once the controller is owned by a shared pointer.
    void registerForNotifications();

    void viewDidLoad() override;
    bool isKindOfClass(const std::string& className) const override
    {
        return className == "ZEQDeckCollectionViewController" || ui::ViewController::isKindOfClass(className);
    }

private:
    void ownedDecksArrived();

    ZEQObserverToken m_decksDidLoadObserver;
    ZEQObserverToken m_decksChangedObserver;
};
