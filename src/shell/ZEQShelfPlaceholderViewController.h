#pragma once

#include "UIViewController.h"
#include "ZEQNotificationCenter.h"
#include "ZEQShellScreens.h"

// Stands in for the deck shelf as the navigation's root screen until the shelf itself is built:
// an empty shelf that removes the launch lid once the deck manager reports owned decks (its
// notifications "ZEQDeckManagerDidLoadOwnedDecksNotification" and
// "ZEQDeckManagerDecksDidChangeNotification").
class ZEQShelfPlaceholderViewController : public ui::ViewController {
    struct PrivateKey {};

public:
    // It stands in under the shelf's own key.
    static constexpr const char* kStoryboardIdentifier = ZEQShelfStoryboardIdentifier;
    // The placeholder, already observing the deck manager.
    static std::shared_ptr<ZEQShelfPlaceholderViewController> make();
    explicit ZEQShelfPlaceholderViewController(PrivateKey) {}

    void viewDidLoad() override;

private:
    void registerForNotifications();
    void ownedDecksArrived();

    ZEQObserverToken m_decksDidLoadObserver;
    ZEQObserverToken m_decksChangedObserver;
};
