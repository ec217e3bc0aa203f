// The view animations and transactions: changes made inside an animation block become layer
// animations from what is on screen to the new model values.

#include "UILayer.h"
#include "UITransaction.h"
#include "UIView.h"
#include "ZEQQueue.h"
#include "private/UIInternal.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace ui {

namespace {

// The completion of one group of animations: it runs once, after the last of them stopped.
struct CompletionGroup {
    // Animations handed out by member() that have not yet reported their stop.
    int pending = 0;
    bool allFinished = true;
    // Set once no more members will be added; until then a count of zero does not mean that the
    // group is done.
    bool sealed = false;
    std::function<void(bool)> completion;

    // Counts the animation at once and returns the callback for its stop. The callback shares
    // ownership of the group, which therefore lives until the last animation has reported.
    static std::function<void(bool)> member(const std::shared_ptr<CompletionGroup>& group)
    {
        ++group->pending;
        return [group](bool finished) {
            group->allFinished = group->allFinished && finished;
            // Without the check on sealed, an animation that stops while others are still being
            // added would run the completion too early.
            if (--group->pending == 0 && group->sealed)
                group->fire();
        };
    }
    void seal()
    {
        sealed = true;
        // With nothing left to wait for, the completion goes through the main queue, so it does
        // not run inside the call that started the animations. An empty group reports finished as
        // true.
        if (pending == 0)
            ZEQQueue::main().async([completion = std::move(completion), finished = allFinished] {
                if (completion)
                    completion(finished);
            });
    }
    void fire()
    {
        // Taken out and cleared before the call, so that the completion cannot run a second time
        // if it leads back here.
        auto done = std::move(completion);
        completion = nullptr;
        if (done)
            done(allFinished);
    }
};

// One property changed inside a block, with the value shown before its first change. The weak
// pointer lets the layer go away before the animation is made.
struct Change {
    std::weak_ptr<Layer> layer;
    std::string keyPath;
    AnimatableValue from;
};

// The settings and recorded changes of one animation call. It lives on that call's stack and is
// filled in while the callback runs.
struct AnimationBlock {
    bool disabled = false;
    double duration = 0;
    double delay = 0;
    MediaTimingFunction timing;
    AnimationOptions options = AnimationOptionsNone;
    double repeatCount = 0;
    bool autoreverses = false;
    std::vector<Change> changes;
};

// The open blocks, innermost last. The pointers lead to locals of the running calls, so each must
// be popped before its call returns.
std::vector<AnimationBlock*> g_blocks;
constexpr double kForever = 1e30;

struct TransactionFrame {
    bool disableActions = false;
    std::shared_ptr<CompletionGroup> group = std::make_shared<CompletionGroup>();
};
std::vector<TransactionFrame> g_transactions;

MediaTimingFunction curveFor(AnimationOptions options)
{
    // The curve is a two-bit number at bits 16 and 17, not a set of flags. CurveEaseOut with
    // Repeat is 0x20008, and the mask leaves 0x20000; zero bits give ease-in-ease-out.
    switch (options & (3u << 16)) {
    case CurveEaseIn:
        return MediaTimingFunction::easeIn();
    case CurveEaseOut:
        return MediaTimingFunction::easeOut();
    case CurveLinear:
        return MediaTimingFunction::linear();
    default:
        return MediaTimingFunction::easeInEaseOut();
    }
}

// Runs the callback, which sets the model values right away while layerWillChange records the
// starting values, then adds one animation for each recorded change. The block is popped first, so
// nothing done while adding animations is recorded in it.
void runBlock(AnimationBlock& block, const std::function<void()>& animations, std::function<void(bool)> completion)
{
    g_blocks.push_back(&block);
    if (animations)
        animations();
    g_blocks.pop_back();

    auto group = std::make_shared<CompletionGroup>();
    group->completion = std::move(completion);
    if (!block.disabled) {
        // One begin time for the whole block keeps its animations in step.
        double begin = mediaTime() + std::max(block.delay, 0.0);
        for (auto& change : block.changes) {
            auto layer = change.layer.lock();
            if (!layer)
                continue;
            // The end value is read after the callback, so a property set from 0 to 50 and then to
            // 100 gets one animation from 0 to 100.
            auto to = layer->model().valueForKeyPath(change.keyPath);
            if (!to)
                continue;
            BasicAnimation animation(change.keyPath);
            animation.fromValue = change.from;
            animation.toValue = *to;
            animation.duration = std::max(block.duration, 0.0);
            animation.beginTime = begin;
            animation.timingFunction = block.timing;
            // A count set in the block wins over the Repeat option: 2.5 with Repeat runs two and a
            // half times.
            animation.repeatCount = block.repeatCount > 0 ? block.repeatCount : (block.options & Repeat) ? kForever : 0;
            animation.autoreverses = block.autoreverses;
            animation.blocksUserInteraction = !(block.options & AllowUserInteraction);
            // Until a delayed animation begins, the layer keeps showing where it was.
            animation.fillMode = FillMode::Backwards;
            animation.didStop = CompletionGroup::member(group);
            layer->addAnimation(animation, change.keyPath);
        }
    }
    // Comes after the loop so that all members are counted. A disabled block, or one that changed
    // nothing, has none and gets its completion from the main queue.
    group->seal();
}

} // namespace

void View::animate(double duration, const std::function<void()>& animations, std::function<void(bool)> completion)
{
    animate(duration, 0, AnimationOptionsNone, animations, std::move(completion));
}

void View::animate(double duration, double delay, AnimationOptions options, const std::function<void()>& animations,
                   std::function<void(bool)> completion)
{
    AnimationBlock block;
    block.duration = duration;
    block.delay = delay;
    block.timing = curveFor(options);
    block.options = options;
    block.autoreverses = options & Autoreverse;
    // A delay alone still animates: with duration 0 and delay 0.5 the old value stays on screen
    // for half a second, then jumps.
    block.disabled = duration <= 0 && delay <= 0;
    runBlock(block, animations, std::move(completion));
}

void View::animateWithSpring(double duration, double delay, double dampingRatio, double initialVelocity, AnimationOptions options,
                             const std::function<void()>& animations, std::function<void(bool)> completion)
{
    AnimationBlock block;
    block.duration = duration;
    block.delay = delay;
    // The spring takes the place of the curve, so curve bits in the options have no effect here.
    block.timing = MediaTimingFunction::spring(dampingRatio, initialVelocity, duration);
    block.options = options;
    block.autoreverses = options & Autoreverse;
    block.disabled = duration <= 0 && delay <= 0;
    runBlock(block, animations, std::move(completion));
}

// A disabled block on top of the stack hides an enclosing one from layerWillChange. An animate
// call made inside pushes its own block and still animates.
void View::performWithoutAnimation(const std::function<void()>& changes)
{
    AnimationBlock block;
    block.disabled = true;
    g_blocks.push_back(&block);
    if (changes)
        changes();
    g_blocks.pop_back();
}

void View::setAnimationRepeatCount(double count)
{
    // Acts on the innermost block and does nothing outside one. runBlock reads the value after the
    // callback, so it applies to the whole block wherever it is set.
    if (!g_blocks.empty())
        g_blocks.back()->repeatCount = std::max(count, 0.0);
}

void View::setAnimationRepeatAutoreverses(bool autoreverses)
{
    if (!g_blocks.empty())
        g_blocks.back()->autoreverses = autoreverses;
}

void Transaction::begin()
{
    g_transactions.emplace_back();
}

void Transaction::commit()
{
    if (g_transactions.empty())
        return;
    // Popped before sealing, so animations added from here on count towards the enclosing
    // transaction, if there is one. A commit without a begin is ignored.
    auto frame = std::move(g_transactions.back());
    g_transactions.pop_back();
    frame.group->seal();
}

void Transaction::setDisableActions(bool disable)
{
    if (!g_transactions.empty())
        g_transactions.back().disableActions = disable;
}

bool Transaction::disableActions()
{
    // Only the innermost transaction is asked; a nested one starts with actions enabled whatever
    // the outer one says.
    return !g_transactions.empty() && g_transactions.back().disableActions;
}

void Transaction::setCompletionBlock(std::function<void()> completion)
{
    if (g_transactions.empty())
        return;
    // A later call replaces the earlier block, and whether the animations finished is not passed
    // on.
    g_transactions.back().group->completion = [completion = std::move(completion)](bool) {
        if (completion)
            completion();
    };
}

namespace detail {

// Must be called before the model value changes, as the shown value may otherwise already be the
// new one. Outside a block, or in a disabled one, nothing is recorded and the change shows at
// once.
void layerWillChange(Layer& layer, const std::string& keyPath)
{
    if (g_blocks.empty())
        return;
    AnimationBlock& block = *g_blocks.back();
    if (block.disabled)
        return;
    // Only the first change of a property is recorded, which keeps the start at what was shown
    // before the block.
    for (const auto& change : block.changes)
        if (change.layer.lock().get() == &layer && change.keyPath == keyPath)
            return;
    // A property in flight starts from what is shown. That is what BeginFromCurrentState asks
    // for; without it the platform blends the new animation into the one in flight, which shows
    // the same start, so both take the animation in flight over from where it has got to.
    auto from = layer.presentation().valueForKeyPath(keyPath);
    if (!from)
        return;
    block.changes.push_back({layer.weak_from_this(), keyPath, *from});
}

// Every animation added while a transaction is open counts towards its completion.
void trackAnimationInTransaction(Animation& animation)
{
    if (g_transactions.empty())
        return;
    auto member = CompletionGroup::member(g_transactions.back().group);
    auto previous = std::move(animation.didStop);
    // The animation's own handler runs before the transaction is told, so a view animation inside
    // a transaction reports to its own group first.
    animation.didStop = [member, previous](bool finished) {
        if (previous)
            previous(finished);
        member(finished);
    };
}

} // namespace detail

} // namespace ui
