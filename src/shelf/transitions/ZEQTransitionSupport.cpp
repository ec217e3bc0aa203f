/*
 * Holds the geometry, the image work and the end-of-transition bookkeeping shared by the screen
 * animations. The flip angles, control offsets and size ratios are pure calculations, while the
 * view helpers render, place or empty image views. Blurring and releasing images can be moved to
 * the global queue, with results handed back on the main one. A Run is started first, collects
 * clean-up steps, and is completed from the last animation's completion block; plainFade shows the
 * whole pattern.
 */
#include "ZEQTransitionSupport.h"

#include "UIAnimation.h"
#include "UIImageView.h"
#include "UITransaction.h"
#include "UIView+UIQRemoveAllSubviews.h"
#include "UIViewController.h"
#include "ZEQImageBlur.h"
#include "ZEQQueue.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace ZEQTransitionSupport {

namespace {
constexpr double kPerspectiveDistance = 500;
constexpr double kOpenControlOffset = 35;
constexpr double kCloseControlOffset = 15;
constexpr double kBackdropBlurRadius = 3;
constexpr double kBackdropTintAlpha = 0.3;
constexpr double kPlainFadeSeconds = 0.3;
} // namespace

// The angle is turned into radians: 90 degrees becomes pi / 2, where a flat view stands edge-on.
ui::Transform3D quarterTurnFlip(double degrees)
{
    return ui::Transform3D::makePerspective(kPerspectiveDistance).rotated(degrees * std::numbers::pi / 180, 0, 1, 0);
}

// Comparing with 0 treats a negative odd row as odd too, since -3 % 2 is -1 in C++.
double openFlipAngle(long row)
{
    return row % 2 == 0 ? 90 : -90;
}

double closeFlipAngle(long row)
{
    return -openFlipAngle(row);
}

// With the end at (100, 200) and an offset of 35, both control points are (135, 200). The curve
// swings past the end's x and comes back to it, arriving horizontally.
ui::BezierPath flightPath(ui::Point start, ui::Point end, double controlOffset)
{
    ui::BezierPath path;
    path.moveTo(start);
    const ui::Point control{end.x + controlOffset, end.y};
    path.curveTo(end, control, control);
    return path;
}

// A start exactly on the middle counts as right and gives +35.
double openControlOffset(ui::Point start, double middleX)
{
    return start.x < middleX ? -kOpenControlOffset : kOpenControlOffset;
}

double closeControlOffset(ui::Point end, double middleX)
{
    return end.x < middleX ? kCloseControlOffset : -kCloseControlOffset;
}

// Setting the position would start the layer's implicit animation, so actions are disabled for
// this transaction. The model value must be the path's end: once the keyframe animation is
// removed, the layer shows its model position, and with the old one it would jump back.
void flyAlongPath(ui::Layer& layer, const ui::BezierPath& path, ui::Point end, double seconds, const std::string& key)
{
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    ui::KeyframeAnimation flight("position");
    flight.path = path;
    flight.duration = seconds;
    flight.timingFunction = ui::MediaTimingFunction::easeInEaseOut();
    layer.setPosition(end);
    layer.addAnimation(flight, key);
    ui::Transaction::commit();
}

namespace {

ZEQImage blurForBackdrop(const ZEQImage& image)
{
    return ZEQImageBlur::applyBlur(image, kBackdropBlurRadius, ZEQColor::fromWhite(0, kBackdropTintAlpha), 1.0);
}

} // namespace

ZEQImage blurredBackdrop(ui::View& view, bool afterScreenUpdates)
{
    return blurForBackdrop(UIView::imageAfterScreenUpdates(view, afterScreenUpdates, true));
}

// Only the blur leaves the calling thread. The view is rendered before the function returns and is
// not captured, so it may change or go away meanwhile.
void blurBackdropInBackground(ui::View& view, std::function<void(ZEQImage)> done)
{
    const ZEQImage image = UIView::imageAfterScreenUpdates(view, false, true);
    ZEQQueue::global().async([image, done = std::move(done)]() mutable {
        ZEQImage blurred = blurForBackdrop(image);
        ZEQQueue::main().async([blurred = std::move(blurred), done = std::move(done)] { done(blurred); });
    });
}

std::shared_ptr<ui::ImageView> backdropView(const ZEQImage& image, const ui::Rect& frame, double alpha)
{
    auto backdrop = std::make_shared<ui::ImageView>(frame);
    backdrop->setImage(image);
    backdrop->setAlpha(alpha);
    return backdrop;
}

// Null pointers and views without an image are skipped, and nothing is queued if no image was
// found. The vector is shared so that the queued block can drop the image references there.
void releaseImagesInBackground(std::initializer_list<ui::ImageView*> views)
{
    auto images = std::make_shared<std::vector<ZEQImage>>();
    for (ui::ImageView* view : views) {
        if (view && !view->image().isNull()) {
            images->push_back(view->image());
            view->setImage(ZEQImage());
        }
    }
    if (!images->empty())
        ZEQQueue::global().async([images] { images->clear(); });
}

// A view's centre is given in its superview's coordinates; without a superview there is nothing to
// convert from, and it is returned as it is.
ui::Point centerIn(const ui::View& view, const ui::View& container)
{
    return view.superview() ? view.superview()->convertPoint(view.center(), &container) : view.center();
}

std::optional<double> sizeRatio(double numerator, double denominator)
{
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // sizes. 120 over 80 gives 1.5.
    if (!(numerator > 0) || !(denominator > 0))
        return std::nullopt;
    const double ratio = numerator / denominator;
    return std::isfinite(ratio) ? std::optional<double>(ratio) : std::nullopt;
}

ZEQImage imageTurnedLeft(const ZEQImage& image)
{
    if (image.isNull())
        return image;
    const int width = image.pixelWidth();
    const int height = image.pixelHeight();
    // The sides swap: an image 3 wide and 2 high becomes 2 wide and 3 high. Its pixel (2, 0) moves
    // to (0, 0), and (0, 0) moves to (0, 2).
    ZEQImage turned = ZEQImage::make(height, width, 1.0);
    // The top row becomes the left column, read from the bottom up.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            turned.setPixel(y, width - 1 - x, image.pixel(x, y));
    return turned;
}

// The container is read from m_context, not from the parameter, which has already been moved from;
// this relies on m_context being declared before m_container.
Run::Run(std::shared_ptr<ui::ContextTransitioning> context)
    : m_context(std::move(context))
    , m_container(m_context->containerView().shared_from_this())
{
    m_context->containerView().setUserInteractionEnabled(false);
}

std::shared_ptr<Run> Run::start(std::shared_ptr<ui::ContextTransitioning> context)
{
    return std::make_shared<Run>(std::move(context));
}

bool Run::complete()
{
    if (m_completed)
        return false;
    // Set before the clean-ups run, so that a clean-up calling complete again gets false and one
    // calling onFinish adds nothing.
    m_completed = true;
    auto cleanUps = std::move(m_cleanUps);
    m_cleanUps.clear();
    for (auto& cleanUp : cleanUps)
        cleanUp();
    // Touches are given back before the report, so the container already takes them when the
    // navigation reacts.
    if (auto container = m_container.lock())
        container->setUserInteractionEnabled(true);
    m_context->completeTransition(true);
    return true;
}

void plainFade(const std::shared_ptr<ui::ContextTransitioning>& context)
{
    auto run = Run::start(context);
    ui::View& container = context->containerView();
    auto from = context->fromViewController();
    auto to = context->toViewController();
    std::shared_ptr<ui::View> toView = to->viewPointer();
    toView->setFrame(container.bounds());
    toView->setAlpha(0);
    // The arriving view can be placed relative to the old one only if that lies directly in the
    // container; otherwise it goes on top of everything there.
    if (from->isViewLoaded() && from->view().superview() == &container)
        container.insertSubviewAbove(toView, &from->view());
    else
        container.addSubview(toView);
    run->onFinish([toView] { toView->setAlpha(1); });
    ui::View::animate(
        kPlainFadeSeconds, [toView] { toView->setAlpha(1); }, [run](bool) { run->complete(); });
}

} // namespace ZEQTransitionSupport
