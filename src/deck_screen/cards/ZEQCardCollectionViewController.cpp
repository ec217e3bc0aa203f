/*
 * Presents a deck in a sectioned grid and keeps the two in step. Deck and photo notices lead to
 * updateCollectionView, which maps each card and placeholder to its old and new index path and
 * hands both maps to a batch update. The two card vectors and the two placeholder flags are what
 * the data source answers from, so they change inside that batch, or card by card during a drag.
 * Updates that arrive during a drag wait for the drop, after the deck has been given the new
 * position. Taps and capture requests leave through delegate().
 */
#include "ZEQCardCollectionViewController.h"

#include "UICollectionView+UIQPerformUpdate.h"
#include "UICollectionViewCell+UIQDefaultReuseIdentifier.h"
#include "UIWeakCall.h"
#include "ZEQAddCardCell.h"
#include "ZEQCard.h"
#include "ZEQCardCell.h"
#include "ZEQCardCollectionViewControllerDelegate.h"
#include "NSError+ZEQAdditions.h"
#include "ZEQCustomDeckCoverCell.h"
#include "ZEQDeck.h"
#include "ZEQLog.h"
#include "ZEQReorderableCardCollectionViewLayout.h"
#include "ZEQInterfaceSounds.h"

#include <algorithm>

namespace {
using ItemMap = UICollectionView::ItemMap<const void*>;
using Cards = std::vector<std::shared_ptr<ZEQCard>>;

// Keys each card by its address, so a card that changes place is found in both the old and the new
// map and can be moved instead of replaced. Cards A and B in section s become A at item 0 and B at
// item 1 of s.
void addCards(ItemMap& map, const Cards& cards, long section)
{
    for (std::size_t i = 0; i < cards.size(); ++i)
        map[cards[i].get()] = ui::IndexPath::forItem(static_cast<long>(i), section);
}

// Compares by identity: another card object with the same content is not a match.
std::optional<long> indexOf(const Cards& cards, const ZEQCard* card)
{
    auto it = std::find_if(cards.begin(), cards.end(), [card](const auto& entry) { return entry.get() == card; });
    if (it == cards.end())
        return std::nullopt;
    return static_cast<long>(it - cards.begin());
}
} // namespace

std::shared_ptr<ZEQCardCollectionViewController> ZEQCardCollectionViewController::make()
{
    auto controller = std::make_shared<ZEQCardCollectionViewController>(Key{});
    // Registration needs a weak pointer to the controller, and that exists only once make_shared
    // has returned, so it cannot be done in the constructor.
    controller->observeDeckNotices();
    return controller;
}

ZEQCardCollectionViewController::ZEQCardCollectionViewController(Key) {}

ZEQCardCollectionViewController::~ZEQCardCollectionViewController() = default;

void ZEQCardCollectionViewController::observeDeckNotices()
{
    std::weak_ptr<ZEQCardCollectionViewController> weak = ui::weakFrom(this);
    auto& center = ZEQNotificationCenter::defaultCenter();
    // Every deck's notice: an update that finds nothing changed changes nothing.
    m_cardsDidChangeObserver = center.addObserverForName(
        ZEQDeckCardsDidChangeNotification, nullptr, weak,
        ui::weakCall(weak, [](ZEQCardCollectionViewController& self, const ZEQNotification&) { self.updateCollectionView(); }));
    // A scavenger-hunt card that got its photo belongs in the first card section now.
    m_cardImageObserver = center.addObserverForName(ZECardImageDidChangeNotification, nullptr, weak,
                                                    ui::weakCall(weak, &ZEQCardCollectionViewController::cardImageDidChange));
}

void ZEQCardCollectionViewController::cardImageDidChange(const ZEQNotification& notification)
{
    // The notice comes for cards of any deck. Its object is only compared as an address here and
    // is not used as a card.
    if (deckHoldsCard(notification.object.get()))
        updateCollectionView();
}

bool ZEQCardCollectionViewController::deckHoldsCard(const void* card) const
{
    if (!m_deck || !card)
        return false;
    // Asks the deck and not the lists on display, which may lag behind it during a drag. A deck
    // that has no card set yet counts as holding none.
    const auto cards = m_deck->cards().value_or(ZEQCardSet());
    return std::any_of(cards.begin(), cards.end(), [card](const auto& entry) { return entry.get() == card; });
}

void ZEQCardCollectionViewController::viewDidLoad()
{
    auto& root = view();
    m_layout = std::make_shared<ZEQReorderableCardCollectionViewLayout>();
    // The layout's column is narrower than the details container: the grid stands in the middle
    // of it, and keeps there as the container's size is given to the view.
    const double columnWidth = ZEQCardCollectionViewLayout::kCanvasWidth;
    // In a container 1000 wide a column of 600 would start at x 200, leaving 200 on either side.
    m_collectionView = std::make_shared<ui::CollectionView>(
        ui::Rect{(root.bounds().width() - columnWidth) / 2, 0, columnWidth, root.bounds().height()}, m_layout);
    m_collectionView->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleRightMargin | ui::FlexibleHeight);
    m_collectionView->setBackgroundColor(std::nullopt);
    // The identifiers must be the same ones collectionViewCellForItemAtIndexPath asks for, and the
    // classes must be registered before the grid requests its first cell.
    m_collectionView->registerCellClass<ZEQCustomDeckCoverCell>(UICollectionViewCell::defaultReuseIdentifier<ZEQCustomDeckCoverCell>());
    m_collectionView->registerCellClass<ZEQCardCell>(UICollectionViewCell::defaultReuseIdentifier<ZEQCardCell>());
    m_collectionView->registerCellClass<ZEQAddCardCell>(UICollectionViewCell::defaultReuseIdentifier<ZEQAddCardCell>());
    auto self = ui::sharedFrom(this);
    // The controller owns the grid, so the grid gets only weak pointers back.
    m_collectionView->setDataSource(std::weak_ptr<ui::CollectionViewDataSource>(self));
    m_collectionView->setDelegate(std::weak_ptr<ui::CollectionViewDelegate>(self));
    root.addSubview(m_collectionView);
    if (!m_deck)
        return;
    // Neither the set nor the error is used: the update reads the cards from the deck itself, so
    // after a failed load the grid shows whatever the deck holds.
    m_deck->loadCardsWithCompletionHandler(ui::weakCall(this, [](ZEQCardCollectionViewController& self, std::optional<ZEQCardSet>,
                                                                 std::optional<ZEQError>) { self.updateCollectionView(); }));
}

ui::CollectionView& ZEQCardCollectionViewController::collectionView()
{
    // Asking for the view loads it if needed, and viewDidLoad creates the grid, so the pointer is
    // set before it is dereferenced.
    view();
    return *m_collectionView;
}

void ZEQCardCollectionViewController::updateCollectionView()
{
    // Before the view is loaded there is no grid to bring up to date; viewDidLoad fetches the
    // cards later.
    if (!m_collectionView)
        return;
    // During a drag the list on display runs ahead of the deck's order, and an update now would
    // pull the card from under the finger. The flag remembers that one update is due, however many
    // notices arrive.
    if (m_dragging) {
        m_updateAfterDrop = true;
        return;
    }
    // The old map describes what the grid shows now, so it is built from the members before the
    // batch replaces them.
    ItemMap oldItems;
    addCards(oldItems, m_cardsWithImage, kCardsWithImageSection);
    addCards(oldItems, m_cardsWithoutImage, kCardsWithoutImageSection);
    // The cover and add cells have no card, so the address of a placeholder object serves as their
    // key.
    if (m_showsCustomCoverCell)
        oldItems[m_showCustomCoverPlaceholder.get()] = ui::IndexPath::forItem(0, kCoverSection);
    if (m_showsAddCardCell)
        oldItems[m_showAddCardPlaceholder.get()] = ui::IndexPath::forItem(0, kAddCardSection);

    Cards withImage;
    Cards withoutImage;
    // No deck is treated like a default deck: both lists stay empty, no placeholder is added, and
    // whatever the grid showed goes away.
    const ZEQDeckType type = m_deck ? m_deck->deckType() : ZEQDeckTypeDefault;
    if (type == ZEQDeckTypeCustom) {
        // A custom deck keeps all its cards in one section in the deck's own order, with or
        // without a photo. Only a scavenger hunt splits them.
        withImage = m_deck->cards().value_or(ZEQCardSet());
    } else if (type == ZEQDeckTypeScavengerHunt) {
        withImage = m_deck->cardsWithImage();
        withoutImage = m_deck->cardsWithoutImage();
    }
    const bool custom = type == ZEQDeckTypeCustom;
    ItemMap newItems;
    addCards(newItems, withImage, kCardsWithImageSection);
    addCards(newItems, withoutImage, kCardsWithoutImageSection);
    if (custom) {
        newItems[m_showCustomCoverPlaceholder.get()] = ui::IndexPath::forItem(0, kCoverSection);
        newItems[m_showAddCardPlaceholder.get()] = ui::IndexPath::forItem(0, kAddCardSection);
    }
    // When a hunt card B gets its photo, the old map has it in the section without images and the
    // new map in the one with images, so it counts as moved. A card found only in the new map is
    // an insertion, one found only in the old map a removal.
    UICollectionView::performBatchUpdatesWithNewItems<const void*>(*m_collectionView, newItems, oldItems,
                                                                   [this, withImage, withoutImage, custom] {
                                                                       // The members change inside the batch, so that the
                                                                       // grid counts the old items before it and the new
                                                                       // ones after it. Changing them earlier would make
                                                                       // the counts disagree with the insertions and
                                                                       // removals.
                                                                       m_cardsWithImage = withImage;
                                                                       m_cardsWithoutImage = withoutImage;
                                                                       m_showsAddCardCell = custom;
                                                                       m_showsCustomCoverCell = custom;
                                                                   },
                                                                   {});
}

// Answers from the lists on display, so a card the deck has but the grid has not taken in yet
// gives no path.
std::optional<ui::IndexPath> ZEQCardCollectionViewController::indexPathForCard(const std::shared_ptr<ZEQCard>& card) const
{
    if (!card)
        return std::nullopt;
    if (auto item = indexOf(m_cardsWithImage, card.get()))
        return ui::IndexPath::forItem(*item, kCardsWithImageSection);
    if (auto item = indexOf(m_cardsWithoutImage, card.get()))
        return ui::IndexPath::forItem(*item, kCardsWithoutImageSection);
    return std::nullopt;
}

std::shared_ptr<ui::CollectionViewCell> ZEQCardCollectionViewController::collectionViewVisibleCellForCard(
    ui::CollectionView& collectionView, const std::shared_ptr<ZEQCard>& card)
{
    for (const auto& cell : collectionView.visibleCells()) {
        auto cardCell = std::dynamic_pointer_cast<ZEQCardCell>(cell);
        // Testing the card for null keeps a null argument from matching a cell that has no card. A
        // card scrolled out of sight gives a null result.
        if (cardCell && card && cardCell->card() == card)
            return cell;
    }
    return nullptr;
}

// A delegate that was set comes first. If there is none, or it no longer exists, the parent
// controller is used, provided it implements the interface. The result can be null, so callers
// test it.
std::shared_ptr<ZEQCardCollectionViewControllerDelegate> ZEQCardCollectionViewController::delegate() const
{
    if (auto explicitDelegate = m_delegate.lock())
        return explicitDelegate;
    auto* parent = parentViewController();
    if (!parent)
        return nullptr;
    return std::dynamic_pointer_cast<ZEQCardCollectionViewControllerDelegate>(parent->shared_from_this());
}

void ZEQCardCollectionViewController::startCapturingPhoto()
{
    if (auto parent = delegate())
        parent->captureNewCardAction(*this);
}

void ZEQCardCollectionViewController::startCapturingPhotoForCard(const std::shared_ptr<ZEQCard>& card)
{
    // Stored before the delegate is called, because captureCardAction receives only this
    // controller and no card.
    m_selectedCard = card;
    if (auto parent = delegate())
        parent->captureCardAction(*this);
}

void ZEQCardCollectionViewController::startCapturingCustomCover()
{
    if (auto parent = delegate())
        parent->captureCoverAction(*this);
}

void ZEQCardCollectionViewController::addCardWithCompletionHandler(
    std::function<void(std::shared_ptr<ZEQCard>, std::optional<ZEQError>)> completion)
{
    // Without a deck the completion is called at once, before this method returns.
    if (!m_deck) {
        if (completion)
            completion(nullptr, NSError::errorWithZEQErrorCode(ZEQDeckErrorCodeWrongParameterSet));
        return;
    }
    // The callback captures only the completion, so it works even when the controller is gone by
    // then.
    m_deck->addCardWithCompletionHandler(
        [completion](std::shared_ptr<ZEQCard> card, std::optional<ZEQCardSet>, std::optional<ZEQError> error) {
            // The term is set before the completion hears of the card.
            if (card)
                card->setLocalizedTerm(std::string());
            if (completion)
                completion(std::move(card), std::move(error));
        });
}

long ZEQCardCollectionViewController::collectionViewNumberOfItemsInSection(ui::CollectionView&, long section)
{
    // These counts come from the same members the batch update replaces, which is what keeps the
    // grid and its data source in agreement.
    switch (section) {
    case kCoverSection:
        return m_showsCustomCoverCell ? 1 : 0;
    case kCardsWithImageSection:
        return static_cast<long>(m_cardsWithImage.size());
    case kCardsWithoutImageSection:
        return static_cast<long>(m_cardsWithoutImage.size());
    case kAddCardSection:
        return m_showsAddCardCell ? 1 : 0;
    default:
        return 0;
    }
}

std::shared_ptr<ui::CollectionViewCell> ZEQCardCollectionViewController::collectionViewCellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath)
{
    if (indexPath.section == kCoverSection) {
        auto cell = collectionView.dequeueReusableCellWithReuseIdentifier(
            UICollectionViewCell::defaultReuseIdentifier<ZEQCustomDeckCoverCell>(), indexPath);
        if (auto cover = std::dynamic_pointer_cast<ZEQCustomDeckCoverCell>(cell)) {
            // Cells are reused, so the deck is set and the cover picture refreshed each time a
            // cell is handed out.
            cover->setDeck(m_deck);
            cover->updateCustomCoverImage();
        }
        return cell;
    }
    if (indexPath.section == kAddCardSection)
        return collectionView.dequeueReusableCellWithReuseIdentifier(UICollectionViewCell::defaultReuseIdentifier<ZEQAddCardCell>(),
                                                                     indexPath);
    auto cell = collectionView.dequeueReusableCellWithReuseIdentifier(UICollectionViewCell::defaultReuseIdentifier<ZEQCardCell>(),
                                                                      indexPath);
    if (auto cardCell = std::dynamic_pointer_cast<ZEQCardCell>(cell)) {
        const Cards& cards = indexPath.section == kCardsWithImageSection ? m_cardsWithImage : m_cardsWithoutImage;
        // Gives the cell its way back to this controller, which captureImage needs.
        cardCell->setCardsViewController(ui::sharedFrom(this));
        const auto item = static_cast<std::size_t>(indexPath.item);
        // An index beyond the list gives the cell a null card, which it shows as empty, so a
        // reused cell does not keep its former card.
        cardCell->setCard(indexPath.item >= 0 && item < cards.size() ? cards[item] : nullptr);
    }
    return cell;
}

void ZEQCardCollectionViewController::collectionViewDidSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& indexPath)
{
    switch (indexPath.section) {
    case kAddCardSection:
        startCapturingPhoto();
        return;
    case kCoverSection:
        startCapturingCustomCover();
        return;
    default:
        break;
    }
    // The cover and add sections have returned above, so what remains is one of the two card
    // lists.
    const Cards& cards = indexPath.section == kCardsWithImageSection ? m_cardsWithImage : m_cardsWithoutImage;
    const auto item = static_cast<std::size_t>(indexPath.item);
    if (indexPath.item < 0 || item >= cards.size())
        return;
    // A copy of the pointer keeps the card alive even if the delegate's reaction changes the
    // lists.
    auto card = cards[item];
    m_selectedCard = card;
    // In a scavenger hunt a tap retakes the card's photo; in other decks the delegate is told of
    // the choice.
    if (m_deck && m_deck->deckType() == ZEQDeckTypeScavengerHunt) {
        startCapturingPhotoForCard(card);
        return;
    }
    if (auto parent = delegate())
        parent->userDidSelectCard(card, ZEQImage(), {});
}

bool ZEQCardCollectionViewController::collectionViewCanMoveItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& indexPath)
{
    // Only a custom deck's order is the deck's own card order, so only there a drop has a meaning.
    return m_deck && m_deck->deckType() == ZEQDeckTypeCustom && m_deck->playInOrder() && indexPath.section == kCardsWithImageSection;
}

bool ZEQCardCollectionViewController::collectionViewItemAtIndexPathCanMoveToIndexPath(ui::CollectionView&, const ui::IndexPath&,
                                                                                      const ui::IndexPath& toIndexPath)
{
    // Keeps a dragged card from landing among the cover, the add cell or the cards without a
    // photo.
    return toIndexPath.section == kCardsWithImageSection;
}

void ZEQCardCollectionViewController::collectionViewItemAtIndexPathWillMoveToIndexPath(ui::CollectionView&,
                                                                                       const ui::IndexPath& fromIndexPath,
                                                                                       const ui::IndexPath& toIndexPath)
{
    const auto from = static_cast<std::size_t>(fromIndexPath.item);
    const auto to = static_cast<std::size_t>(toIndexPath.item);
    // Both ends are checked before anything changes, so a bad index leaves the list whole.
    if (fromIndexPath.item < 0 || toIndexPath.item < 0 || from >= m_cardsWithImage.size() || to >= m_cardsWithImage.size())
        return;
    auto card = m_cardsWithImage[from];
    m_cardsWithImage.erase(m_cardsWithImage.begin() + static_cast<long>(from));
    // The target index counts after the removal. Moving item 0 of A, B, C, D to 2 first leaves B,
    // C, D and then gives B, C, A, D; a target of 3 appends A at the end. The deck is not told
    // until the drag ends.
    m_cardsWithImage.insert(m_cardsWithImage.begin() + static_cast<long>(to), card);
}

void ZEQCardCollectionViewController::collectionViewLayoutWillBeginDraggingItemAtIndexPath(ui::CollectionView&, ui::CollectionViewLayout&,
                                                                                           const ui::IndexPath&)
{
    // From here until the drop, updateCollectionView only notes that it was asked for.
    m_dragging = true;
    ZEQInterfaceSounds::playSoundForKey("DeckPickUpToDrag");
}

void ZEQCardCollectionViewController::collectionViewLayoutDidEndDraggingItemAtIndexPath(ui::CollectionView&, ui::CollectionViewLayout&,
                                                                                        const ui::IndexPath& indexPath)
{
    const auto item = static_cast<std::size_t>(indexPath.item);
    // The list already has the new order, so the card at the drop position is the dragged one and
    // its index is its new place. The deck gets one move per drag, however many places the card
    // passed.
    if (m_deck && indexPath.item >= 0 && item < m_cardsWithImage.size()) {
        std::optional<ZEQError> error;
        if (!m_deck->moveCard(m_cardsWithImage[item], item, &error))
            ZEQ_LOG_ERROR("moveCard: " + (error ? error->localizedDescription : std::string("unknown")));
    }
    ZEQInterfaceSounds::playSoundForKey("DeckPutBack");
    // Cleared only after moveCard, so that a notice raised during the move is put off too, and the
    // single update below reads the deck's new order.
    m_dragging = false;
    if (m_updateAfterDrop) {
        m_updateAfterDrop = false;
        updateCollectionView();
    }
}
