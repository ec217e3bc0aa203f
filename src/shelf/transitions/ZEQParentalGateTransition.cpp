/*
 * Moves the parental gate in or out in step with the keyboard. The work runs in three stages:
 * animateTransition prepares the views, asks for the keyboard change and reports completion;
 * start, reached by the keyboard notice or by a queued call, sets the opening poses;
 * animateOnNextTurn runs the spring and the fade. As completion is reported before the animation
 * starts, the object holds the screen being left itself and puts right the order of the views on
 * the way back.
 */
#include "ZEQParentalGateTransition.h"

#include "UIImageView.h"
#include "UIKeyboard.h"
#include "UIScreen.h"
#include "UIView+UIQRemoveAllSubviews.h"
#include "UIWeakCall.h"
#include "ZEQInterfaceSounds.h"
#include "ZEQParentalGateViewController.h"
#include "ZEQTransitionSupport.h"

namespace {
constexpr double kSmallScreenHeight = 480;
} // namespace

ZEQParentalGateTransition::ZEQParentalGateTransition(bool animateForward)
    : m_animateForward(animateForward)
{
}

std::shared_ptr<ZEQParentalGateTransition> ZEQParentalGateTransition::initWithForwardDirection(bool animateForward)
{
    return std::make_shared<ZEQParentalGateTransition>(animateForward);
}

// The start pose depends on the height alone, while for the sprung pose a top inset outranks the
// small screen. A height of exactly 480 without an inset gives a panel growing from 0.4 to 0.6,
// moved by -90 in both poses; a height of 568 gives 0.7 to 0.9, moved by -12.
ZEQParentalGateTransition::Poses ZEQParentalGateTransition::posesFor(double screenHeight, bool hasTopSafeAreaInset)
{
    const bool small = screenHeight == kSmallScreenHeight;
    Poses poses;
    poses.contentStart = small ? ui::AffineTransform::makeScale(0.4, 0.4).translated(0, -90)
                               : ui::AffineTransform::makeScale(0.7, 0.7).translated(0, -12);
    if (hasTopSafeAreaInset)
        poses.contentSprung = ui::AffineTransform::makeScale(0.9, 0.9).translated(0, 20);
    else if (small)
        poses.contentSprung = ui::AffineTransform::makeScale(0.6, 0.6).translated(0, -90);
    else
        poses.contentSprung = ui::AffineTransform::makeScale(0.9, 0.9).translated(0, -12);
    poses.bannerSprung = hasTopSafeAreaInset ? ui::AffineTransform::makeTranslation(0, 30) : ui::AffineTransform::identity();
    return poses;
}

void ZEQParentalGateTransition::animateTransition(const std::shared_ptr<ui::ContextTransitioning>& context)
{
    // The gate is the arriving screen on a push and the one being left on a pop.
    auto gate = std::dynamic_pointer_cast<ZEQParentalGateViewController>(m_animateForward ? context->toViewController()
                                                                                          : context->fromViewController());
    if (!gate)
        gate = ZEQParentalGateViewController::shared();
    m_gate = gate;
    m_context = context;
    m_fromViewController = context->fromViewController();
    ui::View& container = context->containerView();
    auto to = context->toViewController();
    gate->view();

    if (m_animateForward) {
        // The pictures are taken before the arriving view is added to the container, so the gate
        // itself is not in them. The blurred one starts at alpha 0, and the fade brings it in.
        const ZEQImage picture = UIView::imageAfterScreenUpdates(m_fromViewController->view(), true, true);
        gate->unblurredBackgroundView().setImage(picture);
        gate->blurredBackgroundView().setImage(ZEQTransitionSupport::blurredBackdrop(m_fromViewController->view(), true));
        gate->blurredBackgroundView().setAlpha(0);
        gate->contentView().setAlpha(0);
        gate->view().setAlpha(1);
    }
    to->view().setFrame(container.bounds());
    container.addSubview(to->viewPointer());

    // This needs the animator to be owned by a shared_ptr, as initWithForwardDirection makes it.
    auto self = shared_from_this();
    // Registered before the focus moves, so that a notice posted during that very call is caught.
    m_keyboardObserver = ZEQNotificationCenter::defaultCenter().addObserver(
        self, &ZEQParentalGateTransition::startAnimation,
        m_animateForward ? ui::KeyboardWillShowNotification : ui::KeyboardWillHideNotification, nullptr);
    if (m_animateForward)
        gate->answerField().becomeFirstResponder();
    else
        gate->answerField().resignFirstResponder();
    // Without a notice (the keyboard already where it goes), the animation starts on the next turn.
    ZEQQueue::main().async(ui::weakCall(self, &ZEQParentalGateTransition::start));

    // Reported while the animation is still to come, so from here on the navigation may rearrange
    // the views.
    context->completeTransition(true);
    // The delayed block holds the animator, which keeps it alive after the navigation lets go of
    // it; when it runs, it also drops the context.
    m_keepAlive = ZEQQueue::main().after(kKeepAliveSeconds, [self] { self->m_context.reset(); });

    // On the way back the gate's view has to lie above the arriving one, or its fade would not be
    // seen.
    if (!m_animateForward && m_fromViewController->isViewLoaded()) {
        ui::View& shown = to->view();
        if (ui::View* superview = shown.superview())
            superview->insertSubviewAbove(m_fromViewController->viewPointer(), &shown);
    }
}

void ZEQParentalGateTransition::startAnimation(const ZEQNotification&)
{
    start();
}

void ZEQParentalGateTransition::start()
{
    // The notice and the queued call both end here; the first one does the work and the second
    // finds the flag set.
    if (m_started)
        return;
    m_started = true;
    if (m_keyboardObserver)
        m_keyboardObserver->remove();
    m_keyboardObserver.reset();
    auto gate = m_gate.lock();
    if (m_animateForward && gate && gate->isViewLoaded()) {
        const Poses poses = posesFor(ui::Screen::main().bounds().height(), windowHasTopSafeAreaInset());
        // Set without animation, because these are the values the spring and the fade start from.
        // The banner waits its own height above its place: one 60 points high starts at -60.
        ui::View::performWithoutAnimation([&] {
            gate->blurredBackgroundView().setAlpha(0);
            gate->contentView().setAlpha(0);
            gate->bannerLabel().setAlpha(0);
            gate->contentView().setTransform(poses.contentStart);
            gate->bannerLabel().setTransform(ui::AffineTransform::makeTranslation(0, -gate->bannerLabel().bounds().height()));
        });
    }
    animateOnNextTurn();
}

void ZEQParentalGateTransition::animateOnNextTurn()
{
    auto self = shared_from_this();
    ZEQQueue::main().async([self] {
        // The gate is held weakly, so it may be gone by this turn; then there is nothing to
        // animate, and only the screen being left has to be released.
        auto gate = self->m_gate.lock();
        if (!gate || !gate->isViewLoaded()) {
            self->m_fromViewController.reset();
            return;
        }
        const bool forward = self->m_animateForward;
        if (forward) {
            const Poses poses = posesFor(ui::Screen::main().bounds().height(), windowHasTopSafeAreaInset());
            ui::View::animateWithSpring(kSpringSeconds, 0, kSpringDamping, kSpringVelocity, ui::AnimationOptionsNone, [&] {
                gate->contentView().setTransform(poses.contentSprung);
                gate->bannerLabel().setTransform(poses.bannerSprung);
            });
            ZEQQueue::main().after(kCardSoundDelaySeconds, [] { ZEQInterfaceSounds::playSoundForKey("DrawNewCard"); });
        }
        // One fade serves both directions: towards 1 the gate appears, towards 0 it vanishes.
        const double alpha = forward ? 1 : 0;
        ui::View::animate(
            kFadeSeconds,
            [&] {
                gate->bannerLabel().setAlpha(alpha);
                gate->blurredBackgroundView().setAlpha(alpha);
                gate->contentView().setAlpha(alpha);
            },
            [self](bool) {
                // Forward, the navigation has already taken the left screen's view away. Backward,
                // the gate's view goes once it has faded, unless the gate is back on the stack.
                auto& left = self->m_fromViewController;
                // A screen that still has a parent is in use again, so its view stays where it is.
                if (left && left->isViewLoaded() && !left->parentViewController())
                    left->view().removeFromSuperview();
                // Let go here so that the animator, which may live on for the rest of its 5
                // seconds, does not keep the screen alive.
                self->m_fromViewController.reset();
            });
    });
}
