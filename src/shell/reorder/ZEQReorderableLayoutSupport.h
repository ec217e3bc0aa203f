#pragma once

#include "UICollectionViewLayout.h"
#include "UIGestureRecognizer.h"
#include "ZEQNotificationCenter.h"
#include "ZEQReorderableCardCollectionViewDataSource.h"
#include "ZEQReorderableCardCollectionViewLayoutDelegate.h"

#include <memory>
#include <optional>

namespace ui {
class DisplayLink;
class LongPressGestureRecognizer;
class PanGestureRecognizer;
class View;
}

// The directions of the automatic scrolling.
enum ZEQScrollingDirection : int {
    ZEQScrollingDirectionUnknown = 0,
    ZEQScrollingDirectionUp = 1,
    ZEQScrollingDirectionDown = 2,
    ZEQScrollingDirectionLeft = 3,
    ZEQScrollingDirectionRight = 4,
};

// Drag-to-reorder for a collection layout: a long press picks an item up as a floating copy,
// the pan moves it, the other items make room as it passes (one delete-and-insert batch per
// crossing), holding it near an edge scrolls the list, and releasing drops it into its place.
// The layout decides nothing about what may move: it asks the collection view's data source and
// tells its delegate.
//
// The two reorderable layouts derive from their base layout and from this class, which is the
// delegate of their two recognizers. Main thread only.
class ZEQReorderableLayoutSupport : public ui::GestureRecognizerDelegate {
public:
    static constexpr double kDefaultScrollingSpeed = 300;
    static constexpr double kDragAnimationSeconds = 0.3;
    static constexpr double kLiftedScale = 1.1;

    double scrollingSpeed() const { return m_scrollingSpeed; }
    void setScrollingSpeed(double pointsPerSecond) { m_scrollingSpeed = pointsPerSecond; }
    ui::EdgeInsets scrollingTriggerEdgeInsets() const { return m_scrollingTriggerEdgeInsets; }
    void setScrollingTriggerEdgeInsets(ui::EdgeInsets insets) { m_scrollingTriggerEdgeInsets = insets; }

    const std::shared_ptr<ui::LongPressGestureRecognizer>& longPressGestureRecognizer() const { return m_longPress; }
    const std::shared_ptr<ui::PanGestureRecognizer>& panGestureRecognizer() const { return m_pan; }
    std::optional<ui::IndexPath> selectedItemIndexPath() const { return m_selectedItemIndexPath; }
    const std::shared_ptr<ui::View>& currentView() const { return m_currentView; }
    ui::Point currentViewCenter() const { return m_currentViewCenter; }
    ui::Point panTranslationInCollectionView() const { return m_panTranslationInCollectionView; }
    const std::shared_ptr<ui::DisplayLink>& displayLink() const { return m_displayLink; }

    std::shared_ptr<ZEQReorderableCardCollectionViewDataSource> dataSource() const;
    std::shared_ptr<ZEQReorderableCardCollectionViewLayoutDelegate> delegate() const;

    void setupCollectionView();
    void setUpGestureRecognizersOnCollectionView() {}
    // Marks the lifted item's cell entry hidden (the floating copy stands in for it).
    void applyLayoutAttributes(ui::CollectionViewLayoutAttributes& attributes) const;
    void handleApplicationWillResignActive(const ZEQNotification& notification);

    void handleLongPressGesture(ui::LongPressGestureRecognizer& recognizer);
    void handlePanGesture(ui::PanGestureRecognizer& recognizer);
    void invalidateLayoutIfNecessary();
    void setupScrollTimerInDirection(ZEQScrollingDirection direction);
    void invalidatesScrollTimer();
    void handleScroll(ui::DisplayLink& displayLink);

    bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override;
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(ui::GestureRecognizer& recognizer,
                                                                             ui::GestureRecognizer& other) override;

protected:
    // `layout` is the object that derives from this class; `liftedAlpha` the floating copy's
    // transparency while it is lifted.
    ZEQReorderableLayoutSupport(ui::CollectionViewLayout& layout, double liftedAlpha);
    ~ZEQReorderableLayoutSupport() override;

    // The layout's collection view changed (the observation of its "collectionView").
    void collectionViewDidChangeForReordering();
    void applyLayoutAttributesToCells(std::vector<ui::CollectionViewLayoutAttributes>& entries) const;

private:
    std::weak_ptr<ui::CollectionViewLayout> weakLayout() const { return m_layout.weak_from_this(); }
    std::shared_ptr<ZEQReorderableLayoutSupport> strongSelf() const;
    void pickUp(ui::LongPressGestureRecognizer& recognizer);
    void drop();

    ui::CollectionViewLayout& m_layout;
    const double m_liftedAlpha;
    double m_scrollingSpeed = kDefaultScrollingSpeed;
    ui::EdgeInsets m_scrollingTriggerEdgeInsets{50, 50, 50, 50};
    std::shared_ptr<ui::LongPressGestureRecognizer> m_longPress;
    std::shared_ptr<ui::PanGestureRecognizer> m_pan;
    std::optional<ui::IndexPath> m_selectedItemIndexPath;
    std::shared_ptr<ui::View> m_currentView;
    ui::Point m_currentViewCenter;
    ui::Point m_panTranslationInCollectionView;
    std::shared_ptr<ui::DisplayLink> m_displayLink;
    ZEQObserverToken m_resignActiveObserver;
};
