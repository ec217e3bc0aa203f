#pragma once

#include "UIViewController.h"
#include "UIViewControllerTransitioning.h"

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace ui {

class NavigationController;

enum class NavigationOperation { None, Push, Pop };

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void navigationControllerWillShowViewController(NavigationController& navigation, ViewController& controller, bool animated) {}
    virtual void navigationControllerDidShowViewController(NavigationController& navigation, ViewController& controller, bool animated) {}
    // The animator of a push or pop, or none for the platform's own slide.
    virtual std::shared_ptr<AnimatedTransitioning> navigationControllerAnimationControllerForOperation(NavigationController& navigation,
                                                                                                       NavigationOperation operation,
                                                                                                       ViewController& from,
                                                                                                       ViewController& to)
    {
        return nullptr;
    }
};

// A stack of screens, the top one shown. Pushes and pops animate with the delegate's animator, or
// else slide sideways. Each finished transition tells the delegate once that its screen was
// shown. A push or pop asked for while a transition runs waits for it to end.
class NavigationController : public ViewController {
public:
    explicit NavigationController(std::shared_ptr<ViewController> root = nullptr);
    ~NavigationController() override;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return m_stack; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers);
    ViewController* topViewController() const;
    // The top screen, or what is presented over the navigation controller.
    ViewController* visibleViewController() const;

    virtual void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    virtual std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    virtual std::vector<std::shared_ptr<ViewController>> popToViewController(ViewController* controller, bool animated);
    virtual std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);

    std::shared_ptr<NavigationControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<NavigationControllerDelegate> delegate) { m_delegate = std::move(delegate); }
    bool isTransitioning() const { return m_transitioning; }

    bool shouldAutomaticallyForwardAppearanceMethods() const override { return false; }
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    class Context;
    friend class Context;
    void transition(NavigationOperation operation, std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to,
                    std::vector<std::shared_ptr<ViewController>> stackBefore, bool animated);
    void finishTransition(Context& context, bool didComplete);
    void slide(const std::shared_ptr<ContextTransitioning>& context, NavigationOperation operation);
    void runNext();
    bool isOnScreen() const;

    std::vector<std::shared_ptr<ViewController>> m_stack;
    std::weak_ptr<NavigationControllerDelegate> m_delegate;
    bool m_transitioning = false;
    std::deque<std::function<void()>> m_waiting;
    std::shared_ptr<AnimatedTransitioning> m_animator;
};

} // namespace ui
