#pragma once

// The cards of a custom or scavenger-hunt deck on the deck screen, in four sections: the custom
// deck's cover cell, the cards with a photo (a custom deck's cards all stand here, in the deck's
// order), the cards still waiting for a photo, and the custom deck's add-card cell. Follows the
// deck's cards notices with a keyed batch update. In a custom deck that plays in order the cards
// of the second section can be dragged into a new order. Main thread only.

#include "UICollectionView.h"
#include "UIViewController.h"
#include "ZEQNotificationCenter.h"
#include "ZEQReorderableCardCollectionViewDataSource.h"
#include "ZEQReorderableCardCollectionViewLayoutDelegate.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZEQCard;
class ZEQDeck;
class ZEQCardCollectionViewControllerDelegate;
class ZEQReorderableCardCollectionViewLayout;

class ZEQCardCollectionViewController : public ui::ViewController,
                                        public ZEQReorderableCardCollectionViewDataSource,
                                        public ZEQReorderableCardCollectionViewLayoutDelegate {
    // Only `make` constructs: it starts listening to the deck notices.
    struct Key {};

public:
    static constexpr const char* kStoryboardIdentifier = "ZEQDeckCardsViewController";
    static constexpr long kCoverSection = 0;
    static constexpr long kCardsWithImageSection = 1;
    static constexpr long kCardsWithoutImageSection = 2;
    static constexpr long kAddCardSection = 3;

    static std::shared_ptr<ZEQCardCollectionViewController> make();
    explicit ZEQCardCollectionViewController(Key);
    ~ZEQCardCollectionViewController() override;

    const std::shared_ptr<ZEQDeck>& deck() const { return m_deck; }
    void setDeck(std::shared_ptr<ZEQDeck> deck) { m_deck = std::move(deck); }
    const std::shared_ptr<ZEQCard>& selectedCard() const { return m_selectedCard; }
    void setSelectedCard(std::shared_ptr<ZEQCard> card) { m_selectedCard = std::move(card); }
    const std::vector<std::shared_ptr<ZEQCard>>& cardsWithImage() const { return m_cardsWithImage; }
    const std::vector<std::shared_ptr<ZEQCard>>& cardsWithoutImage() const { return m_cardsWithoutImage; }
    bool showsCustomCoverCell() const { return m_showsCustomCoverCell; }
    bool showsAddCardCell() const { return m_showsAddCardCell; }

    // Who is asked for photos and shown cards; the parent screen when it answers to it, unless set.
    void setDelegate(std::weak_ptr<ZEQCardCollectionViewControllerDelegate> delegate) { m_delegate = std::move(delegate); }

    ui::CollectionView& collectionView();
    const std::shared_ptr<ZEQReorderableCardCollectionViewLayout>& layout() const { return m_layout; }

    std::optional<ui::IndexPath> indexPathForCard(const std::shared_ptr<ZEQCard>& card) const;
    std::shared_ptr<ui::CollectionViewCell> collectionViewVisibleCellForCard(ui::CollectionView& collectionView,
                                                                             const std::shared_ptr<ZEQCard>& card);
    // Brings the grid up to the deck's cards. While a card is being dragged the update waits
    // until the drop has finished.
    void updateCollectionView();
    void startCapturingPhoto();
    void startCapturingPhotoForCard(const std::shared_ptr<ZEQCard>& card);
    void startCapturingCustomCover();
    void capturePhoto() { startCapturingPhoto(); }
    void addCardWithCompletionHandler(std::function<void(std::shared_ptr<ZEQCard>, std::optional<ZEQError>)> completion);

    void viewDidLoad() override;

    long numberOfSectionsInCollectionView(ui::CollectionView&) override { return 4; }
    long collectionViewNumberOfItemsInSection(ui::CollectionView& collectionView, long section) override;
    std::shared_ptr<ui::CollectionViewCell> collectionViewCellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                                 const ui::IndexPath& indexPath) override;
    void collectionViewDidSelectItemAtIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& indexPath) override;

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
    std::shared_ptr<ZEQCardCollectionViewControllerDelegate> delegate() const;
    void observeDeckNotices();
    void cardImageDidChange(const ZEQNotification& notification);
    bool deckHoldsCard(const void* card) const;

    std::shared_ptr<ZEQDeck> m_deck;
    std::shared_ptr<ZEQCard> m_selectedCard;
    std::vector<std::shared_ptr<ZEQCard>> m_cardsWithImage;
    std::vector<std::shared_ptr<ZEQCard>> m_cardsWithoutImage;
    bool m_showsCustomCoverCell = false;
    bool m_showsAddCardCell = false;
    // Stand for the cover and the add-card items in the keyed update; only their identity counts.
    std::shared_ptr<int> m_showCustomCoverPlaceholder = std::make_shared<int>(0);
    std::shared_ptr<int> m_showAddCardPlaceholder = std::make_shared<int>(3);
    ZEQObserverToken m_cardsDidChangeObserver;
    ZEQObserverToken m_cardImageObserver;
    bool m_dragging = false;
    bool m_updateAfterDrop = false;
    std::weak_ptr<ZEQCardCollectionViewControllerDelegate> m_delegate;
    std::shared_ptr<ZEQReorderableCardCollectionViewLayout> m_layout;
    std::shared_ptr<ui::CollectionView> m_collectionView;
};
