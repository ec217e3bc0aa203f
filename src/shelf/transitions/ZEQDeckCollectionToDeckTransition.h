#pragma once

#include "UIViewControllerTransitioning.h"
#include "ZEQDeckTransitionScreen.h"

#include <memory>

// Shelf -> deck screen: the tapped deck's cover flies from its cell to the middle of the screen
// on a curve while it grows to the deck screen's back panel and the shelf blurs behind it, then
// turns a quarter, edge-on, and the deck screen turns in from the other side. The flight starts
// once the deck's full-size cover has loaded. Whatever step is interrupted, the transition ends
// once, with the cell's cover shown again, the flying views gone and the deck screen in place
// with the blurred shelf. Main thread only.
class ZEQDeckCollectionToDeckTransition : public ui::AnimatedTransitioning {
public:
    static constexpr double kReportedSeconds = 0.8;
    static constexpr double kFlightSeconds = 0.5;
    static constexpr double kFlipSeconds = 0.3;
    static constexpr double kRaisedZPosition = 999;
    static constexpr const char* kPositionAnimationKey = "ZEQDeckOpenPositionAnimation";

    explicit ZEQDeckCollectionToDeckTransition(ZEQDeckTransitionScreen::Reader readScreen = ZEQDeckTransitionScreen::read)
        : m_readScreen(std::move(readScreen))
    {
    }

    double transitionDuration(ui::ContextTransitioning* context) override { return kReportedSeconds; }
    void animateTransition(const std::shared_ptr<ui::ContextTransitioning>& context) override;
    void animationEnded(bool transitionCompleted) override {}

protected:
    const ZEQDeckTransitionScreen::Reader& screenReader() const { return m_readScreen; }

private:
    ZEQDeckTransitionScreen::Reader m_readScreen;
};
