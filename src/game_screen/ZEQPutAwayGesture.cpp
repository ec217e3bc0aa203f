#include "ZEQPutAwayGesture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

ZEQPutAwayGesture ZEQPutAwayGesture::step(ui::Point translation, double width, double height, Axis lock)
{
    double e = std::clamp(translation.x, -width, width);
    double f = 0;
    if (lock != AxisHorizontal) {
        f = std::clamp(translation.y, -height, height);
        if (lock == AxisVertical)
            e = 0;
    }

    ZEQPutAwayGesture result;
    result.lock = lock;
    if (std::fabs(e) > std::fabs(f)) {
        result.half = width / 2;
        result.offset = {result.half * std::sin(e / width * std::numbers::pi / 2), 0};
        result.direction = e > 0 ? DirectionRight : DirectionLeft;
        result.released = std::fabs(e) > result.half / 2;
        result.axis = AxisHorizontal;
    } else {
        result.half = height / 2;
        result.offset = {0, result.half * std::sin(f / height * std::numbers::pi / 2)};
        result.direction = f > 0 ? DirectionDown : DirectionUp;
        result.released = std::fabs(f) > result.half / 2;
        result.axis = AxisVertical;
    }
    // The lock looks at how far the finger went, whichever way: a drag to the left or upwards
    // locks its axis as well as one to the right or downwards.
    double along = result.axis == AxisHorizontal ? translation.x : translation.y;
    if (lock == AxisNone && std::fabs(along) > 0.1 * height)
        result.lock = result.axis;
    return result;
}

double ZEQPutAwayGesture::slideDurationSeconds() const
{
    if (half <= 0)
        return 0.5;
    double moved = std::fabs(axis == AxisHorizontal ? offset.x : offset.y);
    return (half - moved) / half * 0.25 + 0.25;
}
