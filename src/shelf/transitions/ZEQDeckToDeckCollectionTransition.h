#pragma once

#include "ZEQDeckCollectionToDeckTransition.h"

// Deck screen -> shelf, one of three ways:
// - at once (the deck screen asks for it after a cancelled game): the blurred shelf fades;
// - the deck's cell on screen: the deck screen turns away, the cover turns in and flies back into
//   its cell on a curve, shrinking, while the blur fades;
// - the deck's cell off screen: the deck screen turns away while the blur fades, the cover turns
//   in, the transition completes, and the cover then flies straight to the cell as the shelf
//   scrolls to it (its cell keeps its cover hidden until the cover lands).
// A deck just bought plays its purchase sound once the transition has completed. Main thread
// only.
class ZEQDeckToDeckCollectionTransition : public ZEQDeckCollectionToDeckTransition {
public:
    static constexpr double kReportedSeconds = 0.85;
    static constexpr double kFadeSeconds = 0.55;
    static constexpr double kFlightSeconds = 0.55;
    static constexpr double kScrollMargin = 20;
    static constexpr const char* kPositionAnimationKey = "ZEQDeckClosePositionAnimation";

    using ZEQDeckCollectionToDeckTransition::ZEQDeckCollectionToDeckTransition;

    double transitionDuration(ui::ContextTransitioning* context) override { return kReportedSeconds; }
    void animateTransition(const std::shared_ptr<ui::ContextTransitioning>& context) override;

    // How far past the cover's frame the shelf scrolls: -20 when the frame's top lies above the
    // visible part, +20 when its bottom lies below it, else 0.
    static double scrollMargin(double frameMinY, double frameMaxY, double contentOffsetY, double visibleHeight);
};
