/*
 * Runs a completion once the screen that a push or pop leads to has been shown. The operations
 * that take a completion work out their target, store both as one pending pair and then let the
 * base class move; the delegate callback compares the shown screen with the target and runs the
 * completion on a match. There is room for one pair, so a later completion replaces one still
 * waiting. Custom animations come from a transition source shared by the whole process rather than
 * kept per controller.
 */
#include "ZEQNavigationController.h"

#include "ZEQLog.h"

#include <algorithm>

namespace {

// Never destroyed: the screens it holds may outlive the ordinary statics at the exit of the process.
std::shared_ptr<ZEQNavigationController>& g_shared = *new std::shared_ptr<ZEQNavigationController>();
std::shared_ptr<ZEQTransitionSource>& installedTransitionSource()
{
    // Created on first use and never deleted, so other statics can reach it while they are set up
    // or torn down.
    static auto* source = new std::shared_ptr<ZEQTransitionSource>();
    return *source;
}

} // namespace

ZEQNavigationController::ZEQNavigationController(PrivateKey, std::shared_ptr<ui::ViewController> root)
    : ui::NavigationController(std::move(root))
{
}

std::shared_ptr<ZEQNavigationController> ZEQNavigationController::make(std::shared_ptr<ui::ViewController> root)
{
    auto navigation = std::make_shared<ZEQNavigationController>(PrivateKey{}, std::move(root));
    g_shared = navigation;
    // The delegate is passed as a shared pointer to the controller itself, which does not exist
    // yet inside the constructor; that is why creation goes through this factory.
    navigation->setDelegate(navigation);
    return navigation;
}

std::shared_ptr<ZEQNavigationController> ZEQNavigationController::shared()
{
    return g_shared;
}

unsigned ZEQNavigationController::supportedInterfaceOrientations() const
{
    ui::ViewController* top = topViewController();
    // The screen on top decides the orientations; with an empty stack the base class answers.
    return top ? top->supportedInterfaceOrientations() : ui::ViewController::supportedInterfaceOrientations();
}

void ZEQNavigationController::setCompletionHandler(Completion completion, std::shared_ptr<ui::ViewController> controller)
{
    if (!completion)
        return;
    m_completionHandler = std::move(completion);
    m_viewController = std::move(controller);
}

void ZEQNavigationController::pushViewController(std::shared_ptr<ui::ViewController> controller, bool animated, Completion completion)
{
    // The pair is stored before the base class starts the push, so it is in place whenever the
    // show is reported. The controller is copied here because the next line moves it away.
    setCompletionHandler(std::move(completion), controller);
    ui::NavigationController::pushViewController(std::move(controller), animated);
}

std::shared_ptr<ui::ViewController> ZEQNavigationController::popViewControllerAnimated(bool animated)
{
    // Read before the pop, while the screen is still in the stack. The null completion passed
    // below leaves a pending pair as it is.
    std::shared_ptr<ui::ViewController> top = viewControllers().empty() ? nullptr : viewControllers().back();
    popViewControllerAnimated(animated, nullptr);
    return top;
}

void ZEQNavigationController::popViewControllerAnimated(bool animated, Completion completion)
{
    const auto& stack = viewControllers();
    ui::ViewController* visible = visibleViewController();
    auto it = std::find_if(stack.begin(), stack.end(), [&](const auto& c) { return c.get() == visible; });
    if (it == stack.end()) {
        // Only a screen presented over the stack can be visible without being in it; nothing in
        // the application pops then.
        ZEQLog(ZEQ_FUNCTION_NAME + ": the visible screen is not in the stack; nothing is popped.");
        return;
    }
    // The root has no screen below it, so this must come before the step back to `it - 1`. With
    // the stack root, A, B and B visible, the target is A.
    if (it == stack.begin())
        return;
    std::shared_ptr<ui::ViewController> target = *(it - 1);
    setCompletionHandler(std::move(completion), target);
    ui::NavigationController::popToViewController(target.get(), animated);
}

void ZEQNavigationController::popToViewController(ui::ViewController* controller, bool animated, Completion completion)
{
    const auto& stack = viewControllers();
    auto it = std::find_if(stack.begin(), stack.end(), [&](const auto& c) { return c.get() == controller; });
    // The raw pointer is looked up in the stack to find its owner, so that the pending pair can
    // keep the target alive.
    setCompletionHandler(std::move(completion), it == stack.end() ? nullptr : *it);
    ui::NavigationController::popToViewController(controller, animated);
}

void ZEQNavigationController::popToRootViewControllerAnimated(bool animated, Completion completion)
{
    const auto& stack = viewControllers();
    // Returning before the pair is stored leaves an earlier pending completion untouched. The test
    // for an empty stack must come first, since front() needs an element.
    if (stack.empty() || visibleViewController() == stack.front().get())
        return;
    setCompletionHandler(std::move(completion), stack.front());
    ui::NavigationController::popToRootViewControllerAnimated(animated);
}

void ZEQNavigationController::navigationControllerDidShowViewController(ui::NavigationController&, ui::ViewController& controller, bool)
{
    // Screens shown on the way that are not the target leave the pair waiting.
    if (!m_completionHandler || m_viewController.get() != &controller)
        return;
    // The pending pair is cleared before the completion runs, so that a completion that asks for
    // the next push or pop with a completion of its own keeps that one.
    Completion completion = std::move(m_completionHandler);
    // A moved-from std::function has an unspecified state, so only this explicit null guarantees
    // that the next call finds nothing pending.
    m_completionHandler = nullptr;
    m_viewController = nullptr;
    completion();
}

std::shared_ptr<ui::AnimatedTransitioning> ZEQNavigationController::navigationControllerAnimationControllerForOperation(
    ui::NavigationController&, ui::NavigationOperation operation, ui::ViewController& from, ui::ViewController& to)
{
    const auto& source = installedTransitionSource();
    // A null animator, whether from a missing source or from the source itself, means the
    // platform's own animation.
    return source ? source->animatorForOperation(operation, from, to) : nullptr;
}

void ZEQNavigationController::setTransitionSource(std::shared_ptr<ZEQTransitionSource> source)
{
    installedTransitionSource() = std::move(source);
}

const std::shared_ptr<ZEQTransitionSource>& ZEQNavigationController::transitionSource()
{
    return installedTransitionSource();
}

ZEQNavigationController::ScopedTransitionSource::ScopedTransitionSource(std::shared_ptr<ZEQTransitionSource> source)
    : m_previous(installedTransitionSource())
{
    installedTransitionSource() = std::move(source);
}

ZEQNavigationController::ScopedTransitionSource::~ScopedTransitionSource()
{
    // Puts back the source found at construction, whatever was installed in between, so nested
    // scopes must end in the reverse order of their creation.
    installedTransitionSource() = std::move(m_previous);
}
