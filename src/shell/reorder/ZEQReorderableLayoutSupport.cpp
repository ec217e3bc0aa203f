/*
 * Runs a drag in a collection view from two recognizers that work together. The long press sets
 * the selected index path and builds the floating copy; the pan then moves that copy, swaps items
 * as it crosses them and starts or stops a display link near the edges. The copy's place is the
 * sum of a base centre, which scrolling shifts, and the pan's translation. Releasing clears the
 * selected path first and removes the copy after its animation. Callbacks that run later hold weak
 * references and look up the collection view again, since the layout may be gone by then.
 */
#include "ZEQReorderableLayoutSupport.h"

#include "CADisplayLink+ZEQ_userInfo.h"
#include "UIApplication.h"
#include "UICollectionView.h"
#include "UICollectionViewCell+ZEQ_snapshotView.h"
#include "UICollectionViewFlowLayout.h"
#include "UIDisplayLink.h"
#include "UILongPressGestureRecognizer.h"
#include "UIPanGestureRecognizer.h"
#include "ZEQQueue.h"

#include <cmath>

using ui::CollectionView;
using ui::GestureRecognizerState;
using ui::IndexPath;
using ui::Point;

namespace {

// The display link's user info holds the scrolling direction under this key:
// setupScrollTimerInDirection writes it and handleScroll reads it back.
constexpr const char* kScrollingDirectionKey = "ZEQScrollingDirection";

} // namespace

// Recognizers are not made here: strongSelf needs a shared pointer that already owns the layout,
// and none exists during construction. They are made once the layout has a collection view.
ZEQReorderableLayoutSupport::ZEQReorderableLayoutSupport(ui::CollectionViewLayout& layout, double liftedAlpha)
    : m_layout(layout)
    , m_liftedAlpha(liftedAlpha)
{
}

// The layout can no longer be locked at this point, so strongSelf would return null; neither step
// here needs it.
ZEQReorderableLayoutSupport::~ZEQReorderableLayoutSupport()
{
    invalidatesScrollTimer();
    m_resignActiveObserver.reset();
}

// Returns a pointer to this object that shares ownership with the layout, because this class is a
// part of the layout and has no owner of its own. Weak pointers made from it therefore expire
// together with the layout. The result is null while no shared pointer owns the layout, and
// callers have to allow for that.
std::shared_ptr<ZEQReorderableLayoutSupport> ZEQReorderableLayoutSupport::strongSelf() const
{
    auto layout = weakLayout().lock();
    if (!layout)
        return nullptr;
    return std::shared_ptr<ZEQReorderableLayoutSupport>(layout, const_cast<ZEQReorderableLayoutSupport*>(this));
}

// Null when there is no collection view or when its data source does not implement the reordering
// interface. Callers read null as permission: the item may be lifted and moved, and nobody is
// told.
std::shared_ptr<ZEQReorderableCardCollectionViewDataSource> ZEQReorderableLayoutSupport::dataSource() const
{
    auto view = m_layout.collectionView();
    return view ? std::dynamic_pointer_cast<ZEQReorderableCardCollectionViewDataSource>(view->dataSource()) : nullptr;
}

std::shared_ptr<ZEQReorderableCardCollectionViewLayoutDelegate> ZEQReorderableLayoutSupport::delegate() const
{
    auto view = m_layout.collectionView();
    return view ? std::dynamic_pointer_cast<ZEQReorderableCardCollectionViewLayoutDelegate>(view->delegate()) : nullptr;
}

// Losing the collection view stops the scrolling at once, since the display link would otherwise
// go on ticking with nothing to scroll.
void ZEQReorderableLayoutSupport::collectionViewDidChangeForReordering()
{
    if (m_layout.collectionView())
        setupCollectionView();
    else
        invalidatesScrollTimer();
}

void ZEQReorderableLayoutSupport::setupCollectionView()
{
    CollectionView* view = m_layout.collectionView();
    auto self = strongSelf();
    if (!view || !self)
        return;
    // The handlers are kept by recognizers that this object itself owns. A strong capture would
    // make a cycle and keep the layout alive for good.
    std::weak_ptr<ZEQReorderableLayoutSupport> weak = self;

    m_longPress = std::make_shared<ui::LongPressGestureRecognizer>([weak](ui::GestureRecognizer& recognizer) {
        if (auto strong = weak.lock())
            strong->handleLongPressGesture(static_cast<ui::LongPressGestureRecognizer&>(recognizer));
    });
    m_longPress->setDelegate(std::weak_ptr<ui::GestureRecognizerDelegate>(self));
    // The collection view's own long presses wait until this one has failed.
    for (const auto& recognizer : view->gestureRecognizers())
        if (std::dynamic_pointer_cast<ui::LongPressGestureRecognizer>(recognizer))
            recognizer->requireGestureRecognizerToFail(m_longPress);
    // Added after the loop above, which would otherwise find this recognizer too and make it wait
    // for its own failure.
    view->addGestureRecognizer(m_longPress);

    m_pan = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& recognizer) {
        if (auto strong = weak.lock())
            strong->handlePanGesture(static_cast<ui::PanGestureRecognizer&>(recognizer));
    });
    m_pan->setDelegate(std::weak_ptr<ui::GestureRecognizerDelegate>(self));
    view->addGestureRecognizer(m_pan);

    // The method is registered with the shared self pointer, which is why setup gives up early
    // when strongSelf is null.
    m_resignActiveObserver = ZEQNotificationCenter::defaultCenter().addObserver(
        self, &ZEQReorderableLayoutSupport::handleApplicationWillResignActive, ui::Application::WillResignActiveNotification, nullptr);
}

void ZEQReorderableLayoutSupport::handleApplicationWillResignActive(const ZEQNotification&)
{
    // Switching the pan off and on again cancels a drag in progress, and so its scrolling.
    if (!m_pan)
        return;
    m_pan->setEnabled(false);
    m_pan->setEnabled(true);
}

// With nothing lifted the selected path is empty and compares unequal to any index path, so no
// entry is hidden. The category check keeps headers and other non-cell entries visible even when
// they carry the same index path.
void ZEQReorderableLayoutSupport::applyLayoutAttributes(ui::CollectionViewLayoutAttributes& attributes) const
{
    if (attributes.representedElementCategory == ui::ElementCategory::Cell && attributes.indexPath == m_selectedItemIndexPath)
        attributes.hidden = true;
}

void ZEQReorderableLayoutSupport::applyLayoutAttributesToCells(std::vector<ui::CollectionViewLayoutAttributes>& entries) const
{
    for (auto& attributes : entries)
        applyLayoutAttributes(attributes);
}

// The pan may begin only while an item is lifted, so an ordinary swipe is left to the list's own
// scrolling. The long press needs an item under it; in a gap between items it does not begin.
bool ZEQReorderableLayoutSupport::gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer)
{
    if (&recognizer == m_pan.get())
        return m_selectedItemIndexPath.has_value();
    if (&recognizer == m_longPress.get()) {
        CollectionView* view = m_layout.collectionView();
        return view && view->indexPathForItemAtPoint(recognizer.locationInView(view)).has_value();
    }
    return true;
}

// The same touch holds the item and drags it, so these two recognizers have to run together.
// Neither of them shares a touch with any other recognizer through this method.
bool ZEQReorderableLayoutSupport::gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(ui::GestureRecognizer& recognizer,
                                                                                                      ui::GestureRecognizer& other)
{
    if (&recognizer == m_longPress.get())
        return &other == m_pan.get();
    if (&recognizer == m_pan.get())
        return &other == m_longPress.get();
    return false;
}

void ZEQReorderableLayoutSupport::handleLongPressGesture(ui::LongPressGestureRecognizer& recognizer)
{
    // Movement during the press is ignored here because the pan handles it. A cancelled press
    // drops the item just as a release does, at the last place it reached.
    switch (recognizer.state()) {
    case GestureRecognizerState::Began:
        pickUp(recognizer);
        break;
    case GestureRecognizerState::Ended:
    case GestureRecognizerState::Cancelled:
        drop();
        break;
    default:
        break;
    }
}

// Lifts the item under the press. The copy is built from the cell as it looks now, before the
// layout hides the cell; if the item has no cell, an empty view takes the frame from its layout
// attributes.
void ZEQReorderableLayoutSupport::pickUp(ui::LongPressGestureRecognizer& recognizer)
{
    CollectionView* view = m_layout.collectionView();
    if (!view)
        return;
    auto indexPath = view->indexPathForItemAtPoint(recognizer.locationInView(view));
    if (!indexPath)
        return;
    auto source = dataSource();
    if (source && !source->collectionViewCanMoveItemAtIndexPath(*view, *indexPath))
        return;

    // Set only after the data source has agreed: this path is what lets the pan begin and what
    // hides the cell, so a refusal leaves no trace.
    m_selectedItemIndexPath = indexPath;
    if (auto listener = delegate())
        listener->collectionViewLayoutWillBeginDraggingItemAtIndexPath(*view, m_layout, *indexPath);

    auto cell = view->cellForItemAtIndexPath(*indexPath);
    ui::Rect frame = cell ? cell->frame()
                          : view->layoutAttributesForItemAtIndexPath(*indexPath).value_or(ui::CollectionViewLayoutAttributes{}).frame;
    m_currentView = std::make_shared<ui::View>(frame);
    std::shared_ptr<ui::View> highlightedCopy;
    if (cell) {
        // The cell is highlighted just long enough for one snapshot and then restored, so the
        // plain copy is taken from its normal look.
        cell->setHighlighted(true);
        highlightedCopy = ZEQ_snapshotView(*cell);
        cell->setHighlighted(false);
        auto plainCopy = ZEQ_snapshotView(*cell);
        // The highlighted copy is added last and so covers the plain one until the lift animation
        // ends; removing it then reveals the plain copy. The flexible sizes make both follow the
        // floating view.
        for (const auto& copy : {plainCopy, highlightedCopy}) {
            copy->setFrame({0, 0, frame.size.width, frame.size.height});
            copy->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
            m_currentView->addSubview(copy);
        }
    }
    view->addSubview(m_currentView);
    // The base centre for the whole drag. The pan adds its translation to it and automatic
    // scrolling shifts it, so it must not be overwritten with the copy's current centre during the
    // drag.
    m_currentViewCenter = m_currentView->center();

    auto weak = std::weak_ptr<ZEQReorderableLayoutSupport>(strongSelf());
    auto floating = m_currentView;
    const double liftedAlpha = m_liftedAlpha;
    ui::View::animate(
        kDragAnimationSeconds, 0, ui::BeginFromCurrentState,
        [floating, liftedAlpha] {
            floating->setTransform(ui::AffineTransform::makeScale(kLiftedScale, kLiftedScale));
            if (liftedAlpha != 1)
                floating->setAlpha(liftedAlpha);
        },
        [weak, highlightedCopy](bool) {
            auto strong = weak.lock();
            if (!strong)
                return;
            if (highlightedCopy)
                highlightedCopy->removeFromSuperview();
            CollectionView* view = strong->m_layout.collectionView();
            auto listener = strong->delegate();
            // If the item was dropped before the lift animation ended, the selected path is
            // already empty and the delegate gets no notice that dragging began.
            if (view && listener && strong->m_selectedItemIndexPath)
                listener->collectionViewLayoutDidBeginDraggingItemAtIndexPath(*view, strong->m_layout, *strong->m_selectedItemIndexPath);
        });
    // The item's own cell hides under the floating copy.
    m_layout.invalidateLayout();
}

// Animates the copy to the item's current place and then cleans up in stages. Without a selected
// item it does nothing, so a press whose pick-up was refused ends here without notices.
void ZEQReorderableLayoutSupport::drop()
{
    CollectionView* view = m_layout.collectionView();
    if (!m_selectedItemIndexPath || !view)
        return;
    const IndexPath indexPath = *m_selectedItemIndexPath;
    if (auto listener = delegate())
        listener->collectionViewLayoutWillEndDraggingItemAtIndexPath(*view, m_layout, indexPath);
    // Cleared before the attributes are fetched, so that applyLayoutAttributes no longer marks
    // this item hidden. The local copy of the path serves the callbacks below.
    m_selectedItemIndexPath.reset();
    m_currentViewCenter = {};

    auto attributes = m_layout.layoutAttributesForItemAtIndexPath(indexPath);
    auto weak = std::weak_ptr<ZEQReorderableLayoutSupport>(strongSelf());
    auto floating = m_currentView;
    const bool fades = m_liftedAlpha != 1;
    ui::View::animate(
        kDragAnimationSeconds, 0, ui::BeginFromCurrentState,
        [floating, attributes, fades] {
            if (!floating)
                return;
            floating->setTransform(ui::AffineTransform::identity());
            if (attributes)
                floating->setCenter(attributes->center());
            if (fades)
                floating->setAlpha(1.0);
        },
        [weak, floating, indexPath](bool) {
            auto strong = weak.lock();
            if (!strong)
                return;
            // The cell is brought back only now, when the copy has arrived, so the item is not
            // seen twice during the animation.
            strong->m_layout.invalidateLayout();
            // The delegate hears of the end one turn of the main queue after the layout was
            // invalidated, and the copy goes one turn later still, so it covers the item's place
            // while the cell returns.
            ZEQQueue::main().async([weak, floating, indexPath] {
                auto strong = weak.lock();
                if (!strong)
                    return;
                CollectionView* view = strong->m_layout.collectionView();
                auto listener = strong->delegate();
                if (view && listener)
                    listener->collectionViewLayoutDidEndDraggingItemAtIndexPath(*view, strong->m_layout, indexPath);
                ZEQQueue::main().async([weak, floating] {
                    auto strong = weak.lock();
                    if (!strong)
                        return;
                    // Only the copy of this drop goes: a new drag may have lifted another one.
                    if (floating)
                        floating->removeFromSuperview();
                    if (strong->m_currentView == floating)
                        strong->m_currentView.reset();
                });
            });
        });
}

void ZEQReorderableLayoutSupport::handlePanGesture(ui::PanGestureRecognizer& recognizer)
{
    CollectionView* view = m_layout.collectionView();
    switch (recognizer.state()) {
    case GestureRecognizerState::Began:
    case GestureRecognizerState::Changed: {
        if (!view || !m_currentView)
            return;
        // The translation is stored because handleScroll has to place the copy between two pan
        // events. With a base centre of y 200 and a translation of 30, the copy sits at 230.
        m_panTranslationInCollectionView = recognizer.translationInView(view);
        Point center{m_currentViewCenter.x + m_panTranslationInCollectionView.x,
                     m_currentViewCenter.y + m_panTranslationInCollectionView.y};
        m_currentView->setCenter(center);
        invalidateLayoutIfNecessary();

        auto flow = dynamic_cast<ui::CollectionViewFlowLayout*>(&m_layout);
        // A layout that is not a flow layout is treated as scrolling vertically.
        const bool vertical = !flow || flow->scrollDirection() == ui::ScrollDirection::Vertical;
        const ui::Rect visible = view->bounds();
        const ui::EdgeInsets insets = m_scrollingTriggerEdgeInsets;
        if (vertical) {
            // The copy's centre decides, not its edge or the finger. With visible bounds from 400
            // to 1000 and insets of 50, scrolling up starts below 450 and scrolling down above
            // 950; from 450 to 950 it stops.
            if (center.y < visible.minY() + insets.top)
                setupScrollTimerInDirection(ZEQScrollingDirectionUp);
            else if (center.y > visible.maxY() - insets.bottom)
                setupScrollTimerInDirection(ZEQScrollingDirectionDown);
            else
                invalidatesScrollTimer();
        } else {
            if (center.x < visible.minX() + insets.left)
                setupScrollTimerInDirection(ZEQScrollingDirectionLeft);
            else if (center.x > visible.maxX() - insets.right)
                setupScrollTimerInDirection(ZEQScrollingDirectionRight);
            else
                invalidatesScrollTimer();
        }
        break;
    }
    case GestureRecognizerState::Ended:
    case GestureRecognizerState::Cancelled:
        invalidatesScrollTimer();
        break;
    default:
        break;
    }
}

// Moves the lifted item when the copy's centre lies over a different item. In a gap, or over its
// own place, nothing changes.
void ZEQReorderableLayoutSupport::invalidateLayoutIfNecessary()
{
    CollectionView* view = m_layout.collectionView();
    if (!view || !m_currentView || !m_selectedItemIndexPath)
        return;
    auto newIndexPath = view->indexPathForItemAtPoint(m_currentView->center());
    const IndexPath previous = *m_selectedItemIndexPath;
    if (!newIndexPath || *newIndexPath == previous)
        return;
    auto source = dataSource();
    if (source && !source->collectionViewItemAtIndexPathCanMoveToIndexPath(*view, previous, *newIndexPath))
        return;

    // Updated before the batch, so the layout hides the item at its new place and the next pan
    // event compares against that place.
    m_selectedItemIndexPath = newIndexPath;
    // The data source must reorder its data before the batch starts, because the collection view's
    // contents have to agree with the delete and insert.
    if (source)
        source->collectionViewItemAtIndexPathWillMoveToIndexPath(*view, previous, *newIndexPath);

    auto weak = std::weak_ptr<ZEQReorderableLayoutSupport>(strongSelf());
    const IndexPath next = *newIndexPath;
    view->performBatchUpdates(
        [view, previous, next] {
            // For an item lifted at 2 and now over 5, this deletes 2 and inserts 5; the items
            // between shift to close the gap.
            view->deleteItemsAtIndexPaths({previous});
            view->insertItemsAtIndexPaths({next});
        },
        [weak, previous, next](bool) {
            auto strong = weak.lock();
            if (!strong)
                return;
            CollectionView* view = strong->m_layout.collectionView();
            auto source = strong->dataSource();
            if (view && source)
                source->collectionViewItemAtIndexPathDidMoveToIndexPath(*view, previous, next);
        });
}

// Called again for each pan event near an edge. A running link with the same direction is kept, so
// scrolling goes on evenly; a new direction replaces the link.
void ZEQReorderableLayoutSupport::setupScrollTimerInDirection(ZEQScrollingDirection direction)
{
    if (m_displayLink && m_displayLink->isValid()) {
        auto info = ZEQ_userInfo(*m_displayLink);
        auto it = info.find(kScrollingDirectionKey);
        if (it != info.end() && it->second.toInteger() == direction)
            return;
    }
    invalidatesScrollTimer();
    auto weak = std::weak_ptr<ZEQReorderableLayoutSupport>(strongSelf());
    m_displayLink = ui::DisplayLink::make([weak](ui::DisplayLink& link) {
        if (auto strong = weak.lock())
            strong->handleScroll(link);
    });
    // Stored before the link starts, so that the first tick already finds its direction.
    ZEQ_setUserInfo(*m_displayLink, {{kScrollingDirectionKey, ZEQValue(static_cast<int>(direction))}});
    m_displayLink->start();
}

void ZEQReorderableLayoutSupport::invalidatesScrollTimer()
{
    if (m_displayLink && !m_displayLink->isPaused())
        m_displayLink->invalidate();
    m_displayLink.reset();
}

void ZEQReorderableLayoutSupport::handleScroll(ui::DisplayLink& displayLink)
{
    auto info = ZEQ_userInfo(displayLink);
    auto it = info.find(kScrollingDirectionKey);
    // A missing entry becomes 0, the unknown direction, and the tick then does nothing.
    const auto direction = static_cast<ZEQScrollingDirection>(it == info.end() ? 0 : it->second.toInteger());
    CollectionView* view = m_layout.collectionView();
    if (direction == ZEQScrollingDirectionUnknown || !view)
        return;

    const ui::Size frameSize = view->bounds().size;
    const ui::Size contentSize = view->contentSize();
    const Point contentOffset = view->contentOffset();
    const ui::EdgeInsets contentInset = view->contentInset();
    // The speed is in points per second: 300 with a frame of 1/60 second gives 5 points per tick,
    // rounded to whole points.
    const double distance = std::round(m_scrollingSpeed * displayLink.duration());
    // One step along an axis: towards the start it stops at minus the start inset, towards the
    // end at the end of the content (or of the visible area, when the content is shorter) plus
    // the end inset.
    auto step = [distance](bool towardsEnd, double offset, double content, double visible, double insetStart, double insetEnd) {
        // At offset 3 with distance 5 and no inset, the full step would pass the start, so the
        // result is -3 and the list stops exactly at 0.
        if (!towardsEnd)
            return offset - distance <= -insetStart ? -offset - insetStart : -distance;
        // With content 1000, visible 600 and an end inset of 20, the limit is 420. From offset 418
        // a step of 5 is cut to 2; at 420 it becomes 0.
        const double limit = std::max(content, visible) - visible + insetEnd;
        return offset + distance >= limit ? limit - offset : distance;
    };
    Point translation;
    if (direction == ZEQScrollingDirectionUp || direction == ZEQScrollingDirectionDown)
        translation.y = step(direction == ZEQScrollingDirectionDown, contentOffset.y, contentSize.height, frameSize.height,
                             contentInset.top, contentInset.bottom);
    else
        translation.x = step(direction == ZEQScrollingDirectionRight, contentOffset.x, contentSize.width, frameSize.width,
                             contentInset.left, contentInset.right);
    // The floating copy stays under the pointer while the list moves under it; reordering waits
    // for the next movement of the pointer.
    m_currentViewCenter = {m_currentViewCenter.x + translation.x, m_currentViewCenter.y + translation.y};
    // The copy is a subview of the collection view, so its centre is in content coordinates and
    // has to move with the offset. When the offset goes from 100 to 105, a centre of 340 becomes
    // 345 and still appears at 240 in the visible area.
    if (m_currentView)
        m_currentView->setCenter(
            {m_currentViewCenter.x + m_panTranslationInCollectionView.x, m_currentViewCenter.y + m_panTranslationInCollectionView.y});
    view->setContentOffset({contentOffset.x + translation.x, contentOffset.y + translation.y});
}
