#include "ZEQDeckCollectionOverlayView.h"

#include "NSThread+Helpers.h"
#include "UITransaction.h"
#include "UIWeakCall.h"
#include "ZEQAppEnvironment.h"
#include "ZEQImageNamed.h"
#include "ZEQInterfaceSounds.h"

#include <algorithm>
#include <cmath>

namespace {

// The cards' sizes, resting centres and open pose by device (overlay coordinates).
constexpr double kTabletWidth = 600;

struct Geometry {
    ui::Size cardSize;
    double restingInset; // of each card's centre from its side
    double restingY;
    double openShift; // added to the left card's x, taken from the right card's
    double openLeftY;
};

// The tablet's cards belong to a tablet-wide shelf. Where the window scales the 320-point canvas
// up to the tablet's width instead, the phone's cards are the ones that fit.
Geometry geometry(double overlayWidth)
{
    // On a tablet-wide shelf the open cards stand as far into the 110 points of the pull as on
    // the phone (their top 19.5 points below it); higher up they would stay out of sight.
    if (ZEQAppEnvironment::shared().deviceProfile().isTablet() && overlayWidth >= kTabletWidth)
        return {{310, 184}, 270, 60, 112, 182};
    return {{206, 121}, 100, 90, -45, 150};
}

struct Pose {
    ui::Point position;
    double rotation;
    double scale;
};

constexpr double kClosedLeftRotation = -1.495;
constexpr double kClosedRightRotation = 1.485;
constexpr double kOpenLeftRotation = 0.07;
constexpr double kOpenRightRotation = -0.1;
constexpr double kClosedScale = 0.8;
// The cards start to follow a pull from above and stop at 15 points.
constexpr double kFollowDistance = 15;

// Brings a layer to a pose: its own values, and with `animated` the animations from what is on
// screen now.
void applyPose(ui::Layer& layer, const Pose& target, bool animated, double overshoot)
{
    if (animated) {
        const ui::LayerState shown = layer.presentation();
        const double rotation = std::get<double>(shown.valueForKeyPath("transform.rotation.z").value_or(0.0));
        const double scale = std::get<double>(shown.valueForKeyPath("transform.scale").value_or(1.0));

        ui::KeyframeAnimation turn("transform.rotation.z");
        turn.values = {rotation, target.rotation + overshoot, target.rotation - overshoot / 2, target.rotation};
        turn.tensionValues = {0.85, 0.85, 0.85};
        turn.continuityValues = {0.035, 0.035, 0.035};
        turn.biasValues = {0.1, 0.1, 0.1};
        turn.calculationMode = ui::CalculationMode::Cubic;
        turn.duration = 1.0;

        ui::KeyframeAnimation move("position");
        move.values = {shown.position, target.position};
        move.calculationMode = ui::CalculationMode::Cubic;
        move.duration = 0.25;

        // A uniform scale: both axes together.
        ui::BasicAnimation grow("transform.scale");
        grow.fromValue = scale;
        grow.toValue = target.scale;
        grow.timingFunction = ui::MediaTimingFunction::easeInEaseOut();
        grow.duration = 0.5;

        layer.addAnimation(turn, "ZEShortcutRotationAnimation");
        layer.addAnimation(move, "ZEShortcutPositionAnimation");
        layer.addAnimation(grow, "ZEShortcutScaleAnimation");
    }
    layer.setValueForKeyPath("transform.rotation.z", target.rotation);
    layer.setValueForKeyPath("transform.scale", target.scale);
    layer.setPosition(target.position);
}

} // namespace

ZEQDeckCollectionOverlayView::ZEQDeckCollectionOverlayView(PrivateKey, const ui::Rect& frame)
    : ui::View(frame)
{
}

std::shared_ptr<ZEQDeckCollectionOverlayView> ZEQDeckCollectionOverlayView::make(const ui::Rect& frame)
{
    auto overlay = std::make_shared<ZEQDeckCollectionOverlayView>(PrivateKey{}, frame);
    overlay->setUp();
    return overlay;
}

void ZEQDeckCollectionOverlayView::setUp()
{
    setBackgroundColor(ZEQColor::clear());
    // The dimming is drawn by a view of its own below the cards; its layer is the background layer.
    m_backgroundView = std::make_shared<ui::View>(bounds());
    m_backgroundView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    m_backgroundView->setUserInteractionEnabled(false);
    m_backgroundLayer = m_backgroundView->layerPointer();
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    m_backgroundLayer->setBackgroundColor(ZEQColor::black());
    ui::Transaction::commit();
    addSubview(m_backgroundView);

    const Geometry g = geometry(bounds().width());
    m_leftStartCenter = {g.restingInset, g.restingY};
    m_rightStartCenter = {bounds().width() - g.restingInset, g.restingY};

    m_leftShortcutButton = std::make_shared<ui::Button>(ui::Rect{{0, 0}, g.cardSize});
    m_leftShortcutButton->setCenter(m_leftStartCenter);
    m_leftShortcutButton->setBackgroundImage(ZEQImageNamed("IntroMovieCard"));
    m_leftShortcutButton->addTarget(
        ui::weakCall(this, [](ZEQDeckCollectionOverlayView& overlay,
                              ui::Control& sender) { overlay.showIntroMovieAction(static_cast<ui::Button&>(sender)); }),
        ui::ControlEventTouchUpInside);
    m_rightShortcutButton = std::make_shared<ui::Button>(ui::Rect{{0, 0}, g.cardSize});
    m_rightShortcutButton->setCenter(m_rightStartCenter);
    addSubview(m_leftShortcutButton);
    addSubview(m_rightShortcutButton);

    m_state = ZEQDeckCollectionOverlayStateClosed;
    m_shortcutPullThresholdReached = true;
    setShortcutPullThresholdReached(false, false, true);
    m_laidOutWidth = bounds().width();
}

void ZEQDeckCollectionOverlayView::layoutSubviews()
{
    // The right card's place follows the overlay's width, and so does the set of cards.
    const double width = bounds().width();
    if (width == m_laidOutWidth)
        return;
    m_laidOutWidth = width;
    const Geometry g = geometry(width);
    m_leftStartCenter = {g.restingInset, g.restingY};
    m_rightStartCenter = {width - g.restingInset, g.restingY};
    for (const auto& card : {m_leftShortcutButton, m_rightShortcutButton})
        card->setBounds({{0, 0}, g.cardSize});
    // The cards take their pose again at the new places (silently: no finger is on them now).
    if (!(scrollView() && scrollView()->isTracking()))
        setShortcutPullThresholdReached(m_shortcutPullThresholdReached, false, true);
}

// --- The pull ---

ui::ScrollView* ZEQDeckCollectionOverlayView::scrollView() const
{
    return dynamic_cast<ui::ScrollView*>(superview());
}

double ZEQDeckCollectionOverlayView::contentOffsetY() const
{
    auto* scroll = scrollView();
    return scroll ? scroll->contentOffset().y : 0;
}

double ZEQDeckCollectionOverlayView::contentInsetTop() const
{
    auto* scroll = scrollView();
    return scroll ? scroll->contentInset().top : 0;
}

void ZEQDeckCollectionOverlayView::containingScrollViewDidScroll(ui::ScrollView& scrollView)
{
    const double y = scrollView.contentOffset().y;
    // While the overlay holds the shelf open, scrolling the shelf back up gives the pull back.
    if (scrollView.contentInset().top != 0)
        scrollView.setContentInset({std::min(std::max(-y, 0.0), kOpenPull), 0, 0, 0});
    updateOverlayOpacity();
    updateButtonTransform();
}

void ZEQDeckCollectionOverlayView::updateOverlayOpacity()
{
    if (!scrollView())
        return;
    const double y = contentOffsetY();
    // No dimming up to a pull of 30 points, then darker to 0.6 at 110 points and beyond; kept
    // within the range an opacity can take.
    const double opacity = 0.6 - (std::max(y, -kOpenPull) + kOpenPull) * 0.0075;
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    m_backgroundLayer->setOpacity(std::clamp(opacity, 0.0, 1.0));
    ui::Transaction::commit();
}

void ZEQDeckCollectionOverlayView::updateButtonTransform()
{
    const double y = contentOffsetY();
    if (y > 0)
        return;
    const float pull = std::fabs(static_cast<float>(y));
    const double a = std::min(pull / static_cast<float>(kOpenPull), 1.0f);
    for (const auto& card : {m_leftShortcutButton, m_rightShortcutButton})
        card->layer().setValueForKeyPath("transform.translation.y", -kFollowDistance * a);
    // More than 77 points of pull.
    setShortcutPullThresholdReached(1 - a < 0.3, true, false);
}

void ZEQDeckCollectionOverlayView::setShortcutPullThresholdReached(bool reached, bool animated, bool force)
{
    if (reached == m_shortcutPullThresholdReached && !force)
        return;
    m_shortcutPullThresholdReached = reached;
    if (auto* scroll = scrollView(); scroll && scroll->isTracking())
        ZEQInterfaceSounds::playSoundForKey(reached ? "ShortcutsDown" : "ShortcutsUp");

    const Geometry g = geometry(bounds().width());
    const Pose left = reached ? Pose{{m_leftStartCenter.x + g.openShift, g.openLeftY}, kOpenLeftRotation, 1}
                              : Pose{m_leftStartCenter, kClosedLeftRotation, kClosedScale};
    const Pose right = reached ? Pose{{m_rightStartCenter.x - g.openShift, g.openLeftY - 3}, kOpenRightRotation, 1}
                               : Pose{m_rightStartCenter, kClosedRightRotation, kClosedScale};
    // The cards overshoot their target a little, each the other way, and the other way again
    // when closing.
    const double overshoot = reached ? 0.001 : -0.001;
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    applyPose(m_leftShortcutButton->layer(), left, animated, overshoot);
    applyPose(m_rightShortcutButton->layer(), right, animated, -overshoot);
    ui::Transaction::commit();
}

void ZEQDeckCollectionOverlayView::containingScrollViewDidEndDragging(ui::ScrollView& scrollView)
{
    const double y = scrollView.contentOffset().y;
    if (scrollView.contentInset().top == 0 && (y <= -kOpenPull || m_shortcutPullThresholdReached)) {
        m_state = ZEQDeckCollectionOverlayStateAnimating;
        scrollView.setBounces(false);
        scrollView.setContentInset({kOpenPull, 0, 0, 0});
        // A moment of its own (the cards are still swinging), then open.
        NSThread::runInMainAfterDelay(0.1, ui::weakCall(this, [](ZEQDeckCollectionOverlayView& overlay) {
                                          if (overlay.m_state != ZEQDeckCollectionOverlayStateAnimating)
                                              return;
                                          overlay.m_state = ZEQDeckCollectionOverlayStateOpen;
                                          // A release short of the full pull settles at it, so that the cards show whole.
                                          if (auto* scroll = overlay.scrollView();
                                              scroll && !scroll->isTracking() && scroll->contentOffset().y > -kOpenPull)
                                              scroll->setContentOffset({scroll->contentOffset().x, -kOpenPull}, true);
                                      }));
    }
    updateOverlayOpacity();
}

void ZEQDeckCollectionOverlayView::collapse()
{
    if (auto* scroll = scrollView()) {
        scroll->setContentInset({});
        scroll->setBounces(true);
        if (scroll->contentOffset().y < 0)
            scroll->setContentOffset({scroll->contentOffset().x, 0}, false);
    }
    m_state = ZEQDeckCollectionOverlayStateClosed;
}

void ZEQDeckCollectionOverlayView::close()
{
    m_state = ZEQDeckCollectionOverlayStateAnimating;
    ZEQInterfaceSounds::playSoundForKey("ShortcutsUp");
    ui::ScrollView* scroll = scrollView();
    if (!scroll) {
        m_state = ZEQDeckCollectionOverlayStateClosed;
        return;
    }
    // The inset goes back to zero, and the shelf with it to its top.
    ui::View::animate(
        0.2,
        [scroll] {
            scroll->setContentInset({});
            if (scroll->contentOffset().y < 0)
                scroll->setContentOffset({scroll->contentOffset().x, 0});
        },
        ui::weakCall(this, [](ZEQDeckCollectionOverlayView& overlay, bool) {
            if (auto* scrollView = overlay.scrollView())
                scrollView->setBounces(true);
            overlay.m_state = ZEQDeckCollectionOverlayStateClosed;
        }));
}

// --- Touches ---

bool ZEQDeckCollectionOverlayView::isOnCard(ui::Point point) const
{
    return m_leftShortcutButton->frame().contains(point) || m_rightShortcutButton->frame().contains(point);
}

bool ZEQDeckCollectionOverlayView::pointInside(ui::Point point) const
{
    if (isOnCard(point))
        return true;
    return m_state != ZEQDeckCollectionOverlayStateClosed;
}

void ZEQDeckCollectionOverlayView::touchesBegan(const std::vector<ui::Touch>& touches)
{
    if (touches.empty() || m_state != ZEQDeckCollectionOverlayStateOpen)
        return;
    if (!isOnCard(touches.front().locationInView(this)))
        close();
}

// --- The cards' actions ---

void ZEQDeckCollectionOverlayView::showIntroMovieAction(ui::Button& button)
{
    if (auto shelf = delegate())
        shelf->deckCollectionOverlayViewTappedIntroMoviewButton(*this, button);
}

void ZEQDeckCollectionOverlayView::openFacebookAction(ui::Button& button)
{
    if (auto shelf = delegate())
        shelf->deckCollectionOverlayViewTappedFacebookButton(*this, button);
}
