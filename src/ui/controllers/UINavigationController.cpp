/*
 * Keeps a stack of child screens and shows the top one's view inside its own. On screen, pushes
 * and pops run as a transition: by the delegate's animator, by the built-in slide, or at once when
 * not animated. All three end in the context's completeTransition, which leads to finishTransition
 * to settle or undo the change. Pushes and pops asked for while a transition runs wait in a queue
 * that runNext replays afterwards. Off screen, the views are swapped directly and the delegate is
 * not told.
 */
#include "UINavigationController.h"

#include "UIWeakCall.h"
#include "UIWindow.h"

#include <algorithm>

namespace ui {

namespace {
constexpr double kSlideSeconds = 0.35;
}

// The record of one transition, handed to whoever animates it. It holds both screens strongly and
// the navigation controller weakly, so an animator that keeps the context does not keep the
// controller alive. The stack from before the change is carried along for an undo.
class NavigationController::Context final : public ContextTransitioning {
public:
    Context(std::weak_ptr<NavigationController> navigation, NavigationOperation operation, std::shared_ptr<ViewController> from,
            std::shared_ptr<ViewController> to, std::vector<std::shared_ptr<ViewController>> stackBefore, bool animated)
        : navigation(std::move(navigation))
        , operation(operation)
        , from(std::move(from))
        , to(std::move(to))
        , stackBefore(std::move(stackBefore))
        , animated(animated)
    {
    }

    View& containerView() override { return navigation.lock()->view(); }
    std::shared_ptr<ViewController> fromViewController() override { return from; }
    std::shared_ptr<ViewController> toViewController() override { return to; }
    Rect finalFrameForViewController(const ViewController* controller) override
    {
        auto strong = navigation.lock();
        // Only the incoming screen has a final frame here; for another controller the answer is an
        // empty rectangle.
        return controller == to.get() && strong ? strong->view().bounds() : Rect{};
    }
    bool isAnimated() const override { return animated; }
    bool transitionWasCancelled() const override { return cancelled; }
    void completeTransition(bool didComplete) override
    {
        // Only the first call counts, since finishing twice would end the appearance calls twice
        // and could disturb a later transition.
        if (done)
            return;
        done = true;
        // Set before finishTransition, so that callbacks made from there already read the right
        // outcome.
        cancelled = !didComplete;
        if (auto strong = navigation.lock())
            strong->finishTransition(*this, didComplete);
    }

    std::weak_ptr<NavigationController> navigation;
    NavigationOperation operation;
    std::shared_ptr<ViewController> from;
    std::shared_ptr<ViewController> to;
    std::vector<std::shared_ptr<ViewController>> stackBefore;
    bool animated;
    bool done = false;
    bool cancelled = false;
};

NavigationController::NavigationController(std::shared_ptr<ViewController> root)
{
    if (root) {
        addChildViewController(root);
        m_stack.push_back(std::move(root));
        m_stack.back()->didMoveToParentViewController(this);
    }
}

NavigationController::~NavigationController() = default;

void NavigationController::loadView()
{
    // The root may have been given long before the view exists, so the current top is placed here
    // rather than in the constructor.
    setView(std::make_shared<View>(Screen::main().canvasBounds()));
    if (!m_stack.empty()) {
        View& top = m_stack.back()->view();
        top.setFrame(view().bounds());
        top.setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        view().addSubview(m_stack.back()->viewPointer());
    }
}

ViewController* NavigationController::topViewController() const
{
    return m_stack.empty() ? nullptr : m_stack.back().get();
}

ViewController* NavigationController::visibleViewController() const
{
    if (ViewController* presented = presentedViewController())
        return presented;
    return topViewController();
}

bool NavigationController::isOnScreen() const
{
    // All three must hold: this controller has fully appeared, its view exists and the view is in
    // a window. Otherwise there is nothing to animate, and the callers change the views directly.
    return appearance() == Appearance::Appeared && isViewLoaded() && const_cast<NavigationController*>(this)->view().window();
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers)
{
    // Keeps the old top alive until its appearance calls are done, although the stack is replaced
    // below.
    std::shared_ptr<ViewController> oldTop = m_stack.empty() ? nullptr : m_stack.back();
    // Only screens missing from the new list leave: going from [A, B, C] to [A, D] removes B and
    // C, leaves A as it is and adds D.
    for (const auto& old : m_stack)
        if (std::find(controllers.begin(), controllers.end(), old) == controllers.end())
            old->removeFromParentViewController();
    m_stack = std::move(controllers);
    for (const auto& controller : m_stack)
        if (controller->parentViewController() != this)
            addChildViewController(controller);
    std::shared_ptr<ViewController> newTop = m_stack.empty() ? nullptr : m_stack.back();
    // With the same top, only the screens beneath it changed, so there is no view to swap.
    if (!isViewLoaded() || oldTop == newTop)
        return;
    // The views are exchanged between the begin and end calls, so each screen hears "will" before
    // its view moves and "did" after.
    bool onScreen = isOnScreen();
    if (oldTop && onScreen)
        oldTop->beginAppearanceTransition(false, false);
    if (newTop && onScreen)
        newTop->beginAppearanceTransition(true, false);
    if (oldTop && oldTop->isViewLoaded())
        oldTop->view().removeFromSuperview();
    if (newTop) {
        newTop->view().setFrame(view().bounds());
        newTop->view().setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        view().addSubview(newTop->viewPointer());
    }
    if (oldTop && onScreen)
        oldTop->endAppearanceTransition();
    if (newTop && onScreen)
        newTop->endAppearanceTransition();
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated)
{
    if (!controller)
        return;
    if (m_transitioning) {
        // The request holds the pushed screen strongly, as the caller may let go of it before its
        // turn comes.
        m_waiting.push_back(
            weakCall(this, [controller, animated](NavigationController& self) { self.pushViewController(controller, animated); }));
        return;
    }
    // Copied before the change, so that a cancelled transition can put this stack back.
    auto before = m_stack;
    std::shared_ptr<ViewController> from = m_stack.empty() ? nullptr : m_stack.back();
    addChildViewController(controller);
    m_stack.push_back(controller);
    // The first screen has nothing to replace, and off screen nobody would see a slide. If the
    // view isn't loaded yet, loadView places the top screen later.
    if (!from || !isOnScreen()) {
        if (isViewLoaded()) {
            if (from && from->isViewLoaded())
                from->view().removeFromSuperview();
            controller->view().setFrame(view().bounds());
            controller->view().setAutoresizingMask(FlexibleWidth | FlexibleHeight);
            view().addSubview(controller->viewPointer());
        }
        controller->didMoveToParentViewController(this);
        return;
    }
    transition(NavigationOperation::Push, from, controller, std::move(before), animated);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated)
{
    // The root is never popped.
    if (m_stack.size() < 2)
        return nullptr;
    // The target is taken from the stack as it is now, even if the pop has to wait. While a
    // transition runs the answer is null, though the pop is queued.
    auto popped = popToViewController(m_stack[m_stack.size() - 2].get(), animated);
    return popped.empty() ? nullptr : popped.back();
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated)
{
    if (m_stack.empty())
        return {};
    return popToViewController(m_stack.front().get(), animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(ViewController* controller, bool animated)
{
    if (m_transitioning) {
        // Held weakly: if the target is gone when the request's turn comes, the request is
        // dropped.
        std::weak_ptr<ViewController> target = controller ? controller->weak_from_this() : std::weak_ptr<ViewController>();
        m_waiting.push_back(weakCall(this, [target, animated](NavigationController& self) {
            if (auto strongTarget = target.lock())
                self.popToViewController(strongTarget.get(), animated);
        }));
        return {};
    }
    auto it = std::find_if(m_stack.begin(), m_stack.end(), [&](const auto& c) { return c.get() == controller; });
    // A target that is not in the stack, or is already on top, leaves everything unchanged.
    if (it == m_stack.end() || it + 1 == m_stack.end())
        return {};
    auto before = m_stack;
    // For [A, B, C, D] and target B, popped is [C, D], the stack becomes [A, B], and the
    // transition runs from D to B. C is taken out at once by the loop below.
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, m_stack.end());
    m_stack.erase(it + 1, m_stack.end());
    std::shared_ptr<ViewController> to = m_stack.back();
    std::shared_ptr<ViewController> from = popped.back();
    // The screens between the target and the top go without appearing.
    for (std::size_t i = 0; i + 1 < popped.size(); ++i) {
        popped[i]->willMoveToParentViewController(nullptr);
        if (popped[i]->isViewLoaded())
            popped[i]->view().removeFromSuperview();
        popped[i]->removeFromParentViewController();
    }
    if (!isOnScreen()) {
        if (isViewLoaded()) {
            if (from->isViewLoaded())
                from->view().removeFromSuperview();
            to->view().setFrame(view().bounds());
            view().addSubview(to->viewPointer());
        }
        from->willMoveToParentViewController(nullptr);
        from->removeFromParentViewController();
        return popped;
    }
    transition(NavigationOperation::Pop, from, to, std::move(before), animated);
    return popped;
}

void NavigationController::transition(NavigationOperation operation, std::shared_ptr<ViewController> from,
                                      std::shared_ptr<ViewController> to, std::vector<std::shared_ptr<ViewController>> stackBefore,
                                      bool animated)
{
    // Set before the delegate is called, so a push or pop made from its "will show" waits instead
    // of starting a second transition inside this one.
    m_transitioning = true;
    auto delegate = m_delegate.lock();
    if (delegate)
        delegate->navigationControllerWillShowViewController(*this, *to, animated);
    View& container = view();
    to->view().setFrame(container.bounds());
    to->view().setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    if (operation == NavigationOperation::Pop)
        from->willMoveToParentViewController(nullptr);
    // Both begin calls are matched by the end calls in finishTransition, so each way through here
    // must complete the context.
    from->beginAppearanceTransition(false, animated);
    to->beginAppearanceTransition(true, animated);

    auto context = std::make_shared<Context>(sharedFrom(this), operation, from, to, std::move(stackBefore), animated);
    // The delegate is asked only for animated changes; a null answer chooses the built-in slide.
    m_animator = animated && delegate ? delegate->navigationControllerAnimationControllerForOperation(*this, operation, *from, *to)
                                      : nullptr;
    if (m_animator) {
        // The local reference keeps the animator alive during the call: if it completes the
        // transition at once, finishTransition has already emptied m_animator.
        auto animator = m_animator;
        animator->animateTransition(context);
    } else if (animated) {
        slide(context, operation);
    } else {
        container.addSubview(to->viewPointer());
        context->completeTransition(true);
    }
}

void NavigationController::slide(const std::shared_ptr<ContextTransitioning>& context, NavigationOperation operation)
{
    View& container = context->containerView();
    auto from = context->fromViewController();
    auto to = context->toViewController();
    Rect bounds = container.bounds();
    double width = bounds.width();
    View& fromView = from->view();
    View& toView = to->view();
    // At a width of 320, a push brings the new view in from x 320 over the old one, which drifts
    // to -96. A pop reverses this: the lower view starts at -96, beneath the old one, which leaves
    // to 320.
    if (operation == NavigationOperation::Push) {
        container.addSubview(to->viewPointer());
        toView.setFrame(bounds.offsetBy(width, 0));
    } else {
        container.insertSubviewBelow(to->viewPointer(), &fromView);
        toView.setFrame(bounds.offsetBy(-width * 0.3, 0));
    }
    double fromShift = operation == NavigationOperation::Push ? -width * 0.3 : width;
    // The first block uses the locals by reference, so it must run before this method returns. The
    // completion runs later and holds copies; it also puts the old view's frame back, so that it
    // isn't shifted when shown again.
    View::animate(
        kSlideSeconds, 0, CurveEaseInOut,
        [&] {
            toView.setFrame(bounds);
            fromView.setFrame(bounds.offsetBy(fromShift, 0));
        },
        [context, from, bounds](bool) {
            // The slide always ends the transition, even when it was interrupted.
            if (from->isViewLoaded())
                from->view().setFrame(bounds);
            context->completeTransition(true);
        });
}

void NavigationController::finishTransition(Context& context, bool didComplete)
{
    // The callbacks below may release the last outside reference to this controller.
    auto keep = shared_from_this();
    auto from = context.from;
    auto to = context.to;
    View& container = view();
    if (didComplete) {
        // An animator may or may not have moved the views itself, so each step checks the
        // hierarchy first.
        if (from->isViewLoaded() && from->view().superview())
            from->view().removeFromSuperview();
        if (to->view().superview() != &container) {
            to->view().setFrame(container.bounds());
            container.addSubview(to->viewPointer());
        }
        from->endAppearanceTransition();
        to->endAppearanceTransition();
        // A popped screen stays a child until here, which lets a cancelled pop keep it. A pushed
        // one became a child at the start and only now hears that the move is complete.
        if (context.operation == NavigationOperation::Pop)
            from->removeFromParentViewController();
        else
            to->didMoveToParentViewController(this);
    } else {
        // Undone: the stack, the views and the appearance go back to how they were.
        m_stack = context.stackBefore;
        // Undoing a pop from C to A in [A, B, C] needs this for B, which was taken out as a child
        // before the animation began.
        for (const auto& controller : m_stack)
            if (controller->parentViewController() != this)
                addChildViewController(controller);
        if (context.operation == NavigationOperation::Push) {
            to->willMoveToParentViewController(nullptr);
            to->removeFromParentViewController();
        }
        if (to->isViewLoaded())
            to->view().removeFromSuperview();
        if (from->view().superview() != &container) {
            from->view().setFrame(container.bounds());
            container.addSubview(from->viewPointer());
        }
        // Both screens were halfway through the opposite change, so each gets a new begin call in
        // the other direction before its end call.
        to->beginAppearanceTransition(false, context.animated);
        from->beginAppearanceTransition(true, context.animated);
        to->endAppearanceTransition();
        from->endAppearanceTransition();
    }
    // Emptied before the call. The transition still counts as running, so pushes made from
    // animationEnded are queued.
    if (auto animator = std::move(m_animator))
        animator->animationEnded(didComplete);
    // Cleared before "did show", so the delegate can start the next push or pop directly from
    // there.
    m_transitioning = false;
    if (didComplete)
        if (auto delegate = m_delegate.lock())
            delegate->navigationControllerDidShowViewController(*this, *to, context.animated);
    runNext();
}

void NavigationController::runNext()
{
    // Requests that finish at once let the loop go on. One that starts an animation sets the flag
    // and stops it, and the end of that transition comes back here for the rest.
    while (!m_transitioning && !m_waiting.empty()) {
        auto next = std::move(m_waiting.front());
        // Removed before it runs, because the call can reach this loop again and would otherwise
        // repeat the same request.
        m_waiting.pop_front();
        next();
    }
}

void NavigationController::viewWillAppear(bool animated)
{
    // This and the three methods below pass the controller's own appearance on to the top screen.
    // During a transition they stay silent, because both screens already get their begin and end
    // calls from it.
    if (!m_transitioning && !m_stack.empty())
        m_stack.back()->beginAppearanceTransition(true, animated);
}

void NavigationController::viewDidAppear(bool animated)
{
    if (!m_transitioning && !m_stack.empty())
        m_stack.back()->endAppearanceTransition();
}

void NavigationController::viewWillDisappear(bool animated)
{
    if (!m_transitioning && !m_stack.empty())
        m_stack.back()->beginAppearanceTransition(false, animated);
}

void NavigationController::viewDidDisappear(bool animated)
{
    if (!m_transitioning && !m_stack.empty())
        m_stack.back()->endAppearanceTransition();
}

} // namespace ui
