// The shelf's contents: the keyed update of its item lists, the status line and the new-decks
// button, and the removal of the launch lid with the intro movie of the first launch.

#include "ZEQDeckCollectionViewController.h"

#include "UICollectionView+UIQPerformUpdate.h"
#include "UIStoryboard.h"
#include "UIWeakCall.h"
#include "ZEQAppEnvironment.h"
#include "ZEQDefaultImageWindow.h"
#include "ZEQImageNamed.h"
#include "ZEQLocalization.h"
#include "ZEQNavigationController.h"
#include "ZEQMovieViewController.h"
#include "ZEQShellScreens.h"
#include "ZEQStatusCell.h"
#include "ZEQUserDefaults.h"

#include <algorithm>

using ui::IndexPath;

namespace {

using ItemMap = UICollectionView::ItemMap<const void*>;

// The keys are the addresses of the item objects, so two items count as the same only if they are
// the same object; that is why the update reuses existing items instead of new ones with equal
// identifiers. The map owns nothing, so the list must outlive it.
void addItems(ItemMap& map, const ZEQDeckCollectionViewItemArray& items, long section)
{
    for (std::size_t i = 0; i < items.size(); ++i)
        map[items[i].get()] = IndexPath::forItem(static_cast<long>(i), section);
}

ZEQDeckOrder identifiersOf(const ZEQDeckCollectionViewItemArray& items)
{
    ZEQDeckOrder identifiers;
    for (const auto& item : items)
        identifiers.push_back(item->deckIdentifier());
    return identifiers;
}

} // namespace

// --- Reactions to the notifications ---

void ZEQDeckCollectionViewController::refresh()
{
    // Passing no infos keeps the owned list as it is until the manager has loaded its decks. Of
    // the notification reactions, this is the one that asks afresh whether the new-decks button is
    // due; the others keep what is showing.
    updateCollectionViewWithLoadingDeckInfos(std::nullopt, isShowingStatus(), shouldShowNewDecksButton());
}

void ZEQDeckCollectionViewController::deckStateDidChange(const ZEQNotification& notification)
{
    auto deck = notification.objectAs<ZEQDeck>();
    if (!deck)
        return;
    const std::string identifier = deck->deckIdentifier();
    // A deck on neither list matters only once it is obtainable, because it then has to be added;
    // other changes of unknown decks cost no update.
    if (itemForDeckIdentifier(identifier, m_ownedDeckItems) || itemForDeckIdentifier(identifier, m_obtainableDeckItems)
        || deck->deckState() == ZEQDeckStateObtainable)
        refresh();
}

void ZEQDeckCollectionViewController::statusReaction()
{
    const bool status = m_deckManager->isUpdatingDownloadableResources() || m_deckManager->isDiskSpaceLow()
                        || !m_deckManager->isOnlineConnectionAvailable();
    // A status line that stays has the same place before and after the update, so the batch has
    // nothing to change for it. Its text is therefore rewritten here, directly in the visible
    // cell.
    if (m_collectionView) {
        auto cell = m_collectionView->cellForItemAtIndexPath(IndexPath::forItem(0, ZEQDeckCollectionSectionStatus));
        if (auto statusCell = std::dynamic_pointer_cast<ZEQStatusCell>(cell))
            updateStatusCell(*statusCell);
    }
    updateCollectionViewWithLoadingDeckInfos(std::nullopt, status, isShowingNewDecksButton());
}

void ZEQDeckCollectionViewController::loadingReaction(const ZEQNotification& notification)
{
    // A notification that carries no infos leaves this empty, which the update takes as "keep the
    // owned items" while the decks are not loaded.
    std::optional<ZEQDeckInfoArray> infos;
    if (auto given = notification.value<ZEQDeckInfoArray>(ZEQOwnedDeckInfosKey))
        infos = *given;
    updateCollectionViewWithLoadingDeckInfos(infos, isShowingStatus(), isShowingNewDecksButton());
}

// --- The update ---

// The one update of the shelf's contents: the new owned and obtainable lists are built from the
// manager's decks (or, while the owned decks still load, from their folders' infos), reusing the
// item of every deck identifier that is already on the shelf, and the difference between the old
// and the new places of the items is applied to the collection view as one batch.
void ZEQDeckCollectionViewController::updateCollectionViewWithLoadingDeckInfos(const std::optional<ZEQDeckInfoArray>& loadingDeckInfos,
                                                                               bool showStatus, bool showNewDecksButton)
{
    // The copies hold the state before the change for the lookups and the old places. They also
    // keep the old items alive while the maps below refer to them by bare address.
    const ZEQDeckCollectionViewItemArray oldOwned = m_ownedDeckItems;
    const ZEQDeckCollectionViewItemArray oldObtainable = m_obtainableDeckItems;
    ZEQDeckArray ownedDecks;
    ZEQDeckArray obtainableDecks;
    m_deckManager->getOwnedDecks(&ownedDecks, &obtainableDecks);

    ZEQDeckCollectionViewItemArray newOwned;
    const bool didLoadOwnedDecks = m_deckManager->didLoadOwnedDecks();
    if (loadingDeckInfos || didLoadOwnedDecks) {
        // Loaded decks win over given infos. The infos are only dereferenced when the decks are
        // not loaded, and then the condition above has already made sure that they were given.
        auto candidates = didLoadOwnedDecks ? deckItemsWithDecks(ownedDecks) : deckItemsWithDeckInfos(*loadingDeckInfos);
        for (const auto& candidate : candidates) {
            // The obtainable list is searched too, so a deck that has just become owned keeps its
            // item and appears as a move between sections, not as a removal and an insertion.
            auto found = itemForDeckIdentifier(candidate->deckIdentifier(), oldOwned);
            if (!found)
                found = itemForDeckIdentifier(candidate->deckIdentifier(), oldObtainable);
            if (found) {
                found->setDeckInfo(candidate->deckInfo());
                found->setDeck(candidate->deck());
                newOwned.push_back(found);
            } else {
                newOwned.push_back(candidate);
            }
        }
    } else {
        newOwned = oldOwned;
    }

    ZEQDeckCollectionViewItemArray newObtainable;
    // Only the old obtainable list is searched here, so a deck that was in the owned section
    // before gets a new item. A reused item is taken as it stands.
    for (const auto& candidate : deckItemsWithDecks(obtainableDecks)) {
        auto found = itemForDeckIdentifier(candidate->deckIdentifier(), oldObtainable);
        newObtainable.push_back(found ? found : candidate);
    }

    // With owned A, B and obtainable C, where C becomes owned, the old places are A 0, B 1 and C 0
    // of the obtainable section. The new ones are A 0, B 1 and C 2 of the owned section, so C
    // alone differs.
    ItemMap newItems;
    ItemMap oldItems;
    addItems(newItems, newOwned, ZEQDeckCollectionSectionOwned);
    addItems(newItems, newObtainable, ZEQDeckCollectionSectionObtainable);
    addItems(oldItems, oldOwned, ZEQDeckCollectionSectionOwned);
    addItems(oldItems, oldObtainable, ZEQDeckCollectionSectionObtainable);
    const IndexPath top = IndexPath::forItem(0, ZEQDeckCollectionSectionTop);
    const IndexPath statusLine = IndexPath::forItem(0, ZEQDeckCollectionSectionStatus);
    // The button and the status line have no deck item, so their placeholders serve as keys and
    // let both one-cell sections take part in the same comparison.
    if (isShowingNewDecksButton())
        oldItems[m_showNewDecksPlaceholder.get()] = top;
    if (showNewDecksButton)
        newItems[m_showNewDecksPlaceholder.get()] = top;
    if (isShowingStatus())
        oldItems[m_statusPlaceholder.get()] = statusLine;
    if (showStatus)
        newItems[m_statusPlaceholder.get()] = statusLine;

    const bool moved = std::any_of(newOwned.begin(), newOwned.end(), [&](const auto& item) {
        return std::find(oldObtainable.begin(), oldObtainable.end(), item) != oldObtainable.end();
    });

    auto weak = ui::weakFrom(this);
    // Runs inside the batch; it may run twice (after a refused batch), which it bears.
    auto modification = [this, weak, newOwned, newObtainable, showStatus, showNewDecksButton, moved] {
        // The fields change inside the batch because the data source counts from them: the counts
        // must be the old ones before it and the new ones after it. Only captured values are
        // assigned, so a second run ends in the same state.
        m_ownedDeckItems = newOwned;
        m_obtainableDeckItems = newObtainable;
        m_showStatus = showStatus;
        m_showNewDecksButton = showNewDecksButton;
        if (moved)
            m_deckManager->updateOwnedDecksOrder(identifiersOf(newOwned));
        // The lid stays until there is an owned deck to show beneath it. The removal is queued,
        // not called, so that it starts after this batch code has returned.
        if (!newOwned.empty() && !ZEQDefaultImageWindow::isDefaultImageWindowHidden()) {
            ZEQQueue::main().async(ui::weakCall(weak, &ZEQDeckCollectionViewController::removeLaunchLid));
        }
    };
    // Before the view is loaded there is nothing to animate; the fields are set and the collection
    // view reads them once it exists.
    if (m_collectionView)
        UICollectionView::performBatchUpdatesWithNewItems<const void*>(*m_collectionView, newItems, oldItems, modification, nullptr);
    else
        modification();
}

// --- Status line and new-decks button ---

void ZEQDeckCollectionViewController::updateStatusCell(ZEQStatusCell& statusCell)
{
    auto& label = statusCell.statusLabel();
    auto& spinner = statusCell.statusActivityIndicator();
    // The order of the tests decides when several conditions hold: offline during a download shows
    // the offline text with the spinner stopped.
    if (!m_deckManager->isOnlineConnectionAvailable()) {
        label.setText(ZEQLocalizedString("OfflineStatusMessage", "No internet connection available."));
        spinner.stopAnimating();
    } else if (m_deckManager->isUpdatingDownloadableResources()) {
        label.setText(ZEQLocalizedString("DownloadingMoreDecksStatusMessage", "Downloading more decks"));
        spinner.startAnimating();
    } else if (m_deckManager->isDiskSpaceLow()) {
        label.setText(ZEQLocalizedString("DiskSpaceLowStatusMessage", "Disk space is low."));
        spinner.stopAnimating();
    } else {
        label.setText("");
        spinner.stopAnimating();
    }
    const ui::Rect bounds = statusCell.bounds();
    label.setCenter({bounds.width() / 2, bounds.height() / 2});
    statusCell.setNeedsLayout();
}

bool ZEQDeckCollectionViewController::shouldShowNewDecksButton() const
{
    return m_deckManager->didAddNewDecksInLastUpdate() && !m_didShowNewDecksButtonForCurrentDeckUpdate;
}

void ZEQDeckCollectionViewController::removeNewDecksButton()
{
    // Set before the update, so that a later refresh does not bring the button back for the same
    // download of resources.
    m_didShowNewDecksButtonForCurrentDeckUpdate = true;
    updateCollectionViewWithLoadingDeckInfos(std::nullopt, isShowingStatus(), false);
}

ZEQImage ZEQDeckCollectionViewController::decksButtonImage() const
{
    ZEQImage downloaded = m_deckManager->decksButtonImage();
    return downloaded.isNull() ? ZEQImageNamed("NewDecksButton") : downloaded;
}

// --- The launch lid and the intro movie ---

void ZEQDeckCollectionViewController::removeLaunchLid()
{
    // Two updates in a row may both have asked for the removal before the first one ran.
    if (ZEQDefaultImageWindow::isDefaultImageWindowHidden())
        return;
    ZEQDefaultImageWindow::hideDefaultImageWindowAnimated(true, [weak = ui::weakFrom(this)] {
        auto& defaults = ZEQUserDefaults::standardUserDefaults();
        if (defaults.boolForKey(kDidAutoShowIntroViewKey))
            return;
        // Stored before the movie starts, and even if the shelf is gone by now, so that an
        // interrupted first showing is not repeated at the next launch.
        defaults.setBool(true, kDidAutoShowIntroViewKey);
        defaults.synchronize();
        if (auto shelf = weak.lock())
            shelf->showIntroVideoAnimated(true);
    });
}

void ZEQDeckCollectionViewController::showIntroVideoAnimated(bool animated)
{
    auto navigation = dynamic_cast<ZEQNavigationController*>(navigationController());
    if (!navigation)
        return;
    auto screen =
        ui::Storyboard(ZEQMainStoryboardName).instantiateViewControllerWithIdentifier(ZEQMovieViewController::kStoryboardIdentifier);
    auto movie = std::dynamic_pointer_cast<ZEQMovieViewController>(screen);
    if (!movie)
        return;
    movie->setMovieURL(ZEQAppEnvironment::shared().pathForResource("intro", "mp4").value_or(""));
    std::weak_ptr<ui::ViewController> weakNavigation = navigation->shared_from_this();
    std::weak_ptr<ZEQMovieViewController> weakMovie = movie;
    // Playing starts only when the push has finished. Both handlers hold weak references, so
    // neither the movie nor the navigation is kept alive by a callback waiting for the other.
    navigation->pushViewController(movie, animated, [weakNavigation, weakMovie] {
        auto shown = weakMovie.lock();
        if (!shown)
            return;
        shown->playWithCompletionHandler([weakNavigation](int) {
            if (auto navigation = std::dynamic_pointer_cast<ZEQNavigationController>(weakNavigation.lock()))
                navigation->popToRootViewControllerAnimated(true, nullptr);
        });
    });
}
