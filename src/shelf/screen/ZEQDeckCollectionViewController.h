#pragma once

#include "UIAlertView.h"
#include "UIButton.h"
#include "UICollectionView.h"
#include "UIViewController.h"
#include "ZEQDeckCollectionOverlayView.h"
#include "ZEQDeckCollectionSection.h"
#include "ZEQDeckCollectionViewItem.h"
#include "ZEQDeckCollectionViewLayout.h"
#include "ZEQDeckManager.h"
#include "ZEQNotificationCenter.h"
#include "ZEQReorderableCardCollectionViewDataSource.h"
#include "ZEQReorderableCardCollectionViewLayoutDelegate.h"
#include "ZEQShellScreens.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include "ZEQUserDefaultsKeys.h"

class ZEQStatusCell;
class ZEQDeckCell;

// The shelf: the home screen and the root of the navigation. A collection view of five sections
// shows the covers of the owned decks, a status line, the covers of the obtainable decks and a
// new-decks button strip, with the shelf's decorations around them. The shelf is the only
// observer of the deck manager's notifications; it turns them into keyed batch updates of its two
// item lists, keeping one item per deck identifier so that a deck that stays on the shelf moves
// rather than being deleted and inserted. It removes the launch lid once owned decks are there,
// plays the intro movie on the very first launch and lets the owned decks be reordered by
// dragging.
//
// Main thread only: every notification reaches it through callback observers, which run on the
// main queue whatever thread posted.
class ZEQDeckCollectionViewController : public ui::ViewController,
                                        public ZEQReorderableCardCollectionViewDataSource,
                                        public ZEQReorderableCardCollectionViewLayoutDelegate,
                                        public ZEQDeckCollectionViewLayoutDataSource,
                                        public ZEQDeckCollectionOverlayViewDelegate,
                                        public ui::AlertViewDelegate {
public:
    // The shell knows the key too: the navigation controller's first screen.
    static constexpr const char* kStoryboardIdentifier = ZEQShelfStoryboardIdentifier;
    static constexpr const char* kOpenedObtainableDeckIdentifiersKey = ZEQUserDefaultsKey::OpenedObtainableDeckIdentifiers;
    static constexpr const char* kDidAutoShowIntroViewKey = ZEQUserDefaultsKey::DidAutoShowIntroView;
    // The height by which the pull-down overlay reaches above the top of the shelf.
    static constexpr double kOverlayOverhang = 180;

    // Creation as the storyboard does it: takes the shared deck manager, hands it the
    // application delegate's cover renderer and starts observing.
    static std::shared_ptr<ZEQDeckCollectionViewController> make();
    ~ZEQDeckCollectionViewController() override;

    // Registers the shelf with the main storyboard and installs the screen transitions. Call
    // before the shell registers its screens.
    static void registerScreens();

    const std::shared_ptr<ZEQDeckManager>& deckManager() const { return m_deckManager; }
    const ZEQDeckCollectionViewItemArray& ownedDeckItems() const { return m_ownedDeckItems; }
    const ZEQDeckCollectionViewItemArray& obtainableDeckItems() const { return m_obtainableDeckItems; }
    bool isShowingStatus() const override { return m_showStatus; }
    bool isShowingNewDecksButton() const override { return m_showNewDecksButton; }
    bool didShowNewDecksButtonForCurrentDeckUpdate() const { return m_didShowNewDecksButtonForCurrentDeckUpdate; }
    const std::set<ui::IndexPath>& indexPathsOfCellsToHide() const { return m_indexPathsOfCellsToHide; }
    ui::CollectionView& collectionView();
    // An alert asking for a rating of the game, answered by the shelf; nothing shows one yet.
    const std::shared_ptr<ui::AlertView>& rateAppAlertView() const { return m_rateAppAlertView; }
    void setRateAppAlertView(std::shared_ptr<ui::AlertView> alert) { m_rateAppAlertView = std::move(alert); }
    // The card button (credits or legal) that asked for its screen.
    std::shared_ptr<ui::Button> creditsButton() const { return m_creditsButton.lock(); }
    // The pull-down shortcut overlay, made when the view loads.
    const std::shared_ptr<ZEQDeckCollectionOverlayView>& overlayView() const { return m_overlayView; }

    void registerForNotifications();
    void unregisterForNotifications();

    // Life cycle.
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    // The overlay closes at once when another screen covers the shelf (the intro movie).
    void viewDidDisappear(bool animated) override;

    // Data source.
    long numberOfSectionsInCollectionView(ui::CollectionView& collectionView) override { return 5; }
    long collectionViewNumberOfItemsInSection(ui::CollectionView& collectionView, long section) override;
    std::shared_ptr<ui::CollectionViewCell> collectionViewCellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                                 const ui::IndexPath& indexPath) override;

    // For the transitions between the shelf and a deck.
    std::shared_ptr<ZEQDeckCell> collectionViewVisibleCellForDeck(ui::CollectionView& collectionView, const std::shared_ptr<ZEQDeck>& deck);
    ui::Rect collectionViewFrameForDeck(ui::CollectionView& collectionView, const std::shared_ptr<ZEQDeck>& deck);
    std::optional<ui::IndexPath> indexPathForDeck(const std::shared_ptr<ZEQDeck>& deck) const;
    void addIndexPathForCellsToHide(const ui::IndexPath& indexPath);
    void removeIndexPathForCellsToHide(const ui::IndexPath& indexPath);

    // The one update of the shelf's contents (see the .cpp).
    void updateCollectionViewWithLoadingDeckInfos(const std::optional<ZEQDeckInfoArray>& loadingDeckInfos, bool showStatus,
                                                  bool showNewDecksButton);
    void updateStatusCell(ZEQStatusCell& statusCell);
    bool shouldShowNewDecksButton() const;
    void removeNewDecksButton();
    ZEQImage decksButtonImage() const;

    // The last item of the list for exactly this identifier (plain string equality).
    static std::shared_ptr<ZEQDeckCollectionViewItem> itemForDeckIdentifier(const std::string& deckIdentifier,
                                                                            const ZEQDeckCollectionViewItemArray& items);
    static ZEQDeckCollectionViewItemArray deckItemsWithDecks(const std::optional<ZEQDeckArray>& decks);
    static ZEQDeckCollectionViewItemArray deckItemsWithDeckInfos(const ZEQDeckInfoArray& deckInfos);

    void showIntroVideoAnimated(bool animated);

    // The user default "ZEQOpenedObtainableDeckIdentifiers", read afresh each time; the write
    // synchronises the defaults.
    static std::optional<std::vector<std::string>> openedObtainableDeckIdentfiers();
    static void setOpenedObtainableDeckIdentifiers(const std::vector<std::string>& identifiers);

    // Requests of the credits and legal cards.
    void shouldShowCredits(const ZEQNotification& notification);
    void shouldShowLegals(const ZEQNotification& notification);

    // The rating alert's answer: any button but cancel opens the game's store page (the
    // information property list's "ZEQAppStorePageURL"); the alert is forgotten in any case.
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, long buttonIndex) override;
    void alertViewCancel(ui::AlertView& alert) override;

    // Delegate: selection and scrolling.
    void collectionViewDidSelectItemAtIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& indexPath) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

    // The overlay's shortcuts: the left card plays the intro movie; the social page, which no
    // card offers, opens behind the parental gate.
    void deckCollectionOverlayViewTappedIntroMoviewButton(ZEQDeckCollectionOverlayView& overlay, ui::Button& button) override;
    void deckCollectionOverlayViewTappedFacebookButton(ZEQDeckCollectionOverlayView& overlay, ui::Button& button) override;

    // Reordering of the owned decks.
    bool collectionViewCanMoveItemAtIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& indexPath) override;
    bool collectionViewItemAtIndexPathCanMoveToIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& fromIndexPath,
                                                         const ui::IndexPath& toIndexPath) override;
    void collectionViewItemAtIndexPathWillMoveToIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& fromIndexPath,
                                                          const ui::IndexPath& toIndexPath) override;
    void collectionViewLayoutWillBeginDraggingItemAtIndexPath(ui::CollectionView& collectionView, ui::CollectionViewLayout& layout,
                                                              const ui::IndexPath& indexPath) override;
    void collectionViewLayoutDidEndDraggingItemAtIndexPath(ui::CollectionView& collectionView, ui::CollectionViewLayout& layout,
                                                           const ui::IndexPath& indexPath) override;

private:
    ZEQDeckCollectionViewController();

    void initWithCoder();
    void deckStateDidChange(const ZEQNotification& notification);
    void refresh();
    void statusReaction();
    void loadingReaction(const ZEQNotification& notification);
    void removeLaunchLid();
    void pushScreen(const char* identifier, const ZEQNotification& notification);

    std::shared_ptr<ZEQDeckManager> m_deckManager;
    ZEQDeckCollectionViewItemArray m_ownedDeckItems;
    ZEQDeckCollectionViewItemArray m_obtainableDeckItems;
    bool m_showStatus = false;
    bool m_showNewDecksButton = false;
    bool m_didShowNewDecksButtonForCurrentDeckUpdate = false;
    // Stand for the status line and the new-decks button in the keyed difference.
    std::shared_ptr<int> m_statusPlaceholder;
    std::shared_ptr<int> m_showNewDecksPlaceholder;
    std::set<ui::IndexPath> m_indexPathsOfCellsToHide;
    std::shared_ptr<ui::CollectionView> m_collectionView;
    std::weak_ptr<ui::Button> m_creditsButton;
    std::shared_ptr<ZEQDeckCollectionOverlayView> m_overlayView;
    std::shared_ptr<ui::AlertView> m_rateAppAlertView;

    ZEQObserverToken m_deckChangedObserver;
    ZEQObserverToken m_decksChangedObserver;
    ZEQObserverToken m_willUpdateDownloadableResourcesObserver;
    ZEQObserverToken m_didUpdateDownloadableResourcesObserver;
    ZEQObserverToken m_lowDiskSpaceObserver;
    ZEQObserverToken m_onlineConnectionAvailableObserver;
    ZEQObserverToken m_decksWillLoadObserver;
    ZEQObserverToken m_decksDidLoadObserver;
    ZEQObserverToken m_decksButtonDidUpdateObserver;
    ZEQObserverToken m_shouldShowCreditsObserver;
    ZEQObserverToken m_shouldShowLegalsObserver;
};
