#pragma once

#include "UINavigationController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The root of the main storyboard: the stack of screens with the shelf at the bottom. It is its
// own navigation delegate; it adds push and pop operations whose completion runs once the target
// screen has been shown, and it chooses the custom transitions by the classes of the screens.
class ZEQNavigationController : public ui::NavigationController, public ui::NavigationControllerDelegate {
public:
    using Completion = std::function<void()>;
    using AnimatorMaker = std::function<std::shared_ptr<ui::AnimatedTransitioning>(bool forward)>;

    // Creation as the storyboard does it: the new controller is the shared one and its own
    // delegate.
    static std::shared_ptr<ZEQNavigationController> make(std::shared_ptr<ui::ViewController> root);
    explicit ZEQNavigationController(std::shared_ptr<ui::ViewController> root);
    // The last navigation controller made.
    static std::shared_ptr<ZEQNavigationController> shared();

    using ui::NavigationController::popToRootViewControllerAnimated;
    using ui::NavigationController::popToViewController;
    using ui::NavigationController::pushViewController;
    void pushViewController(std::shared_ptr<ui::ViewController> controller, bool animated, Completion completion);
    // Pops the screen below the visible one. With the root visible nothing happens and the
    // completion is dropped.
    std::shared_ptr<ui::ViewController> popViewControllerAnimated(bool animated) override;
    void popViewControllerAnimated(bool animated, Completion completion);
    void popToViewController(ui::ViewController* controller, bool animated, Completion completion);
    void popToRootViewControllerAnimated(bool animated, Completion completion);

    // Keeps the completion to run when `controller` is shown, replacing an earlier one; an empty
    // completion leaves an earlier one in place.
    void setCompletionHandler(Completion completion, std::shared_ptr<ui::ViewController> controller);
    const Completion& completionHandler() const { return m_completionHandler; }
    const std::shared_ptr<ui::ViewController>& viewController() const { return m_viewController; }

    unsigned supportedInterfaceOrientations() const override;
    bool isKindOfClass(const std::string& className) const override
    {
        return className == "ZEQNavigationController" || ui::NavigationController::isKindOfClass(className);
    }

    void navigationControllerDidShowViewController(ui::NavigationController& navigation, ui::ViewController& controller, bool animated) override;
    std::shared_ptr<ui::AnimatedTransitioning> navigationControllerAnimationControllerForOperation(
        ui::NavigationController& navigation, ui::NavigationOperation operation, ui::ViewController& from, ui::ViewController& to) override;

    // The transitions are made by name, by whoever builds them (they belong to the screens they
    // move between); a name without a maker means the platform's own animation.
    static void registerAnimator(const std::string& transitionName, AnimatorMaker maker);
    static void unregisterAnimator(const std::string& transitionName);
    // The shared parental gate, made on first use by whoever provides it (none without).
    static void setSharedParentalGateProvider(std::function<ui::ViewController*()> provider);

    // The name of the transition for a push or pop between two screens (empty for none), and
    // whether it runs forward (the gate's).
    struct Choice {
        std::string transitionName;
        bool forward = true;
    };
    static Choice chooseTransition(ui::NavigationOperation operation, const ui::ViewController& from, const ui::ViewController& to);

private:
    Completion m_completionHandler;
    std::shared_ptr<ui::ViewController> m_viewController;
};
