/*
 * Reveals a round's results one at a time. Each tick of the repeating timer takes the next card
 * from the round's results into m_displayedResults, the list the data source answers from; the
 * tick that finds none left shows the footer's line and posts the finished notice. The results
 * must be set before startPresentingResults is called. resetScoreBoard empties the displayed list,
 * so the following tick or start begins again at the first card.
 */
#include "ZEQResultCollectionViewController.h"

#include "UIWeakCall.h"
#include "ZEQCardResult.h"
#include "ZEQGameResults.h"
#include "ZEQNotificationCenter.h"
#include "ZEQResultCollectionFooterView.h"
#include "ZEQResultCollectionViewCell.h"
#include "ZEQResultCollectionViewLayout.h"
#include "ZEQInterfaceSounds.h"
#include "ZEQTimer.h"

std::shared_ptr<ZEQResultCollectionViewController> ZEQResultCollectionViewController::make()
{
    // Shared ownership is needed from the start: viewDidLoad and the finishing notice both take a
    // shared pointer to this object.
    return std::make_shared<ZEQResultCollectionViewController>();
}

ZEQResultCollectionViewController::ZEQResultCollectionViewController() = default;

ZEQResultCollectionViewController::~ZEQResultCollectionViewController()
{
    stopTimer();
}

void ZEQResultCollectionViewController::viewDidLoad()
{
    auto& root = view();
    m_collectionView = std::make_shared<ui::CollectionView>(root.bounds(), std::make_shared<ZEQResultCollectionViewLayout>());
    m_collectionView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    m_collectionView->setBackgroundColor(std::nullopt);
    m_collectionView->registerCellClass<ZEQResultCollectionViewCell>(ZEQResultCollectionViewCell::kReuseIdentifier);
    m_collectionView->registerSupplementaryViewClass([] { return std::make_shared<ZEQResultCollectionFooterView>(); },
                                                     ZEQResultCollectionViewLayout::kFooterKind,
                                                     ZEQResultCollectionFooterView::kReuseIdentifier);
    auto self = ui::sharedFrom(this);
    // The controller owns the collection, so the collection gets weak pointers back; strong ones
    // would keep both alive for ever.
    m_collectionView->setDataSource(std::weak_ptr<ui::CollectionViewDataSource>(self));
    m_collectionView->setDelegate(std::weak_ptr<ui::CollectionViewDelegate>(self));
    root.addSubview(m_collectionView);
}

ui::CollectionView& ZEQResultCollectionViewController::collectionView()
{
    // Called for its effect: loading the view runs viewDidLoad, which creates m_collectionView.
    // Without it the dereference below could meet a null pointer.
    view();
    return *m_collectionView;
}

void ZEQResultCollectionViewController::viewWillDisappear(bool)
{
    // The cards revealed so far are kept, so a later start goes on after them.
    stopTimer();
}

void ZEQResultCollectionViewController::stopTimer()
{
    if (m_resultDisplayTimer)
        m_resultDisplayTimer->invalidate();
    m_resultDisplayTimer.reset();
}

std::size_t ZEQResultCollectionViewController::resultCount() const
{
    return m_gameResults ? m_gameResults->cardResults().size() : 0;
}

void ZEQResultCollectionViewController::resetScoreBoard()
{
    // Emptied before reloadData, because the data source counts this list. The footer on screen is
    // hidden directly, while m_showSummary covers one dequeued later.
    m_displayedResults.clear();
    m_showSummary = false;
    if (auto footer = footerView())
        footer->updateFooterHidden(true);
    collectionView().reloadData();
}

void ZEQResultCollectionViewController::startPresentingResults()
{
    if (resultCount() == 0)
        return;
    // A reveal already running stops first; two timers would reveal twice as fast, and the one
    // left behind would post the notice every second for ever.
    stopTimer();
    auto reveal = ui::weakCall(this, &ZEQResultCollectionViewController::resultDisplayTimerFired);
    m_resultDisplayTimer = ZEQTimer::scheduled(kRevealIntervalSeconds, true, ZEQQueue::main(), reveal);
}

void ZEQResultCollectionViewController::resultDisplayTimerFired()
{
    auto& collection = collectionView();
    // The number of cards shown is also the index of the next one. With 3 results, the first three
    // ticks insert items 0, 1 and 2, and the fourth finds 3 >= 3 and finishes.
    const std::size_t revealed = m_displayedResults.size();
    if (revealed >= resultCount()) {
        stopTimer();
        m_showSummary = true;
        if (auto footer = footerView())
            footer->updateFooterHidden(false);
        const ui::Rect bounds = collection.bounds();
        // Asks for the stretch one screen below the visible one, to bring the footer up: scrolled
        // to 100 with a height of 200, that is 300 to 500.
        collection.scrollRectToVisible({0, bounds.origin.y + bounds.height(), bounds.width(), bounds.height()}, true);
        // Posted last, with the timer stopped and the summary shown, so an observer that resets or
        // restarts the board is not undone by this method.
        ZEQNotificationCenter::defaultCenter().postNotificationName(kPresentationFinishedNotification, shared_from_this());
        return;
    }
    auto result = m_gameResults->cardResults()[revealed];
    // The list grows before the insert is announced, so that the collection finds the new count
    // and the new card when it asks.
    m_displayedResults.push_back(result);
    const ui::IndexPath indexPath{0, static_cast<long>(revealed)};
    collection.insertItemsAtIndexPaths({indexPath});
    // Any state but correct gets the pass sound, as does a null result.
    m_currentSoundKey = result && result->state() == ZEQGuessedStateCorrect ? "ScoreCardCorrect" : "SoundPass";
    ZEQInterfaceSounds::playSoundForKey(m_currentSoundKey);
    collection.scrollToItemAtIndexPath(indexPath, ui::CollectionViewScrollPosition::Bottom, true);
}

long ZEQResultCollectionViewController::collectionViewNumberOfItemsInSection(ui::CollectionView&, long)
{
    return static_cast<long>(m_displayedResults.size());
}

std::shared_ptr<ui::CollectionViewCell> ZEQResultCollectionViewController::collectionViewCellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath)
{
    auto cell = collectionView.dequeueReusableCellWithReuseIdentifier(ZEQResultCollectionViewCell::kReuseIdentifier, indexPath);
    if (auto resultCell = std::dynamic_pointer_cast<ZEQResultCollectionViewCell>(cell)) {
        if (indexPath.item >= 0 && static_cast<std::size_t>(indexPath.item) < m_displayedResults.size())
            resultCell->setCardResult(m_displayedResults[static_cast<std::size_t>(indexPath.item)]);
        // setCardResult only stores, so the cell has to be told to redraw.
        resultCell->updateVisibleInformation();
    }
    return cell;
}

std::shared_ptr<ui::CollectionReusableView> ZEQResultCollectionViewController::collectionViewViewForSupplementaryElementOfKind(
    ui::CollectionView& collectionView, const std::string& kind, const ui::IndexPath& indexPath)
{
    if (kind != ZEQResultCollectionViewLayout::kFooterKind)
        return nullptr;
    auto view = collectionView.dequeueReusableSupplementaryViewOfKind(kind, ZEQResultCollectionFooterView::kReuseIdentifier, indexPath);
    auto footer = std::dynamic_pointer_cast<ZEQResultCollectionFooterView>(view);
    if (footer) {
        // Remembered weakly, so the reset and the last tick can reach the footer without keeping
        // it alive.
        m_footerView = footer;
        footer->setGameResults(m_gameResults);
        // A footer dequeued after the reveal has ended comes up already showing its line.
        footer->updateFooterHidden(!m_showSummary);
    }
    return view;
}
