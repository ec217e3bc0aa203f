#pragma once

// For the tests and the benchmark of the screen transitions: animators that count how often they
// report the end, interruptions of every running animation, a look for views still moving or
// left behind, and a log of the interface sounds asked for.

#include "UIView.h"
#include "UIViewController.h"
#include "UIViewControllerTransitioning.h"
#include "ZEQInterfaceSounds.h"
#include "ZEQNavigationController.h"
#include "ZEQScreenTransitions.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace ZEQTransitionTest {

// Passes everything on to the navigation's context and counts the reports of the end (the
// navigation's own context ignores all but the first, so it cannot count them).
class CountingContext : public ui::ContextTransitioning {
public:
    CountingContext(std::shared_ptr<ui::ContextTransitioning> inner, int& completions)
        : m_inner(std::move(inner))
        , m_completions(completions)
    {
    }
    ui::View& containerView() override { return m_inner->containerView(); }
    std::shared_ptr<ui::ViewController> fromViewController() override { return m_inner->fromViewController(); }
    std::shared_ptr<ui::ViewController> toViewController() override { return m_inner->toViewController(); }
    ui::Rect finalFrameForViewController(const ui::ViewController* controller) override
    {
        return m_inner->finalFrameForViewController(controller);
    }
    bool isAnimated() const override { return m_inner->isAnimated(); }
    void completeTransition(bool didComplete) override
    {
        ++m_completions;
        m_inner->completeTransition(didComplete);
    }
    bool transitionWasCancelled() const override { return m_inner->transitionWasCancelled(); }

private:
    std::shared_ptr<ui::ContextTransitioning> m_inner;
    int& m_completions;
};

class CountingAnimator : public ui::AnimatedTransitioning {
public:
    CountingAnimator(std::shared_ptr<ui::AnimatedTransitioning> inner, int& completions)
        : m_inner(std::move(inner))
        , m_completions(completions)
    {
    }
    double transitionDuration(ui::ContextTransitioning* context) override { return m_inner->transitionDuration(context); }
    void animateTransition(const std::shared_ptr<ui::ContextTransitioning>& context) override
    {
        m_inner->animateTransition(std::make_shared<CountingContext>(context, m_completions));
    }
    void animationEnded(bool completed) override { m_inner->animationEnded(completed); }

private:
    std::shared_ptr<ui::AnimatedTransitioning> m_inner;
    int& m_completions;
};

// Hands every animator of the inner source to `wrap` on its way to the navigation.
class WrappingSource : public ZEQTransitionSource {
public:
    using Wrap = std::function<std::shared_ptr<ui::AnimatedTransitioning>(std::shared_ptr<ui::AnimatedTransitioning>)>;
    WrappingSource(std::shared_ptr<ZEQTransitionSource> inner, Wrap wrap)
        : m_inner(std::move(inner))
        , m_wrap(std::move(wrap))
    {
    }
    std::shared_ptr<ui::AnimatedTransitioning> animatorForOperation(ui::NavigationOperation operation, ui::ViewController& from,
                                                                    ui::ViewController& to) override
    {
        auto animator = m_inner ? m_inner->animatorForOperation(operation, from, to) : nullptr;
        return animator ? m_wrap(std::move(animator)) : nullptr;
    }

private:
    std::shared_ptr<ZEQTransitionSource> m_inner;
    Wrap m_wrap;
};

// Counts the runs and the reports of the end of the transitions of exactly the type `Animator`
// that the installed source makes (the shelf's table when none is installed), while the counter
// exists; the source that was installed comes back afterwards.
template <class Animator>
class CompletionCounter {
public:
    CompletionCounter()
        : m_installed(std::make_shared<WrappingSource>(
            installedOrTable(), [this](std::shared_ptr<ui::AnimatedTransitioning> animator) -> std::shared_ptr<ui::AnimatedTransitioning> {
                const ui::AnimatedTransitioning& made = *animator;
                if (typeid(made) != typeid(Animator))
                    return animator;
                ++started;
                return std::make_shared<CountingAnimator>(std::move(animator), completions);
            }))
    {
    }
    CompletionCounter(const CompletionCounter&) = delete;
    CompletionCounter& operator=(const CompletionCounter&) = delete;

    int started = 0;
    int completions = 0;

private:
    static std::shared_ptr<ZEQTransitionSource> installedOrTable()
    {
        auto installed = ZEQNavigationController::transitionSource();
        return installed ? installed : std::make_shared<ZEQScreenTransitions>();
    }

    ZEQNavigationController::ScopedTransitionSource m_installed;
};

// Stops every animation in the view's tree, as an interruption does: each running step ends with
// finished = false.
inline void interruptAnimations(ui::View& view)
{
    view.layer().removeAllAnimations();
    for (const auto& subview : view.subviews())
        interruptAnimations(*subview);
}

// Whether anything in the view's tree is still moving.
inline bool anyAnimation(ui::View& view)
{
    if (view.layer().hasAnimations())
        return true;
    for (const auto& subview : view.subviews())
        if (anyAnimation(*subview))
            return true;
    return false;
}

// The subviews of the container that belong to no screen: what a transition left behind.
inline int strayViews(ui::View& container, ui::NavigationController& navigation)
{
    int stray = 0;
    for (const auto& subview : container.subviews()) {
        bool isScreen = false;
        for (const auto& screen : navigation.viewControllers())
            isScreen = isScreen || (screen->isViewLoaded() && subview.get() == &screen->view());
        stray += isScreen ? 0 : 1;
    }
    return stray;
}

// The interface sounds played while the log exists, heard in the sound manager's place.
class SoundLog {
public:
    bool played(const std::string& key) const { return std::find(m_played.begin(), m_played.end(), key) != m_played.end(); }
    // Forgets the plays of the key so far.
    void forget(const std::string& key) { m_played.erase(std::remove(m_played.begin(), m_played.end(), key), m_played.end()); }

private:
    std::vector<std::string> m_played;
    ZEQInterfaceSounds::ScopedListener m_listener{[this](const std::string& key) { m_played.push_back(key); }};
};

} // namespace ZEQTransitionTest
