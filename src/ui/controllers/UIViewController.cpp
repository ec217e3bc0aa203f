/*
 * Drives a screen through view loading, appearance, containment and modal presentation. The view
 * is made on first access, and a four-state appearance value turns paired begin and end calls into
 * the will and did callbacks, passed on to children whose views lie inside the parent's.
 * Presentations are recorded on the outermost parent: both screens begin their transitions, the
 * window's views are changed, and a finish step ends the transitions at once or after a slide.
 * Parents own children and presenters own what they present; the links back are raw pointers that
 * must be cleared by hand.
 */
#include "UIViewController.h"

#include "UINavigationController.h"
#include "UIScreen.h"
#include "UIWindow.h"
#include "ZEQLog.h"
#include "private/UIInternal.h"

#include <algorithm>

namespace ui {

namespace {
constexpr double kModalSlideSeconds = 0.4;
}

ViewController::ViewController() = default;

// Children and a presented screen may outlive this one through other owners, so their raw pointers
// back to it are cleared. The view's pointer is cleared only if it still names this controller,
// since the view may have been given to another.
ViewController::~ViewController()
{
    detail::forgetResponder(this);
    if (m_view && m_view->m_viewController == this)
        m_view->m_viewController = nullptr;
    for (auto& child : m_children)
        child->m_parent = nullptr;
    if (m_presented && m_presented->m_presenting == this)
        m_presented->m_presenting = nullptr;
}

View& ViewController::view()
{
    return *viewPointer();
}

const std::shared_ptr<View>& ViewController::viewPointer()
{
    // An override of loadView may leave no view, in which case a plain one is set. viewDidLoad
    // runs after m_view is set, so it can call view() without loading again.
    if (!m_view) {
        loadView();
        if (!m_view)
            setView(std::make_shared<View>(Screen::main().canvasBounds()));
        viewDidLoad();
    }
    return m_view;
}

void ViewController::setView(std::shared_ptr<View> view)
{
    if (m_view && m_view->m_viewController == this)
        m_view->m_viewController = nullptr;
    m_view = std::move(view);
    if (m_view)
        m_view->m_viewController = this;
}

void ViewController::loadView()
{
    setView(std::make_shared<View>(Screen::main().canvasBounds()));
}

// The state changes before the callback, so a repeated begin in the same direction returns early.
// A reversal is let through: Appearing can go straight to Disappearing, and viewDidAppear is then
// skipped.
void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    if (appearing) {
        if (m_appearance == Appearance::Appeared || m_appearance == Appearance::Appearing)
            return;
        m_appearance = Appearance::Appearing;
    } else {
        if (m_appearance == Appearance::Disappeared || m_appearance == Appearance::Disappearing)
            return;
        m_appearance = Appearance::Disappearing;
    }
    m_appearanceAnimated = animated;
    // Holds the screen alive in case a callback drops its last owner. Unlike shared_from_this,
    // this gives null instead of throwing when no shared_ptr owns the screen.
    auto keep = weak_from_this().lock();
    // Loads the view now, so viewDidLoad comes before viewWillAppear.
    view();
    if (appearing)
        viewWillAppear(animated);
    else
        viewWillDisappear(animated);
    // Walks a copy of the list, since a child's callback may add or remove children.
    if (shouldAutomaticallyForwardAppearanceMethods())
        for (const auto& child : std::vector<std::shared_ptr<ViewController>>(m_children))
            forwardAppearance(*child, true, appearing, animated);
}

void ViewController::endAppearanceTransition()
{
    auto keep = weak_from_this().lock();
    bool appearing = m_appearance == Appearance::Appearing;
    if (m_appearance == Appearance::Appearing) {
        m_appearance = Appearance::Appeared;
        viewDidAppear(m_appearanceAnimated);
    } else if (m_appearance == Appearance::Disappearing) {
        m_appearance = Appearance::Disappeared;
        viewDidDisappear(m_appearanceAnimated);
    } else {
        // An end without a begin tells neither this screen nor its children anything.
        return;
    }
    if (shouldAutomaticallyForwardAppearanceMethods())
        for (const auto& child : std::vector<std::shared_ptr<ViewController>>(m_children))
            forwardAppearance(*child, false, appearing, m_appearanceAnimated);
}

// Tests isViewLoaded before using m_view, so forwarding never loads a child's view just to report
// appearance.
void ViewController::forwardAppearance(ViewController& child, bool begin, bool appearing, bool animated)
{
    // Only children whose views are inside their parent's take part in its appearance.
    if (!child.isViewLoaded() || !child.m_parent || !child.m_parent->isViewLoaded()
        || !child.m_view->isDescendantOfView(child.m_parent->m_view.get()))
        return;
    if (begin)
        child.beginAppearanceTransition(appearing, animated);
    else
        child.endAppearanceTransition();
}

void ViewController::rootViewMovedToWindow(bool inWindow)
{
    // A child whose view is put into (or taken out of) a parent that is on screen appears (or
    // disappears) with it.
    if (!m_parent || m_parent->m_appearance != Appearance::Appeared || !m_parent->shouldAutomaticallyForwardAppearanceMethods())
        return;
    // Begin and end run back to back because no animation is involved; a child already in the
    // wanted state ignores both.
    beginAppearanceTransition(inWindow, false);
    endAppearanceTransition();
}

// Takes the child from its former parent first, so it is in one list at a time. Only the child
// list changes here: adding the child's view is left to the caller.
void ViewController::addChildViewController(std::shared_ptr<ViewController> child)
{
    if (!child || child.get() == this || child->m_parent == this)
        return;
    if (child->m_parent)
        child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    child->m_parent = this;
    m_children.push_back(std::move(child));
}

void ViewController::removeFromParentViewController()
{
    ViewController* parent = m_parent;
    if (!parent)
        return;
    // The parent's list may hold the last reference, and the erase below would then destroy this
    // screen in mid-call.
    auto keep = shared_from_this();
    auto& siblings = parent->m_children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    m_parent = nullptr;
    didMoveToParentViewController(nullptr);
}

NavigationController* ViewController::navigationController() const
{
    for (ViewController* c = m_parent; c; c = c->m_parent)
        if (auto navigation = dynamic_cast<NavigationController*>(c))
            return navigation;
    return nullptr;
}

// Climbs to the outermost parent, so a screen nested in containers and the containers themselves
// share one presentation state.
ViewController* ViewController::presentationHost()
{
    ViewController* host = this;
    while (host->m_parent)
        host = host->m_parent;
    return host;
}

ViewController* ViewController::presentedViewController() const
{
    return const_cast<ViewController*>(this)->presentationHost()->m_presented.get();
}

ViewController* ViewController::presentingViewController() const
{
    return const_cast<ViewController*>(this)->presentationHost()->m_presenting;
}

void ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated, std::function<void()> completion)
{
    if (!controller)
        return;
    ViewController* host = presentationHost();
    Window* window = host->isViewLoaded() ? host->view().window() : nullptr;
    if (host->m_presented || !window) {
        ZEQLog("Attempt to present a screen over one that "
               + std::string(host->m_presented ? "already presents another" : "is not in a window") + "; nothing is shown.");
        return;
    }
    // Set before the appearance calls, so the presenter's viewWillDisappear can already see the
    // new screen.
    host->m_presented = controller;
    controller->m_presenting = host;
    controller->m_beingPresented = true;

    // Turns the interface only when portrait is not supported, taking right if the mask allows
    // both landscapes. This comes before the window's bounds are read, so the frame is taken after
    // the turn.
    unsigned mask = controller->supportedInterfaceOrientations();
    if (!(mask & OrientationMaskPortrait))
        Screen::main().setOrientation(mask & OrientationMaskLandscapeRight ? InterfaceOrientation::LandscapeRight
                                                                           : InterfaceOrientation::LandscapeLeft);

    View& view = controller->view();
    Rect bounds = window->bounds();
    view.setFrame(bounds);
    view.setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    host->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    window->addSubview(controller->viewPointer());

    if (!animated) {
        finishPresentation(controller, std::move(completion));
        return;
    }
    // Starts one window height down: in a 320 by 480 window the view slides from y 480 to y 0.
    view.setFrame(bounds.offsetBy(0, bounds.height()));
    // The animation does not keep the presenter alive; if it is gone by the end, neither the
    // finish step nor the completion runs.
    std::weak_ptr<ViewController> weakHost = host->weak_from_this();
    View::animate(
        kModalSlideSeconds, 0, CurveEaseInOut, [&] { view.setFrame(bounds); },
        [weakHost, controller, completion = std::move(completion)](bool) mutable {
            if (auto strongHost = weakHost.lock())
                strongHost->finishPresentation(controller, std::move(completion));
        });
}

// The test of m_presented leaves the presenter's view in place if this presentation is no longer
// the current one. The new screen hears viewDidAppear before the presenter hears viewDidDisappear,
// and the completion comes last.
void ViewController::finishPresentation(const std::shared_ptr<ViewController>& presented, std::function<void()> completion)
{
    // A full-screen presentation takes the presenter's view out of the window until it ends.
    if (m_presented == presented && presented->modalPresentationStyle() == ModalPresentationStyle::FullScreen && isViewLoaded()
        && m_view->window())
        m_view->removeFromSuperview();
    presented->m_beingPresented = false;
    presented->endAppearanceTransition();
    endAppearanceTransition();
    if (completion)
        completion();
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion)
{
    ViewController* host = presentationHost();
    // With nothing presented here, the receiver's own presenter becomes the host, so a screen can
    // dismiss itself.
    if (!host->m_presented) {
        ViewController* presenting = host->m_presenting;
        if (!presenting)
            return;
        host = presenting;
    }
    std::shared_ptr<ViewController> presented = host->m_presented;
    // Screens stacked higher go first, without animation: if A presents B and B presents C,
    // dismissing from A removes C, then B.
    if (presented->m_presented)
        presented->dismissViewControllerAnimated(false);
    Window* window = presented->isViewLoaded() ? presented->view().window() : nullptr;

    presented->m_beingDismissed = true;
    presented->beginAppearanceTransition(false, animated);
    if (Screen::main().isLandscape() && (host->supportedInterfaceOrientations() & OrientationMaskPortrait))
        Screen::main().setOrientation(InterfaceOrientation::Portrait);
    // A full-screen presentation took the host's view out. It returns at index 0, beneath the
    // departing screen, so the slide uncovers it; a view left in the window is not touched.
    if (window && !host->view().window()) {
        host->view().setFrame(window->bounds());
        window->insertSubview(host->viewPointer(), 0);
    }
    host->beginAppearanceTransition(true, animated);

    // Without a window there is nothing to slide, so even an animated dismissal finishes at once.
    if (!animated || !window) {
        host->finishDismissal(presented, std::move(completion));
        return;
    }
    View& view = presented->view();
    Rect end = window->bounds().offsetBy(0, window->bounds().height());
    std::weak_ptr<ViewController> weakHost = host->weak_from_this();
    View::animate(
        kModalSlideSeconds, 0, CurveEaseInOut, [&] { view.setFrame(end); },
        [weakHost, presented, completion = std::move(completion)](bool) mutable {
            if (auto strongHost = weakHost.lock())
                strongHost->finishDismissal(presented, std::move(completion));
        });
}

void ViewController::finishDismissal(const std::shared_ptr<ViewController>& presented, std::function<void()> completion)
{
    if (presented->isViewLoaded())
        presented->view().removeFromSuperview();
    // Cleared before the did callbacks, so the host's viewDidAppear or the completion can present
    // another screen without being refused.
    if (m_presented == presented)
        m_presented = nullptr;
    presented->m_presenting = nullptr;
    presented->m_beingDismissed = false;
    endAppearanceTransition();
    presented->endAppearanceTransition();
    if (completion)
        completion();
}

// Passes events on to the view's superview; with no view loaded the chain ends here, and asking
// does not load one.
Responder* ViewController::nextResponder() const
{
    return m_view ? m_view->superview() : nullptr;
}

} // namespace ui
