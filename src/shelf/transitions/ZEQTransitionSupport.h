#pragma once

#include "UIBezierPath.h"
#include "UIGeometry.h"
#include "UIImageView.h"
#include "UIView.h"
#include "UIViewControllerTransitioning.h"
#include "ZEQImage.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the screen transitions share: the quarter-turn flip, the flight path of a cover, the
// blurred backdrop of a screen, the sounds, and the one report of a transition's end.
namespace ZEQTransitionSupport {

// The identity seen from 500 points away (m34 = -1/500), turned about the vertical axis.
ui::Transform3D quarterTurnFlip(double degrees);

// The turn of a deck's cover by its row on the shelf: opening, a deck of the left column (even
// row) turns by +90 degrees and one of the right column by -90; closing, the other way round.
double openFlipAngle(long row);
double closeFlipAngle(long row);

// One cubic curve from `start` to `end` whose two control points both lie at
// (end.x + controlOffset, end.y).
ui::BezierPath flightPath(ui::Point start, ui::Point end, double controlOffset);
// Opening, the path bows to the side of the cover's start: -35 left of the middle, else +35.
double openControlOffset(ui::Point start, double middleX);
// Closing, it bows away from the side of the cell: +15 when the cell lies left of the middle,
// else -15.
double closeControlOffset(ui::Point end, double middleX);
// Adds a keyframe animation of "position" along the path to the layer (ease in and out) under
// the key, and sets the model position to the path's end.
void flyAlongPath(ui::Layer& layer, const ui::BezierPath& path, ui::Point end, double seconds, const std::string& key);

// The view rendered into an opaque image and blurred: radius 3, a black tint of alpha 0.3.
ZEQImage blurredBackdrop(ui::View& view, bool afterScreenUpdates);
// The same, rendered now and blurred on the background queue; `done` gets it on the main queue.
void blurBackdropInBackground(ui::View& view, std::function<void(ZEQImage)> done);
// A full-size image view of the container showing the image.
std::shared_ptr<ui::ImageView> backdropView(const ZEQImage& image, const ui::Rect& frame, double alpha);

// Takes the images out of the views (which show nothing afterwards) and lets go of them on the
// background queue: giving megabytes of pixels back to the system takes milliseconds that the
// frame ending a transition has not got.
void releaseImagesInBackground(std::initializer_list<ui::ImageView*> views);

// The view's centre in the container's coordinates.
ui::Point centerIn(const ui::View& view, const ui::View& container);

// numerator / denominator when both sizes are above zero (and the result is finite); none
// otherwise, so that a transform made from it is left as it is.
std::optional<double> sizeRatio(double numerator, double denominator);

// The image turned a quarter to the left (as drawn with the orientation "left"), at scale 1.
ZEQImage imageTurnedLeft(const ZEQImage& image);

// One run of a transition. It reports the end to the context exactly once, and keeps the
// container from taking touches until then. Clean-up steps registered with `onFinish` run once,
// before the report, whichever way the run ends.
class Run {
public:
    explicit Run(std::shared_ptr<ui::ContextTransitioning> context);
    static std::shared_ptr<Run> start(std::shared_ptr<ui::ContextTransitioning> context);

    ui::ContextTransitioning& context() const { return *m_context; }
    bool isCompleted() const { return m_completed; }
    // Ignored once the run has completed.
    void onFinish(std::function<void()> cleanUp)
    {
        if (!m_completed)
            m_cleanUps.push_back(std::move(cleanUp));
    }
    // Runs the clean-up and reports the transition complete; later calls do nothing. Answers
    // whether this call reported.
    bool complete();

private:
    std::shared_ptr<ui::ContextTransitioning> m_context;
    // The navigation may be gone before a step ends (its screen closed mid-way).
    std::weak_ptr<ui::View> m_container;
    std::vector<std::function<void()>> m_cleanUps;
    bool m_completed = false;
};

// The fallback when a screen lacks what its transition moves: the arriving screen fades in over
// the one being left in 0.3 s, and the transition completes.
void plainFade(const std::shared_ptr<ui::ContextTransitioning>& context);

} // namespace ZEQTransitionSupport
