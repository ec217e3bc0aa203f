/*
 * Runs gesture recognition for one touch sequence at a time through a single shared arena. A Began
 * touch gathers the enabled recognizers of the touched view and its ancestors; they see the
 * touches and ask for states through setState, and the arena grants, delays or refuses each
 * request. Granting one makes its rivals fail and may cancel the touch in the view, while a
 * failure can release recognizers that waited for it. The routing result tells the caller whether
 * the view should still get the touch. At the end of the sequence the participants go back to
 * Possible.
 */
#include "UIGestureRecognizer.h"

#include "UIControl.h"
#include "UITapGestureRecognizer.h"
#include "UIView.h"
#include "private/UIEventRouting.h"

#include <algorithm>

namespace ui {

int numberOfTouchesForModifiers(unsigned modifiers)
{
    if (!(modifiers & ModifierControl))
        return 1;
    return (modifiers & ModifierShift) ? 3 : 2;
}

namespace {

bool isActive(GestureRecognizerState state)
{
    return state == GestureRecognizerState::Began || state == GestureRecognizerState::Changed;
}

// A recognizer in one of these states gets no more touches until finishSequence puts it back to
// Possible.
bool isFinished(GestureRecognizerState state)
{
    return state == GestureRecognizerState::Ended || state == GestureRecognizerState::Cancelled || state == GestureRecognizerState::Failed;
}

} // namespace

// Decides among the recognizers of the one touch sequence there is at a time (the mouse): who
// sees the touches, who may recognise, who must fail or wait, and whether the touched view keeps
// getting the touches.
class GestureArena {
public:
    static GestureArena& shared()
    {
        static GestureArena arena;
        return arena;
    }

    bool route(const Touch& touch)
    {
        // Comes before m_lastTouch is replaced, so a sequence left open is wound up with its own
        // last touch.
        if (touch.phase == TouchPhase::Began)
            beginSequence(touch);
        m_lastTouch = touch;
        // Loops over a copy, which also keeps the recognizers alive, because actions run from
        // these callbacks may change the participants or remove a recognizer from its view.
        for (const auto& recognizer : std::vector<std::shared_ptr<GestureRecognizer>>(m_participants)) {
            // Tested in the loop and not beforehand, since a recognizer earlier in the list may
            // just have made this one fail.
            if (!recognizer->m_enabled || isFinished(recognizer->m_state))
                continue;
            recognizer->m_touch = touch;
            switch (touch.phase) {
            case TouchPhase::Began:
                recognizer->touchesBegan({touch});
                break;
            case TouchPhase::Moved:
                recognizer->touchesMoved({touch});
                break;
            case TouchPhase::Ended:
                recognizer->touchesEnded({touch});
                break;
            case TouchPhase::Cancelled:
                recognizer->touchesCancelled({touch});
                break;
            }
        }
        // Read after the recognizers have run, so the very touch that makes one of them claim the
        // sequence is already kept from the view.
        bool deliverToView = !m_viewCancelled;
        if (touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Cancelled)
            finishSequence();
        return deliverToView;
    }

    // Handles three kinds of request: recognising from Possible, failing from Possible, and moving
    // an active gesture on. Others are ignored, such as Changed while still Possible, Failed while
    // active, or anything after the gesture has finished.
    void requestState(GestureRecognizer& recognizer, GestureRecognizerState state)
    {
        auto current = recognizer.m_state;
        const bool recognising = current == GestureRecognizerState::Possible
                                 && (state == GestureRecognizerState::Began || state == GestureRecognizerState::Ended);
        if (recognising) {
            // A request made outside a touch sequence, for example from a late callback, must not
            // start a gesture.
            if (!isParticipant(recognizer))
                return;
            // Refusal is settled before waiting, so a recognizer that cannot win fails at once and
            // does not hold up those that wait for it.
            if (!mayBegin(recognizer) || requiredRecognizerSucceeded(recognizer)) {
                fail(recognizer);
                return;
            }
            // The state stays Possible while the request is parked. If A requires B to fail and B
            // is undecided, A's Ended is stored in m_pendingState, and fail(B) grants it later.
            if (waitsForFailure(recognizer)) {
                recognizer.m_pendingRecognition = true;
                recognizer.m_pendingState = state;
                return;
            }
            recognize(recognizer, state);
            return;
        }
        if (state == GestureRecognizerState::Failed
            || (state == GestureRecognizerState::Cancelled && current == GestureRecognizerState::Possible)) {
            if (current == GestureRecognizerState::Possible)
                fail(recognizer);
            return;
        }
        if (!isActive(current))
            return;
        if (state == GestureRecognizerState::Changed || state == GestureRecognizerState::Ended
            || state == GestureRecognizerState::Cancelled) {
            // Stored before the actions run, because they read the new state from the recognizer.
            recognizer.m_state = state;
            recognizer.callActions();
        }
    }

    void recognizerDisabled(GestureRecognizer& recognizer)
    {
        // An active gesture tells its actions that it was cancelled. One still Possible fails
        // without calling them, which may let its waiters go ahead.
        if (isActive(recognizer.m_state)) {
            recognizer.m_state = GestureRecognizerState::Cancelled;
            recognizer.callActions();
        } else if (recognizer.m_state == GestureRecognizerState::Possible && isParticipant(recognizer)) {
            fail(recognizer);
        }
    }

private:
    void beginSequence(const Touch& touch)
    {
        // Participants are still here if the previous sequence never got its Ended or Cancelled;
        // they must be reset before new ones join.
        if (!m_participants.empty())
            finishSequence();
        m_viewCancelled = false;
        m_touchView.reset();
        if (!touch.view)
            return;
        m_touchView = touch.view->weak_from_this();
        // Goes from the touched view outwards, so recognizers of inner views see each touch before
        // those of their ancestors.
        for (View* view = touch.view; view; view = view->superview()) {
            for (const auto& recognizer : view->gestureRecognizers()) {
                if (!recognizer->m_enabled)
                    continue;
                if (auto delegate = recognizer->delegate(); delegate && !delegate->gestureRecognizerShouldReceiveTouch(*recognizer, touch))
                    continue;
                m_participants.push_back(recognizer);
            }
        }
        // The finger count is fixed by the modifiers held at the press; letting go of Control
        // during a drag does not change it.
        for (const auto& recognizer : m_participants) {
            recognizer->m_touchActive = true;
            recognizer->m_fingerCount = numberOfTouchesForModifiers(touch.modifiers);
            recognizer->m_startLocation = touch.locationInWindow;
        }
    }

    void finishSequence()
    {
        // The member list stays filled during the loops below, because fail() looks there for
        // waiting recognizers; the copy keeps the iteration steady.
        auto participants = m_participants;
        // Whatever has not recognised by the end of the touches has failed; this also settles
        // the recognizers that waited for them, which therefore come last.
        for (bool pending : {false, true})
            for (const auto& recognizer : participants)
                if (recognizer->m_state == GestureRecognizerState::Possible && recognizer->m_pendingRecognition == pending)
                    fail(*recognizer);
        // A gesture still active after the last touch did not end by itself, so its actions are
        // told that it was cancelled.
        for (const auto& recognizer : participants) {
            if (isActive(recognizer->m_state)) {
                recognizer->m_state = GestureRecognizerState::Cancelled;
                recognizer->callActions();
            }
        }
        // Emptied before reset() is called, so a request to recognise made from there finds no
        // participant and is dropped.
        m_participants.clear();
        m_touchView.reset();
        for (const auto& recognizer : participants) {
            recognizer->m_touchActive = false;
            recognizer->m_pendingRecognition = false;
            recognizer->m_state = GestureRecognizerState::Possible;
            recognizer->reset();
        }
    }

    bool isParticipant(const GestureRecognizer& recognizer) const
    {
        return std::any_of(m_participants.begin(), m_participants.end(), [&](const auto& r) { return r.get() == &recognizer; });
    }

    static bool simultaneous(GestureRecognizer& a, GestureRecognizer& b)
    {
        auto da = a.delegate();
        if (da && da->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(a, b))
            return true;
        auto db = b.delegate();
        return db && db->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(b, a);
    }

    // A control under the touch takes it from the tap recognizers of the views around it.
    bool controlWinsOver(const GestureRecognizer& recognizer) const
    {
        // Only tap recognizers and types derived from them give way to controls.
        if (!dynamic_cast<const TapGestureRecognizer*>(&recognizer))
            return false;
        auto touchView = m_touchView.lock();
        // The walk stops below the recognizer's own view, so a tap recognizer attached to the
        // control itself still works. A disabled control does not count.
        for (View* view = touchView.get(); view && view != recognizer.view(); view = view->superview())
            if (auto control = dynamic_cast<Control*>(view); control && control->isEnabled())
                return true;
        return false;
    }

    bool mayBegin(GestureRecognizer& recognizer)
    {
        // The delegate is asked only when the recognizer itself and the controls under the touch
        // raise no objection.
        if (!recognizer.m_enabled || !recognizer.canBeginRecognizing() || controlWinsOver(recognizer))
            return false;
        if (auto delegate = recognizer.delegate(); delegate && !delegate->gestureRecognizerShouldBegin(recognizer))
            return false;
        for (const auto& other : std::vector<std::shared_ptr<GestureRecognizer>>(m_participants)) {
            if (other.get() == &recognizer)
                continue;
            // A rival that has Ended blocks just as an active one does, until the sequence is
            // finished.
            const bool recognised = isActive(other->m_state) || other->m_state == GestureRecognizerState::Ended;
            if (recognised && !simultaneous(recognizer, *other))
                return false;
        }
        return true;
    }

    // Keeps only requirements that take part in this touch. One that was destroyed, disabled at
    // the press or attached elsewhere will not report a failure here, so waiting for it would be
    // pointless.
    std::vector<std::shared_ptr<GestureRecognizer>> requiredParticipants(const GestureRecognizer& recognizer) const
    {
        std::vector<std::shared_ptr<GestureRecognizer>> result;
        for (const auto& weak : recognizer.m_requiredToFail)
            if (auto required = weak.lock(); required && isParticipant(*required))
                result.push_back(required);
        return result;
    }

    bool requiredRecognizerSucceeded(const GestureRecognizer& recognizer) const
    {
        for (const auto& required : requiredParticipants(recognizer))
            if (isActive(required->m_state) || required->m_state == GestureRecognizerState::Ended)
                return true;
        return false;
    }

    bool waitsForFailure(const GestureRecognizer& recognizer) const
    {
        // A single undecided requirement is enough to wait; those that have already failed or were
        // cancelled no longer count.
        for (const auto& required : requiredParticipants(recognizer))
            if (required->m_state == GestureRecognizerState::Possible)
                return true;
        return false;
    }

    void recognize(GestureRecognizer& recognizer, GestureRecognizerState state)
    {
        // An action may drop the last other reference to the recognizer, so it is held until the
        // end of the call.
        auto keep = recognizer.shared_from_this();
        recognizer.m_pendingRecognition = false;
        // Set before the rivals fail. Failing one can release its waiters, and mayBegin must
        // already see this gesture as recognised to refuse them.
        recognizer.m_state = state;
        for (const auto& other : std::vector<std::shared_ptr<GestureRecognizer>>(m_participants)) {
            if (other.get() == &recognizer || other->m_state != GestureRecognizerState::Possible)
                continue;
            // A recognizer that requires this one to fail loses even when the delegates allow both
            // at once.
            if (other->requiresToFail(recognizer) || !simultaneous(recognizer, *other))
                fail(*other);
        }
        // The view gets its cancellation once per sequence, at the position of the latest touch.
        // The flag is set first, so a nested recognition does not send another.
        if (recognizer.m_cancelsTouchesInView && !m_viewCancelled) {
            m_viewCancelled = true;
            if (auto view = m_touchView.lock()) {
                Touch cancelled = m_lastTouch;
                cancelled.phase = TouchPhase::Cancelled;
                view->touchesCancelled({cancelled});
            }
        }
        // Actions come last, when the rivals have failed and the view has let go of the touch.
        recognizer.callActions();
    }

    void fail(GestureRecognizer& recognizer)
    {
        // Only Possible can fail. As the state changes before the waiters are visited, this also
        // stops the recursion when recognizers require each other in a ring.
        if (recognizer.m_state != GestureRecognizerState::Possible)
            return;
        recognizer.m_state = GestureRecognizerState::Failed;
        recognizer.m_pendingRecognition = false;
        // Recognizers that waited for this one may go ahead now.
        for (const auto& waiter : std::vector<std::shared_ptr<GestureRecognizer>>(m_participants)) {
            // A waiter with another undecided requirement goes on waiting: if A requires B and C,
            // B's failure changes nothing for A until C has failed too.
            if (!waiter->m_pendingRecognition || !waiter->requiresToFail(recognizer) || waitsForFailure(*waiter))
                continue;
            // Checked again, because another recognizer may have recognised since the request was
            // parked.
            if (mayBegin(*waiter) && !requiredRecognizerSucceeded(*waiter))
                recognize(*waiter, waiter->m_pendingState);
            else
                fail(*waiter);
        }
    }

    // Filled at Began and empty between sequences; holding the recognizers here keeps them alive
    // if their view goes away midway.
    std::vector<std::shared_ptr<GestureRecognizer>> m_participants;
    // Weak, so a view destroyed during the touch is simply no longer told about it.
    std::weak_ptr<View> m_touchView;
    Touch m_lastTouch;
    // Once true, it stays so for the rest of the sequence and route() returns false.
    bool m_viewCancelled = false;
};

GestureRecognizer::GestureRecognizer(Action action)
{
    if (action)
        m_actions.push_back(std::move(action));
}

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::addTarget(Action action)
{
    if (action)
        m_actions.push_back(std::move(action));
}

void GestureRecognizer::removeAllTargets()
{
    m_actions.clear();
}

void GestureRecognizer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    // Changed before the arena is told, so actions run by the cancellation already see the
    // recognizer as disabled.
    m_enabled = enabled;
    if (!enabled)
        GestureArena::shared().recognizerDisabled(*this);
}

void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other)
{
    // Requiring itself would make a recognizer wait for its own failure, so that is ignored, as
    // are null and repeated entries.
    if (other && other.get() != this && !requiresToFail(*other))
        m_requiredToFail.push_back(other);
}

bool GestureRecognizer::requiresToFail(const GestureRecognizer& other) const
{
    // An expired entry locks to null and so matches no recognizer.
    return std::any_of(m_requiredToFail.begin(), m_requiredToFail.end(), [&](const auto& weak) { return weak.lock().get() == &other; });
}

Point GestureRecognizer::locationInView(const View* view) const
{
    return m_touch.locationInView(view);
}

void GestureRecognizer::setState(GestureRecognizerState state)
{
    GestureArena::shared().requestState(*this, state);
}

void GestureRecognizer::callActions()
{
    // Needs an owning std::shared_ptr: without one, shared_from_this() throws.
    auto keep = shared_from_this();
    // Copied because an action may add or remove targets; such changes take effect from the next
    // call.
    auto actions = m_actions;
    for (const auto& action : actions)
        action(*this);
}

// The recognizers of a view live in a list that the view holds; these belong to the view.

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer)
{
    if (!recognizer || recognizer->m_view == this)
        return;
    // A recognizer belongs to one view at a time, and leaving the old view ends any gesture it has
    // under way.
    if (recognizer->m_view)
        recognizer->m_view->removeGestureRecognizer(recognizer.get());
    recognizer->m_view = this;
    m_gestureRecognizers.recognizers.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer)
{
    auto& list = m_gestureRecognizers.recognizers;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& r) { return r.get() == recognizer; });
    if (it == list.end())
        return;
    auto removed = *it;
    list.erase(it);
    // Switched off while m_view is still set, so actions told of the cancellation can still ask
    // for the view. The flag is then restored directly, which leaves the recognizer ready for
    // another view.
    removed->setEnabled(false);
    removed->m_view = nullptr;
    removed->m_enabled = true;
}

detail::GestureRecognizerList::~GestureRecognizerList()
{
    // Others may hold a recognizer longer than the view lives, so its unowned pointer back must be
    // cleared.
    for (const auto& recognizer : recognizers)
        recognizer->m_view = nullptr;
}

bool detail::routeTouchToGestureRecognizers(const Touch& touch)
{
    return GestureArena::shared().route(touch);
}

} // namespace ui
