#pragma once

#include "UIBezierPath.h"
#include "UIGeometry.h"
#include "ZEQColor.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ui {

// A value that a layer property can take while it animates.
using AnimatableValue = std::variant<double, Point, Size, Rect, Transform3D, ZEQColor>;

// The value between two of the same kind at `progress`; values of different kinds jump at the
// middle.
AnimatableValue interpolate(const AnimatableValue& from, const AnimatableValue& to, double progress);
// from + by, component by component (additive animations and "by" values).
AnimatableValue addValues(const AnimatableValue& base, const AnimatableValue& by);

// How an animation's progress follows time: a cubic Bézier curve from (0, 0) to (1, 1), or a
// damped spring that settles at the end of the duration.
class MediaTimingFunction {
public:
    static MediaTimingFunction linear();
    static MediaTimingFunction easeIn();
    static MediaTimingFunction easeOut();
    static MediaTimingFunction easeInEaseOut();
    static MediaTimingFunction defaultTiming();
    static MediaTimingFunction controlPoints(double x1, double y1, double x2, double y2);
    // A spring with a damping ratio (1: no overshoot) and an initial velocity in units of the
    // whole distance per second, stretched over `durationSeconds`.
    static MediaTimingFunction spring(double dampingRatio, double initialVelocity, double durationSeconds);

    MediaTimingFunction() = default; // linear
    // Progress (usually 0...1; a spring overshoots) at time fraction t in 0...1.
    double evaluate(double t) const;
    bool isSpring() const { return m_spring; }
    bool operator==(const MediaTimingFunction&) const = default;

private:
    double m_x1 = 0, m_y1 = 0, m_x2 = 1, m_y2 = 1;
    bool m_spring = false;
    double m_damping = 1, m_velocity = 0, m_duration = 1;
};

enum class FillMode { Removed, Forwards, Backwards, Both };

// An animation of one layer property, as the layer animations of the platform: a begin time (0:
// when added), a duration, repetition, a fill mode and a timing function. A layer copies an
// animation when it is added; changing the original later changes nothing on the layer.
class Animation {
public:
    virtual ~Animation() = default;
    virtual std::unique_ptr<Animation> clone() const = 0;

    std::string keyPath;
    double beginTime = 0; // media time (seconds, `mediaTime()`); 0: the time it is added
    double duration = 0.25;
    double repeatCount = 0; // 0 or 1: once
    bool autoreverses = false;
    FillMode fillMode = FillMode::Removed;
    bool removedOnCompletion = true;
    bool additive = false;              // the value is added to the model value
    MediaTimingFunction timingFunction; // linear
    // While it runs (its delay included), the layer's view takes no touches: the view animations
    // made without `AllowUserInteraction` set it.
    bool blocksUserInteraction = false;
    std::function<void()> didStart;
    // Called once: finished is false when the animation was removed or replaced before its end.
    std::function<void(bool finished)> didStop;

    // Seconds from the begin time to the end of the last repetition.
    double activeDuration() const;
    // The value at `fraction` (0...1 of one repetition, after the timing function), or none.
    virtual std::optional<AnimatableValue> valueAtFraction(double fraction, const AnimatableValue& modelValue) const = 0;
};

// From one value to another (or from/to the model value, or by an amount).
class BasicAnimation : public Animation {
public:
    BasicAnimation() = default;
    explicit BasicAnimation(std::string keyPath) { this->keyPath = std::move(keyPath); }
    std::unique_ptr<Animation> clone() const override { return std::make_unique<BasicAnimation>(*this); }
    std::optional<AnimatableValue> valueAtFraction(double fraction, const AnimatableValue& modelValue) const override;

    std::optional<AnimatableValue> fromValue;
    std::optional<AnimatableValue> toValue;
    std::optional<AnimatableValue> byValue;
};

enum class CalculationMode { Linear, Discrete, Paced, Cubic };

// Through a list of values, or along a path for a point property ("position").
class KeyframeAnimation : public Animation {
public:
    KeyframeAnimation() = default;
    explicit KeyframeAnimation(std::string keyPath) { this->keyPath = std::move(keyPath); }
    std::unique_ptr<Animation> clone() const override { return std::make_unique<KeyframeAnimation>(*this); }
    std::optional<AnimatableValue> valueAtFraction(double fraction, const AnimatableValue& modelValue) const override;

    std::vector<AnimatableValue> values;
    // Replaces `values` when set: each segment of the path is one step of the animation.
    std::optional<BezierPath> path;
    std::vector<double> keyTimes;                     // one per value (or path end point), 0...1, rising
    std::vector<MediaTimingFunction> timingFunctions; // one per step
    CalculationMode calculationMode = CalculationMode::Linear;
    // For the cubic mode: one per value, 0 when absent (Kochanek-Bartels splines).
    std::vector<double> tensionValues;
    std::vector<double> continuityValues;
    std::vector<double> biasValues;

private:
    std::optional<AnimatableValue> valueOnPath(double fraction) const;
};

// The current media time in seconds, from the shared clock (so that tests can step it).
double mediaTime();

} // namespace ui
