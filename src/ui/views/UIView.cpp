/*
 * Keeps a tree of views in step with a matching tree of layers, and runs layout, autoresizing,
 * hit-testing and snapshots over it. A superview owns its subviews through shared pointers, while
 * the raw pointer back is cleared on removal or when the superview is destroyed. Geometry lives in
 * the layer: a size change comes back through boundsDidChange, which resizes the subviews and
 * marks the view for layout, and layoutTree later does that work from the top down. Moves in the
 * tree go through insertSubview and removeFromSuperview, which call the "will" hooks before the
 * links change and the "did" hooks after.
 */
#include "UIView.h"

#include "UIMotionEffect.h"
#include "UIScreen.h"
#include "UIViewController.h"
#include "UIWindow.h"
#include "ZEQLog.h"
#include "ZEQQueue.h"
#include "private/UIInternal.h"
#include "private/UIRendering.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace ui {

View::View(const Rect& frame)
    : View(frame, Layer::make())
{
}

View::View(const Rect& frame, std::shared_ptr<Layer> layer)
    : m_layer(std::move(layer))
{
    m_layer->m_view = this;
    m_layer->setFrame(frame);
    // The next size change is measured from here, so subviews are resized relative to the initial
    // size, not to an empty rectangle.
    m_lastBounds = m_layer->bounds();
}

View::~View()
{
    detail::forgetResponder(this);
    // The layer and the subviews are held by shared pointers and may outlive this view, so their
    // raw pointers back to it must go.
    m_layer->m_view = nullptr;
    for (auto& subview : m_subviews)
        subview->m_superview = nullptr;
}

void View::setFrame(const Rect& frame)
{
    m_layer->setFrame(frame);
}

void View::addSubview(std::shared_ptr<View> view)
{
    insertSubview(std::move(view), m_subviews.size());
}

void View::insertSubview(std::shared_ptr<View> view, std::size_t index)
{
    ZEQ_UI_ASSERT_MAIN_THREAD();
    // A view that is this one or one of its ancestors is refused, as it would close a loop in the
    // tree and walks up the superviews would not end.
    if (!view || view.get() == this || isDescendantOfView(view.get()))
        return;
    // Both windows are read before the links change, because window() finds its answer by walking
    // up the superviews.
    Window* oldWindow = view->window();
    Window* newWindow = window();
    if (view->m_superview != this)
        view->willMoveToSuperview(this);
    if (oldWindow != newWindow)
        view->willMoveToWindow(newWindow);

    View* oldSuperview = view->m_superview;
    if (oldSuperview) {
        auto& siblings = oldSuperview->m_subviews;
        auto it = std::find(siblings.begin(), siblings.end(), view);
        if (it != siblings.end()) {
            // Erasing an earlier sibling shifts the rest down by one. With [A, B, C], moving A to
            // index 3 becomes index 2 once A is out, which gives [B, C, A].
            if (oldSuperview == this && static_cast<std::size_t>(it - siblings.begin()) < index)
                --index;
            if (oldSuperview != this)
                oldSuperview->willRemoveSubview(view.get());
            siblings.erase(it);
        }
    }
    // An index past the end means on top of the other subviews.
    index = std::min(index, m_subviews.size());

    // The layer goes where the view goes: just above the layer of the subview before it.
    const Layer* below = index > 0 ? &m_subviews[index - 1]->layer() : nullptr;
    // At index 0 the layer goes under the first subview's layer; adding it as the last sublayer
    // would draw it over its siblings.
    if (below)
        m_layer->insertSublayerAbove(view->m_layer, below);
    else if (!m_subviews.empty())
        m_layer->insertSublayerBelow(view->m_layer, &m_subviews.front()->layer());
    else
        m_layer->addSublayer(view->m_layer);

    // The pointer and the list are both updated before the hooks below, so that superview(),
    // subviews() and window() already give the new state there. A move within the same superview
    // or window skips the matching hooks.
    view->m_superview = this;
    m_subviews.insert(m_subviews.begin() + static_cast<long>(index), view);
    if (oldSuperview != this)
        view->didMoveToSuperview();
    if (oldWindow != newWindow)
        view->moveToWindow(oldWindow, newWindow);
    didAddSubview(view.get());
    view->setNeedsLayout();
}

void View::insertSubviewBelow(std::shared_ptr<View> view, const View* sibling)
{
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](const auto& v) { return v.get() == sibling; });
    // A sibling that is null or not a subview here is no error: the view is added on top.
    if (it == m_subviews.end()) {
        addSubview(std::move(view));
        return;
    }
    insertSubview(std::move(view), static_cast<std::size_t>(it - m_subviews.begin()));
}

void View::insertSubviewAbove(std::shared_ptr<View> view, const View* sibling)
{
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](const auto& v) { return v.get() == sibling; });
    if (it == m_subviews.end()) {
        addSubview(std::move(view));
        return;
    }
    insertSubview(std::move(view), static_cast<std::size_t>(it - m_subviews.begin()) + 1);
}

void View::bringSubviewToFront(const View* view)
{
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](const auto& v) { return v.get() == view; });
    if (it != m_subviews.end())
        insertSubview(*it, m_subviews.size());
}

void View::sendSubviewToBack(const View* view)
{
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](const auto& v) { return v.get() == view; });
    if (it != m_subviews.end())
        insertSubview(*it, 0);
}

void View::removeFromSuperview()
{
    View* superview = m_superview;
    if (!superview)
        return;
    // The superview's list may hold the last reference, so this one keeps the object alive until
    // the hooks at the end have run. It requires that the view is owned by a shared pointer.
    auto keep = shared_from_this();
    Window* oldWindow = window();
    willMoveToSuperview(nullptr);
    if (oldWindow)
        willMoveToWindow(nullptr);
    superview->willRemoveSubview(this);
    auto& siblings = superview->m_subviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    m_layer->removeFromSuperlayer();
    m_superview = nullptr;
    // A first responder anywhere in the removed subtree, this view included, gives up that role
    // before the "did" hooks run. The check still works with the superview link cut, because the
    // walk up stops at this view.
    if (Responder* first = detail::firstResponder()) {
        auto firstView = dynamic_cast<View*>(first);
        if (firstView && firstView->isDescendantOfView(this))
            first->resignFirstResponder();
    }
    didMoveToSuperview();
    if (oldWindow)
        moveToWindow(oldWindow, nullptr);
}

// Reports a window change that has already happened, parents before children. The caller has sent
// willMoveToWindow to the top view only, so each descendant gets its own call here just before its
// didMoveToWindow.
void View::moveToWindow(Window* oldWindow, Window* newWindow)
{
    didMoveToWindow();
    if (m_viewController)
        m_viewController->rootViewMovedToWindow(newWindow != nullptr);
    // The loop runs over a copy, since the hooks may add or remove subviews; the copied pointers
    // also keep those views alive meanwhile.
    for (const auto& subview : std::vector<std::shared_ptr<View>>(m_subviews)) {
        subview->willMoveToWindow(newWindow);
        subview->moveToWindow(oldWindow, newWindow);
    }
}

// A view counts as its own descendant, and a null argument gives false.
bool View::isDescendantOfView(const View* view) const
{
    for (const View* v = this; v; v = v->m_superview)
        if (v == view)
            return true;
    return false;
}

// Searches depth first, starting with the receiver. Tags start at 0, so asking an untagged view
// for tag 0 returns that view itself.
View* View::viewWithTag(int tag)
{
    if (m_tag == tag)
        return this;
    for (const auto& subview : m_subviews)
        if (View* found = subview->viewWithTag(tag))
            return found;
    return nullptr;
}

// The topmost view of the chain is the window if it has that type; a detached tree gives null.
// Nothing is cached, so the answer follows each change of the tree at once.
Window* View::window() const
{
    const View* v = this;
    while (v->m_superview)
        v = v->m_superview;
    return dynamic_cast<Window*>(const_cast<View*>(v));
}

void View::setNeedsLayout()
{
    ZEQ_UI_ASSERT_MAIN_THREAD();
    m_needsLayout = true;
    detail::scheduleLayout();
}

// Lays out the receiver and what is below it; layout pending in its superviews stays pending.
void View::layoutIfNeeded()
{
    ZEQ_UI_ASSERT_MAIN_THREAD();
    layoutTree();
}

void View::layoutTree()
{
    if (m_needsLayout) {
        // Cleared before the call, so that a setNeedsLayout made during layoutSubviews stays
        // pending for a later pass and is not lost.
        m_needsLayout = false;
        layoutSubviews();
        if (m_viewController)
            m_viewController->viewDidLayoutSubviews();
    }
    // Descends even when this view needed no layout, since a flag is set only on the view itself
    // and not on its superviews. Children come after their parent, so a resize made by the
    // parent's layout is handled in the same pass.
    for (const auto& subview : std::vector<std::shared_ptr<View>>(m_subviews))
        subview->layoutTree();
}

void View::sizeToFit()
{
    Size size = sizeThatFits(bounds().size);
    Rect f = frame();
    setFrame({f.origin, size});
}

// Compares with the last bounds seen and passes on changes of size only; a moved bounds origin, as
// in scrolling, is just remembered.
void View::boundsDidChange()
{
    Rect old = m_lastBounds;
    m_lastBounds = m_layer->bounds();
    if (old.size != m_lastBounds.size)
        boundsDidChange(old);
}

void View::boundsDidChange(const Rect& oldBounds)
{
    // Autoresizing happens at once and layout later, so frames set in layoutSubviews have the last
    // word.
    if (m_autoresizesSubviews)
        for (const auto& subview : std::vector<std::shared_ptr<View>>(m_subviews))
            resizeSubview(*subview, oldBounds.size, bounds().size);
    setNeedsLayout();
}

void View::resizeSubview(View& subview, Size oldSize, Size newSize)
{
    unsigned mask = subview.m_autoresizingMask;
    if (mask == AutoresizingNone)
        return;
    Rect f = subview.frame();
    // The change of each axis is shared among its flexible parts in proportion to their sizes
    // (equally when they are all zero).
    auto share = [](double delta, double margin1, double length, double margin2, bool flex1, bool flexLength, bool flex2, double* outOrigin,
                    double* outLength) {
        // Growing from 100 to 200 with origin 10, length 30 and far margin 60, where the near
        // margin and the length are flexible, parts is 40: the origin gains 25 and the length 75,
        // giving 35 and 105, and the far margin stays 60.
        double parts = (flex1 ? margin1 : 0) + (flexLength ? length : 0) + (flex2 ? margin2 : 0);
        int count = flex1 + flexLength + flex2;
        if (count == 0)
            return;
        auto portion = [&](bool flexible, double value) {
            if (!flexible)
                return 0.0;
            // The equal split also serves a negative sum, which arises when the subview sticks out
            // of its superview.
            return parts > 0 ? delta * value / parts : delta / count;
        };
        *outOrigin += portion(flex1, margin1);
        *outLength += portion(flexLength, length);
    };
    double x = f.origin.x, w = f.size.width, y = f.origin.y, h = f.size.height;
    share(newSize.width - oldSize.width, f.minX(), f.width(), oldSize.width - f.maxX(), mask & FlexibleLeftMargin, mask & FlexibleWidth,
          mask & FlexibleRightMargin, &x, &w);
    share(newSize.height - oldSize.height, f.minY(), f.height(), oldSize.height - f.maxY(), mask & FlexibleTopMargin, mask & FlexibleHeight,
          mask & FlexibleBottomMargin, &y, &h);
    if (subview.transform().isIdentity()) {
        subview.setFrame({x, y, w, h});
    } else {
        // A transformed view keeps its transform: move its centre and size its bounds instead.
        Rect b = subview.bounds();
        subview.setBounds({b.origin, {b.size.width + (w - f.size.width), b.size.height + (h - f.size.height)}});
        subview.setCenter({subview.center().x + (x - f.origin.x) + (w - f.size.width) / 2,
                           subview.center().y + (y - f.origin.y) + (h - f.size.height) / 2});
    }
}

void View::addMotionEffect(std::shared_ptr<MotionEffect> effect)
{
    if (effect && std::find(m_motionEffects.begin(), m_motionEffects.end(), effect) == m_motionEffects.end())
        m_motionEffects.push_back(std::move(effect));
}

void View::removeMotionEffect(const MotionEffect* effect)
{
    std::erase_if(m_motionEffects, [effect](const auto& e) { return e.get() == effect; });
}

// Ends the process rather than letting the call go on, because the view tree is changed without
// locks.
void detail::assertMainThread(const char* function)
{
    if (ZEQQueue::isMainThread())
        return;
    ZEQLogError(function, "a view or layer call off the main thread");
    std::fprintf(stderr, "%s: a view or layer call off the main thread\n", function);
    std::abort();
}

View* View::hitTest(Point point)
{
    // Each early return here rules out the whole subtree, so a subview cannot be hit through a
    // hidden or disabled superview. Only the view's own alpha counts: 0.005 takes no touches, 0.01
    // does.
    if (isHidden() || !m_userInteractionEnabled || alpha() < 0.01)
        return nullptr;
    // A view in a view animation made without AllowUserInteraction takes no touches until it ends.
    if (m_layer->hasAnimations() && m_layer->blocksUserInteraction(mediaTime()))
        return nullptr;
    // Parts of subviews outside these bounds take no touches, even if they are visible because the
    // view does not clip.
    if (!pointInside(point))
        return nullptr;
    // Later subviews lie on top, so the search runs backwards and the first hit wins.
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        View* subview = it->get();
        if (View* hit = subview->hitTest(subview->convertPointFrom(point, this)))
            return hit;
    }
    return this;
}

bool View::pointInside(Point point) const
{
    return bounds().contains(point);
}

Point View::convertPoint(Point point, const View* toView) const
{
    return m_layer->convertPoint(point, toView ? &toView->layer() : nullptr);
}

Point View::convertPointFrom(Point point, const View* fromView) const
{
    return m_layer->convertPointFrom(point, fromView ? &fromView->layer() : nullptr);
}

Rect View::convertRect(const Rect& rect, const View* toView) const
{
    return m_layer->convertRect(rect, toView ? &toView->layer() : nullptr);
}

Rect View::convertRectFrom(const Rect& rect, const View* fromView) const
{
    return m_layer->convertRectFrom(rect, fromView ? &fromView->layer() : nullptr);
}

Responder* View::nextResponder() const
{
    // For a controller's root view the chain passes through the controller before going further
    // up.
    if (m_viewController)
        return m_viewController;
    return m_superview;
}

ZEQImage View::renderImage(bool opaque, double scale, bool afterScreenUpdates)
{
    if (afterScreenUpdates)
        layoutIfNeeded();
    if (scale <= 0)
        scale = Screen::main().scale();
    return detail::renderLayerImage(*m_layer, opaque, scale);
}

void View::prepareToDrawTurned()
{
    detail::prepareTurnedDrawing(*m_layer, Screen::main().scale());
}

std::shared_ptr<View> View::snapshotView(bool afterScreenUpdates)
{
    auto snapshot = std::make_shared<View>(frame());
    // The frame of a transformed view differs from its bounds, and the bounds of a scrolled one
    // need not start at zero. The picture covers the bounds' size, so the snapshot takes that size
    // with a zero origin.
    snapshot->setBounds({0, 0, bounds().size.width, bounds().size.height});
    snapshot->layer().setContents(renderImage(false, 0, afterScreenUpdates));
    return snapshot;
}

} // namespace ui
