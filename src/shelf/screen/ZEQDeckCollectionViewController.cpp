/*
 * Runs the shelf of decks as a collection view with sections for the new-decks button, the owned
 * decks, the status line and the obtainable decks. Creation subscribes to the deck manager's
 * notifications and fills the item lists; loading the view builds the collection view, starts the
 * loading of decks and lays the pull-down overlay over it. The data source answers from two item
 * lists and two flags, which the batch update and the reordering keep current. A tap on a deck
 * pushes its screen and blocks further taps until the shelf appears again.
 */
#include "ZEQDeckCollectionViewController.h"

#include "UIApplication.h"
#include "UICollectionViewCell+UIQDefaultReuseIdentifier.h"
#include "UIStoryboard.h"
#include "UIWeakCall.h"
#include "ZEQAppDelegate.h"
#include "ZEQAppEnvironment.h"
#include "ZEQAudioSession.h"
#include "ZEQDecorationInfoCreditsLegalView.h"
#include "ZEQLegalsViewController.h"
#include "ZEQDecorationView.h"
#include "ZEQDeckCell.h"
#include "ZEQDeckViewController.h"
#include "ZEQLog.h"
#include "ZEQNavigationController.h"
#include "ZEQOnAirHelper.h"
#include "ZEQParentalGateViewController.h"
#include "ZEQReorderableDeckCollectionViewLayout.h"
#include "ZEQScreenTransitions.h"
#include "ZEQShellScreens.h"
#include "ZEQInterfaceSounds.h"
#include "ZEQStatusCell.h"
#include "ZEQTopCell.h"
#include "ZEQUserDefaults.h"

#include <algorithm>

using ui::IndexPath;

namespace {

// The product's page on the social network, an information-property-list setting.
constexpr const char* kSocialPageURLKey = "ZEQSocialPageURL";

// Registering and dequeuing both go through this function, since the two identifiers have to
// match.
std::string deckCellIdentifier()
{
    return UICollectionViewCell::defaultReuseIdentifier<ZEQDeckCell>();
}

} // namespace

// --- Creation and teardown ---

ZEQDeckCollectionViewController::ZEQDeckCollectionViewController() = default;

// Creation takes two steps because the setup hands out weak and shared references to the shelf,
// which exist only once a shared pointer owns it. The constructor alone leaves the shelf without a
// manager and without observers.
std::shared_ptr<ZEQDeckCollectionViewController> ZEQDeckCollectionViewController::make()
{
    std::shared_ptr<ZEQDeckCollectionViewController> shelf(new ZEQDeckCollectionViewController());
    shelf->initWithCoder();
    return shelf;
}

// Has to run before the storyboard is asked for the shelf by its identifier.
void ZEQDeckCollectionViewController::registerScreens()
{
    ui::Storyboard::registerViewController(ZEQMainStoryboardName, kStoryboardIdentifier, [] { return make(); });
    ZEQScreenTransitions::install();
}

void ZEQDeckCollectionViewController::initWithCoder()
{
    m_indexPathsOfCellsToHide.clear();
    // The manager comes first: the registration below uses it as the sender to listen to and reads
    // the first decks from it.
    m_deckManager = ZEQDeckManager::sharedManager();
    if (auto delegate = std::dynamic_pointer_cast<ZEQAppDelegate>(ui::Application::shared().delegate()))
        m_deckManager->setDeckCustomCoverImageCreationBlock(delegate->deckCustomCoverCreationBlock());
    // Only the addresses of these two objects matter. They must differ from each other and stay
    // the same for the life of the shelf, because the update uses them as the keys of the button
    // and the status line.
    m_statusPlaceholder = std::make_shared<int>(0);
    m_showNewDecksPlaceholder = std::make_shared<int>(0);
    registerForNotifications();
}

ZEQDeckCollectionViewController::~ZEQDeckCollectionViewController()
{
    unregisterForNotifications();
}

void ZEQDeckCollectionViewController::registerForNotifications()
{
    auto& center = ZEQNotificationCenter::defaultCenter();
    auto weak = ui::weakFrom(this);
    // Observers given this sender ignore the notifications of other senders; those given null
    // accept one from anywhere.
    const void* manager = m_deckManager.get();
    // Every reaction runs on the main queue, also for the notifications that the manager posts
    // on background threads: callback observers are always called there.
    auto on = [&](const char* name, const void* sender, void (ZEQDeckCollectionViewController::*reaction)(const ZEQNotification&)) {
        return center.addObserverForName(name, sender, weak, ui::weakCall(weak, reaction));
    };
    // The sender here is the deck that changed, not the manager, so no sender can be fixed in
    // advance.
    m_deckChangedObserver = on(ZEQDeckStateDidChangeNotification, nullptr, &ZEQDeckCollectionViewController::deckStateDidChange);
    m_decksChangedObserver = center.addObserverForName(
        ZEQDeckManagerDecksDidChangeNotification, manager, weak,
        ui::weakCall(weak, [](ZEQDeckCollectionViewController& shelf, const ZEQNotification&) { shelf.refresh(); }));
    m_willUpdateDownloadableResourcesObserver = center.addObserverForName(
        ZEQDeckManagerWillUpdateDownloadableResourcesNotification, manager, weak,
        ui::weakCall(weak, [](ZEQDeckCollectionViewController& shelf, const ZEQNotification&) {
            // A new download of resources may bring new decks, so the button may appear once more.
            // The status reaction keeps the button as it is; the reset takes effect at the next
            // refresh.
            shelf.m_didShowNewDecksButtonForCurrentDeckUpdate = false;
            shelf.statusReaction();
        }));
    // The end of an update, the disk space and the connection share one handler, because the
    // status reaction works out the whole condition afresh from the manager each time.
    auto status = ui::weakCall(weak, [](ZEQDeckCollectionViewController& shelf, const ZEQNotification&) { shelf.statusReaction(); });
    m_didUpdateDownloadableResourcesObserver = center.addObserverForName(ZEQDeckManagerDidUpdateDownloadableResourcesNotification, manager,
                                                                         weak, status);
    m_lowDiskSpaceObserver = center.addObserverForName(ZEQDeckManagerDiskSpaceLowDidChangeNotification, manager, weak, status);
    m_onlineConnectionAvailableObserver = center.addObserverForName(ZEQDeckManagerOnlineConnectionAvailableDidChangeNotification, manager,
                                                                    weak, status);
    m_decksWillLoadObserver = on(ZEQDeckManagerWillLoadOwnedDecksNotification, nullptr, &ZEQDeckCollectionViewController::loadingReaction);
    m_decksDidLoadObserver = on(ZEQDeckManagerDidLoadOwnedDecksNotification, nullptr, &ZEQDeckCollectionViewController::loadingReaction);
    m_decksButtonDidUpdateObserver = center.addObserverForName(
        ZEQDeckManagerNewDecksButtonImageDidUpdateNotification, nullptr, weak,
        ui::weakCall(weak, [](ZEQDeckCollectionViewController& shelf, const ZEQNotification&) {
            // Only a button cell on screen needs the new image now; a cell made later fetches it
            // in the data source. The field is tested directly, as collectionView() would force
            // the view to load.
            if (!shelf.m_collectionView)
                return;
            auto cell = shelf.m_collectionView->cellForItemAtIndexPath(IndexPath::forItem(0, ZEQDeckCollectionSectionTop));
            if (auto top = std::dynamic_pointer_cast<ZEQTopCell>(cell))
                top->deckButtonImageView().setImage(shelf.decksButtonImage());
        }));
    m_shouldShowCreditsObserver = center.addObserver(ui::sharedFrom(this), &ZEQDeckCollectionViewController::shouldShowCredits,
                                                     ZEQDeckShouldShowCreditsNotification, nullptr);
    m_shouldShowLegalsObserver = center.addObserver(ui::sharedFrom(this), &ZEQDeckCollectionViewController::shouldShowLegals,
                                                    ZEQDeckShouldShowLegalsNotification, nullptr);

    // Read after the observers are in place, so that a change from here on leads to an update. The
    // lists are assigned directly, since there is no collection view yet to run a batch on.
    ZEQDeckArray owned;
    ZEQDeckArray obtainable;
    m_deckManager->getOwnedDecks(&owned, &obtainable);
    m_ownedDeckItems = deckItemsWithDecks(owned);
    m_obtainableDeckItems = deckItemsWithDecks(obtainable);
}

void ZEQDeckCollectionViewController::unregisterForNotifications()
{
    for (ZEQObserverToken* token : {&m_deckChangedObserver, &m_decksChangedObserver, &m_willUpdateDownloadableResourcesObserver,
                                    &m_didUpdateDownloadableResourcesObserver, &m_lowDiskSpaceObserver,
                                    &m_onlineConnectionAvailableObserver, &m_decksWillLoadObserver, &m_decksDidLoadObserver,
                                    &m_decksButtonDidUpdateObserver, &m_shouldShowCreditsObserver, &m_shouldShowLegalsObserver}) {
        // Empty tokens are skipped and used ones cleared, so a repeated call does nothing.
        if (*token)
            (*token)->remove();
        token->reset();
    }
}

// --- Life cycle ---

void ZEQDeckCollectionViewController::loadView()
{
    auto layout = std::make_shared<ZEQReorderableDeckCollectionViewLayout>();
    layout->initWithCoder(&ZEQDecorationView::makerForKind);
    m_collectionView = std::make_shared<ui::CollectionView>(ui::Screen::main().bounds(), layout);
    m_collectionView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    m_collectionView->setBackgroundColor(ZEQColor::fromRGBA255(22, 44, 70));
    // Each kind of cell must be registered before the data source first dequeues it.
    m_collectionView->registerCellClass([] { return ZEQDeckCell::make(); }, deckCellIdentifier());
    m_collectionView->registerCellClass<ZEQTopCell>(UICollectionViewCell::defaultReuseIdentifier<ZEQTopCell>());
    m_collectionView->registerCellClass<ZEQStatusCell>(UICollectionViewCell::defaultReuseIdentifier<ZEQStatusCell>());
    m_collectionView->setDataSource(ui::sharedFrom(this));
    m_collectionView->setDelegate(ui::sharedFrom(this));
    // The collection view is itself the screen's root view, so a subview added to it, such as the
    // overlay, scrolls with the content.
    setView(m_collectionView);
}

void ZEQDeckCollectionViewController::viewDidLoad()
{
    // Started only now, when the collection view exists, so that the updates that follow can run
    // as batches on it.
    m_deckManager->loadDecks();
    ui::Rect frame = view().bounds();
    // Moving the top up and adding the same amount to the height leaves the bottom edge in place.
    // With an overhang of 180, a view 768 points high gives an overlay from -180 with a height of
    // 948, which still ends at 768.
    frame.origin.y -= kOverlayOverhang;
    frame.size.height += kOverlayOverhang;
    m_overlayView = ZEQDeckCollectionOverlayView::make(frame);
    m_overlayView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    m_overlayView->setDelegate(ui::sharedFrom(this));
    collectionView().addSubview(m_overlayView);
    // Must follow addSubview, because the overlay finds its scroll view through its superview.
    m_overlayView->updateOverlayOpacity();
}

void ZEQDeckCollectionViewController::viewDidAppear(bool)
{
    ZEQAudioSession::sharedInstance().setCategory(ZEQAudioSessionCategorySoloAmbient);
    // Opening a deck turns interaction off until the shelf is back on screen.
    collectionView().setUserInteractionEnabled(true);
}

ui::CollectionView& ZEQDeckCollectionViewController::collectionView()
{
    // Asking for the view loads it if needed; before that, the pointer dereferenced below is still
    // empty.
    view();
    return *m_collectionView;
}

// --- Data source ---

long ZEQDeckCollectionViewController::collectionViewNumberOfItemsInSection(ui::CollectionView&, long section)
{
    // These counts must agree with the places that the batch update works out, so they read the
    // same fields that its modification sets.
    switch (section) {
    case ZEQDeckCollectionSectionTop:
        return m_showNewDecksButton ? 1 : 0;
    case ZEQDeckCollectionSectionOwned:
        return static_cast<long>(m_ownedDeckItems.size());
    case ZEQDeckCollectionSectionStatus:
        return m_showStatus ? 1 : 0;
    case ZEQDeckCollectionSectionObtainable:
        return static_cast<long>(m_obtainableDeckItems.size());
    default:
        return 0;
    }
}

std::shared_ptr<ui::CollectionViewCell> ZEQDeckCollectionViewController::collectionViewCellForItemAtIndexPath(
    ui::CollectionView& collectionView, const IndexPath& indexPath)
{
    if (indexPath.section == ZEQDeckCollectionSectionTop) {
        auto cell = collectionView.dequeueReusableCellWithReuseIdentifier(UICollectionViewCell::defaultReuseIdentifier<ZEQTopCell>(),
                                                                          indexPath);
        if (auto top = std::dynamic_pointer_cast<ZEQTopCell>(cell))
            top->deckButtonImageView().setImage(decksButtonImage());
        return cell;
    }
    if (indexPath.section == ZEQDeckCollectionSectionStatus) {
        auto cell = collectionView.dequeueReusableCellWithReuseIdentifier(UICollectionViewCell::defaultReuseIdentifier<ZEQStatusCell>(),
                                                                          indexPath);
        // The status reaction reaches only a cell on screen, so a cell that scrolls in gets its
        // text here.
        if (auto status = std::dynamic_pointer_cast<ZEQStatusCell>(cell))
            updateStatusCell(*status);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<ZEQDeckCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(deckCellIdentifier(), indexPath));
    if (!cell)
        return nullptr;
    const bool owned = indexPath.section == ZEQDeckCollectionSectionOwned;
    const auto& items = owned ? m_ownedDeckItems : m_obtainableDeckItems;
    // The row must lie within the count reported above; at() throws for one beyond the list.
    auto item = items.at(static_cast<std::size_t>(indexPath.item));
    cell->setDeckItem(item);
    if (owned) {
        // Cells are reused, so the badge has to be cleared for owned decks and not just left
        // alone.
        cell->setShowNewBadge(false);
    } else {
        // The badge needs three things: no recorded opening of the deck, an item that has a deck,
        // and that deck among the manager's new ones. An obtainable deck opened once therefore
        // stays without a badge, even while the manager still lists it as new.
        auto opened = openedObtainableDeckIdentfiers();
        if (opened && std::find(opened->begin(), opened->end(), item->deckIdentifier()) != opened->end()) {
            cell->setShowNewBadge(false);
        } else {
            auto fresh = m_deckManager->newObtainableDecks();
            cell->setShowNewBadge(item->deck() && std::find(fresh.begin(), fresh.end(), item->deck()) != fresh.end());
        }
    }
    // The cell raises the progress itself for a deck that is being updated.
    cell->progressContainerView().setAlpha(0);
    // A cell created or reused during a transition has to pick up the hidden state of its place,
    // and one reused from a hidden place has to become visible again, so both values are set each
    // time.
    const bool hidden = m_indexPathsOfCellsToHide.count(indexPath) > 0;
    cell->previewImageView().setHidden(hidden);
    cell->shadowImageView().setAlpha(hidden ? 0 : 1);
    return cell;
}

// --- For the transitions ---

std::shared_ptr<ZEQDeckCell> ZEQDeckCollectionViewController::collectionViewVisibleCellForDeck(ui::CollectionView& collectionView,
                                                                                               const std::shared_ptr<ZEQDeck>& deck)
{
    if (!deck)
        return nullptr;
    // Decks are compared by identifier, not by object. Only cells on screen are searched; for a
    // deck scrolled out of view the result is null, and the caller can ask for its frame instead.
    for (const auto& cell : collectionView.visibleCells()) {
        auto deckCell = std::dynamic_pointer_cast<ZEQDeckCell>(cell);
        if (deckCell && deckCell->deckItem() && deckCell->deckItem()->deckIdentifier() == deck->deckIdentifier())
            return deckCell;
    }
    return nullptr;
}

// The frame comes from the layout and not from a cell, so it is also found for a deck that is
// scrolled out of view. A deck that is not on the shelf gives an empty rectangle.
ui::Rect ZEQDeckCollectionViewController::collectionViewFrameForDeck(ui::CollectionView& collectionView,
                                                                     const std::shared_ptr<ZEQDeck>& deck)
{
    auto indexPath = indexPathForDeck(deck);
    if (!indexPath)
        return {};
    auto attributes = collectionView.collectionViewLayout().layoutAttributesForItemAtIndexPath(*indexPath);
    return attributes ? attributes->frame : ui::Rect{};
}

std::optional<IndexPath> ZEQDeckCollectionViewController::indexPathForDeck(const std::shared_ptr<ZEQDeck>& deck) const
{
    if (!deck)
        return std::nullopt;
    const std::string identifier = deck->deckIdentifier();
    // The item was just found in the same list, so the search always hits and the difference is a
    // valid row.
    auto indexIn = [](const ZEQDeckCollectionViewItemArray& items, const std::shared_ptr<ZEQDeckCollectionViewItem>& item) {
        return static_cast<long>(std::find(items.begin(), items.end(), item) - items.begin());
    };
    // The owned list is asked first, so a deck that stands in both lists is placed in the owned
    // section.
    if (auto item = itemForDeckIdentifier(identifier, m_ownedDeckItems))
        return IndexPath::forItem(indexIn(m_ownedDeckItems, item), ZEQDeckCollectionSectionOwned);
    if (auto item = itemForDeckIdentifier(identifier, m_obtainableDeckItems))
        return IndexPath::forItem(indexIn(m_obtainableDeckItems, item), ZEQDeckCollectionSectionObtainable);
    return std::nullopt;
}

// Hides the deck's picture and shadow in two ways: the stored path covers cells made later, and
// the visible cell is changed at once. The mark belongs to the place and not to the deck, so it
// has to be removed with the same index path. Adding a path twice still needs only one removal.
void ZEQDeckCollectionViewController::addIndexPathForCellsToHide(const IndexPath& indexPath)
{
    m_indexPathsOfCellsToHide.insert(indexPath);
    if (auto cell = std::dynamic_pointer_cast<ZEQDeckCell>(collectionView().cellForItemAtIndexPath(indexPath))) {
        cell->previewImageView().setHidden(true);
        cell->shadowImageView().setAlpha(0);
    }
}

// Undoes the hiding. The path is erased before the cell is looked up, so a cell made from here on
// is already built visible.
void ZEQDeckCollectionViewController::removeIndexPathForCellsToHide(const IndexPath& indexPath)
{
    m_indexPathsOfCellsToHide.erase(indexPath);
    if (auto cell = std::dynamic_pointer_cast<ZEQDeckCell>(collectionView().cellForItemAtIndexPath(indexPath))) {
        cell->previewImageView().setHidden(false);
        cell->shadowImageView().setAlpha(1);
    }
}

// --- Items ---

std::shared_ptr<ZEQDeckCollectionViewItem> ZEQDeckCollectionViewController::itemForDeckIdentifier(
    const std::string& deckIdentifier, const ZEQDeckCollectionViewItemArray& items)
{
    // An exact comparison: characters such as "*" and "?" in an identifier are plain characters.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        // The walk runs from the end, so the last of several items with the same identifier wins.
        if ((*it)->deckIdentifier() == deckIdentifier)
            return *it;
    }
    return nullptr;
}

// Makes new items on every call. The update matches them against the existing ones by identifier
// to keep the objects already on the shelf. No decks at all gives an empty list.
ZEQDeckCollectionViewItemArray ZEQDeckCollectionViewController::deckItemsWithDecks(const std::optional<ZEQDeckArray>& decks)
{
    ZEQDeckCollectionViewItemArray items;
    if (!decks)
        return items;
    for (const auto& deck : *decks)
        items.push_back(ZEQDeckCollectionViewItem::initWithDeck(deck));
    return items;
}

ZEQDeckCollectionViewItemArray ZEQDeckCollectionViewController::deckItemsWithDeckInfos(const ZEQDeckInfoArray& deckInfos)
{
    ZEQDeckCollectionViewItemArray items;
    for (const auto& info : deckInfos)
        items.push_back(ZEQDeckCollectionViewItem::initWithDeckInfo(info));
    return items;
}

// --- Persistent state ---

std::optional<std::vector<std::string>> ZEQDeckCollectionViewController::openedObtainableDeckIdentfiers()
{
    ZEQValue value = ZEQUserDefaults::standardUserDefaults().objectForKey(kOpenedObtainableDeckIdentifiersKey);
    // Nothing stored, or something other than a list, gives no value, which differs from a stored
    // empty list. Entries that are not strings are skipped.
    if (!value.isArray())
        return std::nullopt;
    std::vector<std::string> identifiers;
    for (const auto& entry : value.asArray()) {
        if (entry.isString())
            identifiers.push_back(entry.asString());
    }
    return identifiers;
}

// Replaces the whole stored list, so a caller that wants to add an identifier reads the list,
// appends to it and passes everything back.
void ZEQDeckCollectionViewController::setOpenedObtainableDeckIdentifiers(const std::vector<std::string>& identifiers)
{
    ZEQArray array;
    for (const auto& identifier : identifiers)
        array.push_back(ZEQValue(identifier));
    auto& defaults = ZEQUserDefaults::standardUserDefaults();
    defaults.setObject(ZEQValue(array), kOpenedObtainableDeckIdentifiersKey);
    defaults.synchronize();
}

// --- Credits and legal screens ---

void ZEQDeckCollectionViewController::shouldShowCredits(const ZEQNotification& notification)
{
    pushScreen(ZEQCreditsViewController::kStoryboardIdentifier, notification);
}

void ZEQDeckCollectionViewController::shouldShowLegals(const ZEQNotification& notification)
{
    pushScreen(ZEQLegalsViewController::kStoryboardIdentifier, notification);
}

void ZEQDeckCollectionViewController::pushScreen(const char* identifier, const ZEQNotification& notification)
{
    // The cast checks nothing: the object of the notification has to be a button or null.
    m_creditsButton = std::static_pointer_cast<ui::Button>(notification.object);
    ui::Storyboard storyboard(ZEQMainStoryboardName);
    // A storyboard without these screens (some tests) leaves the cards remembering which was tapped.
    if (!storyboard.hasViewController(identifier))
        return;
    auto screen = storyboard.instantiateViewControllerWithIdentifier(identifier);
    // Without a navigation controller the new screen is simply dropped.
    if (auto navigation = navigationController(); screen && navigation)
        navigation->pushViewController(screen, true);
}

// --- The rating alert ---

void ZEQDeckCollectionViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, long buttonIndex)
{
    // The shelf answers only for its own rating alert; others are ignored.
    if (&alert != m_rateAppAlertView.get())
        return;
    // Button 0 closes the alert without opening anything; any other button leads to the store
    // page.
    if (buttonIndex != 0) {
        const ZEQValue address = ZEQAppEnvironment::shared().objectForInfoDictionaryKey("ZEQAppStorePageURL");
        if (address.isString() && !address.asString().empty())
            ui::Application::shared().openURL(address.asString());
        else
            ZEQLog("No store page address is set; nothing is opened.");
    }
    // Released last, because the alert passed in may be kept alive by this pointer alone.
    m_rateAppAlertView.reset();
}

void ZEQDeckCollectionViewController::alertViewCancel(ui::AlertView& alert)
{
    if (&alert == m_rateAppAlertView.get())
        m_rateAppAlertView.reset();
}

// --- Selection and scrolling ---

void ZEQDeckCollectionViewController::collectionViewDidSelectItemAtIndexPath(ui::CollectionView& collectionView, const IndexPath& indexPath)
{
    // Interaction is off from the moment a deck starts to open, so a selection that still arrives
    // then cannot push a second screen.
    if (!collectionView.isUserInteractionEnabled())
        return;
    if (indexPath.section == ZEQDeckCollectionSectionTop) {
        // The button goes first, because that update may rebuild the lists; the place of the first
        // new deck is then looked up in the current ones.
        removeNewDecksButton();
        auto fresh = m_deckManager->newObtainableDecks();
        if (!fresh.empty()) {
            if (auto target = indexPathForDeck(fresh.front()))
                collectionView.scrollToItemAtIndexPath(*target, ui::CollectionViewScrollPosition::Top, true);
        }
        return;
    }
    // The status line does not react to taps.
    if (indexPath.section != ZEQDeckCollectionSectionOwned && indexPath.section != ZEQDeckCollectionSectionObtainable)
        return;

    ZEQInterfaceSounds::playSoundForKey("DeckPickUpToDrag");
    std::shared_ptr<ZEQDeckCollectionViewItem> item;
    const auto row = static_cast<std::size_t>(indexPath.item);
    if (indexPath.section == ZEQDeckCollectionSectionObtainable) {
        // Unlike the data source, a tap on a row beyond the list is dropped quietly instead of
        // throwing.
        if (row >= m_obtainableDeckItems.size())
            return;
        item = m_obtainableDeckItems[row];
        // Every opening is recorded, also a repeated one: the list only ever answers "opened".
        auto opened = openedObtainableDeckIdentfiers().value_or(std::vector<std::string>{});
        // Recorded before the checks below, so the badge goes with the tap itself, whether or not
        // the deck can be opened yet.
        opened.push_back(item->deckIdentifier());
        setOpenedObtainableDeckIdentifiers(opened);
        if (auto cell = std::dynamic_pointer_cast<ZEQDeckCell>(collectionView.cellForItemAtIndexPath(indexPath)))
            cell->setShowNewBadge(false);
    } else {
        if (row >= m_ownedDeckItems.size())
            return;
        item = m_ownedDeckItems[row];
    }

    auto deck = item->deck();
    // An item made from a folder's info while the decks are still loading may have no deck to
    // open.
    if (!deck) {
        ZEQLogf("%s - No deck present", ZEQ_FUNCTION_NAME.c_str());
        return;
    }
    if (deck->isUpdating()) {
        ZEQLogf("%s Silently ignore attempt to open deck... maybe add some ui as feedback that somethings going on (download/install) ?",
                ZEQ_FUNCTION_NAME.c_str());
        return;
    }
    auto deckScreen = std::dynamic_pointer_cast<ZEQDeckViewController>(
        ui::Storyboard(ZEQMainStoryboardName).instantiateViewControllerWithIdentifier(ZEQDeckViewController::kStoryboardIdentifier));
    auto* navigation = navigationController();
    // Tested before anything is changed, so a failure leaves the deck unmarked and the shelf open
    // to taps.
    if (!deckScreen || !navigation) {
        ZEQLogf("%s - No deck screen to open", ZEQ_FUNCTION_NAME.c_str());
        return;
    }
    deck->setDeckOpened(true);
    // Set for every opening, so a value left from an earlier one is overwritten. Playing in order
    // needs both the on-air version and a custom deck.
    deck->setPlayInOrder(ZEQOnAirHelper::isOnAirVersion() && deck->isCustomDeck());
    // The deck screen clears the mark again when it leaves; the shelf takes taps again once it is
    // back on screen.
    deckScreen->setDeck(deck);
    // Switched off before the push, so that no further tap gets through during the transition;
    // viewDidAppear switches it on again.
    collectionView.setUserInteractionEnabled(false);
    navigation->pushViewController(deckScreen, true);
}

void ZEQDeckCollectionViewController::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    // The collection view exists before the overlay does, so a scroll can arrive while there is
    // none.
    if (m_overlayView)
        m_overlayView->containingScrollViewDidScroll(scrollView);
}

void ZEQDeckCollectionViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool)
{
    if (m_overlayView)
        m_overlayView->containingScrollViewDidEndDragging(scrollView);
    // The first drag of the shelf also dismisses the new-decks button, just as a tap on it does,
    // and it stays away until the next download of resources begins.
    if (isShowingNewDecksButton())
        removeNewDecksButton();
}

void ZEQDeckCollectionViewController::viewDidDisappear(bool)
{
    // The overlay is closed while the shelf is out of sight, so that the shelf comes back at its
    // top and not held open.
    if (m_overlayView)
        m_overlayView->collapse();
}

// --- The shortcut overlay ---

void ZEQDeckCollectionViewController::deckCollectionOverlayViewTappedIntroMoviewButton(ZEQDeckCollectionOverlayView&, ui::Button&)
{
    showIntroVideoAnimated(true);
}

void ZEQDeckCollectionViewController::deckCollectionOverlayViewTappedFacebookButton(ZEQDeckCollectionOverlayView&, ui::Button&)
{
    // The social network's page, behind the gate; the product's profile in its application is
    // not offered on this platform.
    const ZEQValue address = ZEQAppEnvironment::shared().objectForInfoDictionaryKey(kSocialPageURLKey);
    // A setting that is missing or is not a string is passed on as an empty address; the gate is
    // called in either case.
    ZEQParentalGateViewController::openURLBehindGate(address.isString() ? address.asString() : std::string(), *this);
}

// --- Reordering ---

bool ZEQDeckCollectionViewController::collectionViewCanMoveItemAtIndexPath(ui::CollectionView&, const IndexPath& indexPath)
{
    // Only owned decks can be picked up, and the method below accepts only places among them. The
    // move handler relies on both, as it uses just the rows and takes them as rows of the owned
    // list.
    return indexPath.section == ZEQDeckCollectionSectionOwned;
}

bool ZEQDeckCollectionViewController::collectionViewItemAtIndexPathCanMoveToIndexPath(ui::CollectionView&, const IndexPath&,
                                                                                      const IndexPath& toIndexPath)
{
    return toIndexPath.section == ZEQDeckCollectionSectionOwned;
}

void ZEQDeckCollectionViewController::collectionViewItemAtIndexPathWillMoveToIndexPath(ui::CollectionView&, const IndexPath& fromIndexPath,
                                                                                       const IndexPath& toIndexPath)
{
    auto items = m_ownedDeckItems;
    const auto from = static_cast<std::size_t>(fromIndexPath.item);
    const auto to = static_cast<std::size_t>(toIndexPath.item);
    // Both rows are checked against the full list, so after the removal the target is at most the
    // end of the shortened list, where inserting is still allowed.
    if (from >= items.size() || to >= items.size())
        return;
    auto item = items[from];
    items.erase(items.begin() + static_cast<long>(from));
    // The target row counts in the list without the moved item. Moving row 0 to row 2 in A, B, C,
    // D first leaves B, C, D and then gives B, C, A, D; moving row 3 to row 1 gives A, D, B, C.
    items.insert(items.begin() + static_cast<long>(to), item);
    m_ownedDeckItems = std::move(items);
    ZEQDeckOrder order;
    for (const auto& owned : m_ownedDeckItems)
        order.push_back(owned->deckIdentifier());
    // The order goes to the manager with each move, not at the end of the drag, so the manager and
    // the shelf agree in between.
    m_deckManager->updateOwnedDecksOrder(order);
}

void ZEQDeckCollectionViewController::collectionViewLayoutWillBeginDraggingItemAtIndexPath(ui::CollectionView&, ui::CollectionViewLayout&,
                                                                                           const IndexPath&)
{
    // The same sound as for a tap on a deck, so picking up and opening sound alike.
    ZEQInterfaceSounds::playSoundForKey("DeckPickUpToDrag");
}

void ZEQDeckCollectionViewController::collectionViewLayoutDidEndDraggingItemAtIndexPath(ui::CollectionView&, ui::CollectionViewLayout&,
                                                                                        const IndexPath&)
{
    ZEQInterfaceSounds::playSoundForKey("DeckPutBack");
}
