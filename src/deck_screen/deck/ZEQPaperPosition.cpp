/*
 * Holds the arithmetic of the paper slot, free of views and state. One function turns a resting
 * position into an offset and the movie paper's settings; the other turns a finger's translation
 * into a slot height and a decision for the release. ZEQPaperSlot applies both results.
 */
#include "ZEQPaperPosition.h"

#include <algorithm>
#include <cmath>
#include <numbers>

ZEQPaperPositionSettings ZEQPaperPositionSettingsFor(ZEQPaperPosition position, double paperMaxPosition)
{
    ZEQPaperPositionSettings settings;
    switch (position) {
    case ZEQPaperPositionClosed:
        break;
    case ZEQPaperPositionPeekLow:
        settings = {35, 0.2f, false, false, true};
        break;
    case ZEQPaperPositionPeekHigh:
        settings = {65, 0.2f, false, false, true};
        break;
    case ZEQPaperPositionMax:
        settings = {paperMaxPosition, 0.2f, true, true, true};
        break;
    }
    return settings;
}

ZEQPaperPan ZEQPaperPanForTranslation(const ZEQPaperPanInput& input)
{
    ZEQPaperPan pan;
    if (input.movieIsCurrent && input.currentPosition == ZEQPaperPositionPeekLow) {
        pan.base = 35;
        pan.top = input.paperMaxPositionRecording + ZEQPaperSlotOverlap;
        pan.lower = 70;
    } else if (input.movieIsCurrent) {
        pan.base = input.paperMaxPositionRecording;
        pan.top = input.paperMaxPositionRecording + ZEQPaperSlotOverlap;
        pan.lower = input.paperMaxPositionRecording;
    } else {
        pan.base = input.paperMaxPosition;
        pan.top = input.paperMaxPosition + ZEQPaperSlotOverlap;
        pan.lower = input.paperMaxPosition + ZEQPaperSlotOverlap;
    }
    // Outside the low peek the range is always the overlap, 35. From the low peek it equals
    // paperMaxPositionRecording, so a maximum of 0 would divide by zero below.
    double range = pan.top - pan.base;
    if (range == 0)
        range = 0.001;
    // With a card paper at a maximum of 300, a translation of 35 gives x = 0.5 and an eased 0.71,
    // so the height is 300 + 24.7 + 35 = 359.7. The offset 324.7 is past the threshold 317.5,
    // which means PullOff.
    const double x = std::clamp(input.translation / (2 * range), -1.0, 1.0);
    const double eased = std::sin(x * std::numbers::pi / 2);
    double height = pan.base + range * eased + ZEQPaperSlotOverlap;
    height = std::min(height, pan.top + ZEQPaperSlotOverlap);
    height = std::max(height, pan.lower);
    pan.slotHeight = height;
    pan.threshold = pan.base + range / 2;

    const bool peeking = input.movieIsCurrent && input.currentPosition == ZEQPaperPositionPeekLow;
    if (height - ZEQPaperSlotOverlap >= pan.threshold && input.currentPosition != ZEQPaperPositionPeekLow)
        pan.release = ZEQPaperRelease::PullOff;
    else if (peeking && height < pan.threshold)
        pan.release = ZEQPaperRelease::BackToPeekLow;
    else
        pan.release = ZEQPaperRelease::ToMax;
    return pan;
}
