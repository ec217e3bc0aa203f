#pragma once

#include "UINavigationController.h"
#include "ZEQTransitionSource.h"

#include <functional>
#include <memory>

// The root of the main storyboard: the stack of screens with the shelf at the bottom. It is its
// own navigation delegate; it adds push and pop operations whose completion runs once the target
// screen has been shown, and it asks the installed transition source for the custom transitions.
class ZEQNavigationController : public ui::NavigationController, public ui::NavigationControllerDelegate {
    struct PrivateKey {};

public:
    static constexpr const char* kStoryboardIdentifier = "ZEQNavigationController";
    using Completion = std::function<void()>;

    // Creation as the storyboard does it: the new controller is the shared one and its own
    // delegate.
    static std::shared_ptr<ZEQNavigationController> make(std::shared_ptr<ui::ViewController> root);
    ZEQNavigationController(PrivateKey, std::shared_ptr<ui::ViewController> root);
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

    void navigationControllerDidShowViewController(ui::NavigationController& navigation, ui::ViewController& controller,
                                                   bool animated) override;
    std::shared_ptr<ui::AnimatedTransitioning> navigationControllerAnimationControllerForOperation(ui::NavigationController& navigation,
                                                                                                   ui::NavigationOperation operation,
                                                                                                   ui::ViewController& from,
                                                                                                   ui::ViewController& to) override;

    // The custom transitions belong to the screens they move between: the source that knows them
    // is installed here (none: the platform's own animation everywhere).
    static void setTransitionSource(std::shared_ptr<ZEQTransitionSource> source);
    static const std::shared_ptr<ZEQTransitionSource>& transitionSource();

    // Installs a source for as long as it exists and puts the one before back when it goes (tests,
    // and whatever asks for other transitions for a while).
    class ScopedTransitionSource {
    public:
        explicit ScopedTransitionSource(std::shared_ptr<ZEQTransitionSource> source);
        ~ScopedTransitionSource();
        ScopedTransitionSource(const ScopedTransitionSource&) = delete;
        ScopedTransitionSource& operator=(const ScopedTransitionSource&) = delete;

    private:
        std::shared_ptr<ZEQTransitionSource> m_previous;
    };

private:
    Completion m_completionHandler;
    std::shared_ptr<ui::ViewController> m_viewController;
};
