/*
 * Shows one deck of the shelf and keeps it current through two layers of observers: the item
 * reports which deck and info it holds, and the deck reports its state and progress. Setting an
 * item registers the first layer, and the item's deck callback registers the second and loads the
 * title and cover. Covers arrive later and are taken only if the cell still shows the source that
 * was asked. The observers hold the cell weakly, and those of an old item are removed before the
 * new item's are added.
 */
#include "ZEQDeckCell.h"

#include "UIWeakCall.h"
#include "ZEQImageNamed.h"
#include "ZEQQueue.h"

namespace {

constexpr const char* kGenericCoverThumbnail = "GenericCoverThumbnail";

// In these two states the ring runs as indeterminate and the download progress is not passed on to
// it.
bool isInstalling(ZEQDeckState state)
{
    return state == ZEQDeckStateInstallingContent || state == ZEQDeckStateInstallingStoreContent;
}

} // namespace

// Subviews are added from back to front: shadow, cover, title, badge, progress box. The box shares
// the cover's centre: 41.5 + 32 = 14 + 59.5 = 73.5 across and 64.5 + 32 = 3 + 93.5 = 96.5 down.
// The ring fills it but for a margin of 8 on each side (8 + 48 + 8 = 64).
ZEQDeckCell::ZEQDeckCell()
    : ui::CollectionViewCell(ui::Rect{0, 0, kWidth, kHeight})
    , m_shadowImageView(std::make_shared<ui::ImageView>(ui::Rect{8, 0, 131, 197}))
    , m_previewImageView(std::make_shared<ui::ImageView>(ui::Rect{14, 3, 119, 187}))
    , m_titleView(std::make_shared<ui::Label>(ui::Rect{20, 15, 107, 104}))
    , m_badgeImageView(std::make_shared<ui::ImageView>(ui::Rect{95, 0, 50, 50}))
    , m_progressContainerView(std::make_shared<ui::View>(ui::Rect{41.5, 64.5, 64, 64}))
    , m_progressView(std::make_shared<ui::CircularProgressView>(ui::Rect{8, 8, 48, 48}))
{
    auto& content = contentView();
    m_shadowImageView->setImage(ZEQImageNamed("DeckCoverShadow"));
    content.addSubview(m_shadowImageView);
    m_previewImageView->setContentMode(ui::ContentMode::ScaleAspectFit);
    content.addSubview(m_previewImageView);
    m_titleView->setTextAlignment(ui::TextAlignment::Center);
    m_titleView->setNumberOfLines(0);
    m_titleView->setLineBreakMode(ui::LineBreakMode::WordWrap);
    m_titleView->setTextColor(ZEQColor::white());
    m_titleView->setShadowColor(ZEQColor::fromWhite(0, 0.6));
    m_titleView->setShadowOffset({1, 1});
    content.addSubview(m_titleView);
    m_badgeImageView->setImage(ZEQImageNamed("NewDeckBadge"));
    m_badgeImageView->setHidden(true);
    content.addSubview(m_badgeImageView);
    m_progressContainerView->setBackgroundColor(ZEQColor::fromWhite(0, 0.6));
    m_progressContainerView->setAlpha(0);
    m_progressContainerView->setUserInteractionEnabled(false);
    m_progressContainerView->addSubview(m_progressView);
    content.addSubview(m_progressContainerView);
}

// The setup that needs a weak reference to the cell runs in `awakeFromNib`, after the shared
// pointer exists; the constructor is too early for it.
std::shared_ptr<ZEQDeckCell> ZEQDeckCell::make()
{
    std::shared_ptr<ZEQDeckCell> cell(new ZEQDeckCell());
    cell->awakeFromNib();
    return cell;
}

void ZEQDeckCell::awakeFromNib()
{
    auto weak = ui::weakFrom(this);
    // Registered once for any sender, so the handler itself compares the sender with the deck on
    // show. In this way it follows the cell through reuse without being registered again.
    auto coverChanged = ui::weakCall(weak, [](ZEQDeckCell& cell, const ZEQNotification& notification) {
        if (cell.m_deckItem && cell.m_deckItem->deck() && notification.object.get() == cell.m_deckItem->deck().get())
            cell.updateCoverImageFromDeck();
    });
    auto& center = ZEQNotificationCenter::defaultCenter();
    m_customCoverImageDidChangeObserver = center.addObserverForName(ZEQDeckCustomCoverImageDidChangeNotification, nullptr, weak,
                                                                    coverChanged);
    m_deckContentDidUpdateObserver = center.addObserverForName(ZEQDeckContentDidUpdateNotification, nullptr, weak, coverChanged);

    m_progressContainerView->layer().setCornerRadius(8);
    m_progressContainerView->superview()->bringSubviewToFront(m_progressContainerView.get());
    m_titleView->setFont(ui::Font("AvenirNext-BoldItalic", 18));
}

ZEQDeckCell::~ZEQDeckCell()
{
    // The item outlives its cells: it must forget this cell's observers.
    if (m_deckItem)
        unregisterKVOForDeckItem(m_deckItem);
}

// Clears only what is drawn. The item and its observers stay until `setDeckItem` replaces them.
void ZEQDeckCell::prepareForReuse()
{
    ui::CollectionViewCell::prepareForReuse();
    m_previewImageView->setImage(ZEQImage());
    m_titleView->setHidden(false);
    setShowNewBadge(false);
}

void ZEQDeckCell::setDeckItem(std::shared_ptr<ZEQDeckCollectionViewItem> item)
{
    // Setting the item the cell already shows runs the whole chain again: after reuse the cover is
    // cleared and the shelf lowers the progress, so both must be loaded and raised anew.
    auto old = std::move(m_deckItem);
    // The new item is in place before its observers are added, because the handlers they call read
    // `m_deckItem`.
    m_deckItem = std::move(item);
    if (old)
        unregisterKVOForDeckItem(old);
    if (m_deckItem)
        registerKVOForDeckItem(m_deckItem);
}

// Observes the item only; the observers of its deck are added in `itemDeckDidChange`, once the
// item reports that deck.
void ZEQDeckCell::registerKVOForDeckItem(const std::shared_ptr<ZEQDeckCollectionViewItem>& item)
{
    m_itemDeckObserver = item->addDeckObserver(ui::weakCall(this, &ZEQDeckCell::itemDeckDidChange), true);
    m_itemDeckInfoObserver = item->addDeckInfoObserver(ui::weakCall(this, &ZEQDeckCell::itemDeckInfoDidChange), true);
}

void ZEQDeckCell::unregisterKVOForDeckItem(const std::shared_ptr<ZEQDeckCollectionViewItem>& item)
{
    item->removeObserver(m_itemDeckObserver);
    item->removeObserver(m_itemDeckInfoObserver);
    m_itemDeckObserver = m_itemDeckInfoObserver = 0;
    // The item will no longer tell this cell about a change of deck, so the deck's observers have
    // to go now as well.
    if (item->deck())
        unregisterKVOForDeck(item->deck());
}

void ZEQDeckCell::registerKVOForDeck(const std::shared_ptr<ZEQDeck>& deck)
{
    // The deck turns every change of its state and progress into a notification on the main
    // queue, so these handlers always run on the main thread, whatever thread changed the deck.
    auto weak = ui::weakFrom(this);
    auto& center = ZEQNotificationCenter::defaultCenter();
    // Remembered apart from the item, whose deck may already be another one when the observers are
    // dropped.
    m_observedDeck = deck;
    m_deckStateObserver = center.addObserverForName(
        ZEQDeckStateDidChangeNotification, deck.get(), weak,
        ui::weakCall(weak, [](ZEQDeckCell& cell, const ZEQNotification&) { cell.deckStateDidChange(); }));
    m_deckDownloadProgressObserver = center.addObserverForName(
        ZEQDeckDownloadProgressDidChangeNotification, deck.get(), weak,
        ui::weakCall(weak, [](ZEQDeckCell& cell, const ZEQNotification&) { cell.deckDownloadProgressDidChange(); }));
    // Notifications tell of later changes only, so both handlers are run once by hand: a deck
    // already halfway through its download shows that at once.
    deckStateDidChange();
    deckDownloadProgressDidChange();
}

void ZEQDeckCell::unregisterKVOForDeck(const std::shared_ptr<ZEQDeck>& deck)
{
    // A request for some other deck is ignored, as dropping the observers then would silence the
    // deck being observed now.
    if (deck != m_observedDeck)
        return;
    m_deckStateObserver.reset();
    m_deckDownloadProgressObserver.reset();
    m_observedDeck.reset();
}

// When old and new are the same deck, its observers are renewed but the title and cover are not
// loaded again. When the new deck is null, the old title and cover stay.
void ZEQDeckCell::itemDeckDidChange(const std::shared_ptr<ZEQDeck>& oldDeck, const std::shared_ptr<ZEQDeck>& newDeck)
{
    if (oldDeck)
        unregisterKVOForDeck(oldDeck);
    if (newDeck)
        registerKVOForDeck(newDeck);
    if (oldDeck != newDeck && newDeck) {
        // A label draws its text as it is: markup in a deck's title stays visible text.
        m_titleView->setText(newDeck->localizedTitle());
        updateCoverImageFromDeck();
    }
}

// The info can supply a cover of its own, so an item can show one before it has a deck. The title
// comes from the deck alone.
void ZEQDeckCell::itemDeckInfoDidChange(const std::shared_ptr<ZEQDeckInfo>& oldInfo, const std::shared_ptr<ZEQDeckInfo>& newInfo)
{
    if (oldInfo != newInfo && newInfo)
        updateCoverImageFromDeckInfo();
}

void ZEQDeckCell::deckStateDidChange()
{
    // Put off to a later turn of the main queue and read afresh there, so that the cell shows the
    // state and item of that moment rather than those of the notification.
    ZEQQueue::main().async(ui::weakCall(this, [](ZEQDeckCell& cell) {
        cell.updateCoverImageFromDeck();
        auto deck = cell.m_deckItem ? cell.m_deckItem->deck() : nullptr;
        // An item without a deck counts as busy, so the progress box is shown for it too.
        const bool showProgress = !deck || deck->isUpdating();
        ui::View::animate(
            kProgressFadeSeconds,
            [self = ui::sharedFrom(&cell), showProgress] { self->m_progressContainerView->setAlpha(showProgress ? 1 : 0); },
            ui::weakCall(&cell, [](ZEQDeckCell& shown, bool) {
                // The deck is looked up again, since the item or its state may have changed during
                // the fade.
                auto current = shown.m_deckItem ? shown.m_deckItem->deck() : nullptr;
                auto& ring = *shown.m_progressView;
                if (current && isInstalling(current->deckState())) {
                    // The fixed value is set only on entering the indeterminate state; further
                    // changes between the installing states leave the ring alone.
                    if (!ring.isIndeterminate())
                        ring.setProgress(kInstallingProgress);
                    ring.setIndeterminate(true);
                } else {
                    ring.setIndeterminate(false);
                }
            }));
    }));
}

void ZEQDeckCell::deckDownloadProgressDidChange()
{
    // Progress is ignored while installing, so that it does not overwrite the value set for that
    // phase.
    auto deck = m_observedDeck;
    if (!deck || isInstalling(deck->deckState()))
        return;
    m_progressView->setProgress(deck->downloadProgress());
}

void ZEQDeckCell::updateCoverImageFromDeck()
{
    loadCoverFrom(m_deckItem ? m_deckItem->deck() : nullptr, &ZEQDeckCollectionViewItem::deck);
}

void ZEQDeckCell::updateCoverImageFromDeckInfo()
{
    loadCoverFrom(m_deckItem ? m_deckItem->deckInfo() : nullptr, &ZEQDeckCollectionViewItem::deckInfo);
}

// Serves the deck and the info alike: `current` is the accessor the source came from, and the
// answer calls it again to compare. If the cell passes from deck A to deck B while A's cover
// loads, the accessor gives B, the source is A, and the image is dropped. The closure holds the
// source, so no new object can take its address meanwhile and pass the comparison.
template <typename Source>
void ZEQDeckCell::loadCoverFrom(const std::shared_ptr<Source>& source,
                                const std::shared_ptr<Source>& (ZEQDeckCollectionViewItem::*current)() const)
{
    // Without a source the present cover stays as it is.
    if (!source)
        return;
    source->loadPreferredCoverThumbnailWithCompletionHandler(
        ui::weakCall(this, [source, current](ZEQDeckCell& cell, ZEQImage image, std::optional<ZEQError>) {
            // An answer for a deck (or info) the cell no longer shows is dropped.
            if (cell.m_deckItem && ((*cell.m_deckItem).*current)() == source)
                cell.showCoverImage(image);
        }));
}

// The load's error is not looked at: a null image alone selects the generic cover, and the title
// label then names the deck. Both branches set the title's visibility, because a cell may go from
// either picture to the other.
void ZEQDeckCell::showCoverImage(const ZEQImage& image)
{
    if (!image.isNull()) {
        m_previewImageView->setImage(image);
        m_titleView->setHidden(true);
    } else {
        m_previewImageView->setImage(ZEQImageNamed(kGenericCoverThumbnail));
        m_titleView->setHidden(false);
    }
}
