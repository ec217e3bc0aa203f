/*
 * Works out what an animated property is worth at a given moment. MediaTimingFunction::evaluate
 * turns a time fraction into progress along a curve or spring, and the valueAtFraction methods
 * turn progress into a value between two ends, among key values or along a path; keyframes also
 * call evaluate for the step they land in. Arithmetic on values goes through combine, which
 * answers none for transforms and mixed kinds, so its callers carry a fallback. Apart from
 * mediaTime, which reads the shared clock, results depend only on the arguments and the object's
 * fields, and nothing is kept between calls.
 */
#include "UIAnimation.h"

#include "ZEQClock.h"

#include <algorithm>
#include <cmath>

namespace ui {

double mediaTime()
{
    return ZEQClock::shared().monotonicSeconds();
}

namespace {

// a * wa + b * wb for the kinds that form a vector space; none for transforms and mixed kinds.
std::optional<AnimatableValue> combine(const AnimatableValue& a, double wa, const AnimatableValue& b, double wb)
{
    // The std::get calls below rely on this check: once the kinds match, reading b as a's kind
    // cannot throw.
    if (a.index() != b.index())
        return std::nullopt;
    if (auto x = std::get_if<double>(&a))
        return *x * wa + std::get<double>(b) * wb;
    if (auto p = std::get_if<Point>(&a)) {
        const auto& q = std::get<Point>(b);
        return Point{p->x * wa + q.x * wb, p->y * wa + q.y * wb};
    }
    if (auto s = std::get_if<Size>(&a)) {
        const auto& q = std::get<Size>(b);
        return Size{s->width * wa + q.width * wb, s->height * wa + q.height * wb};
    }
    if (auto r = std::get_if<Rect>(&a)) {
        const auto& q = std::get<Rect>(b);
        return Rect{r->origin.x * wa + q.origin.x * wb, r->origin.y * wa + q.origin.y * wb, r->size.width * wa + q.size.width * wb,
                    r->size.height * wa + q.size.height * wb};
    }
    if (auto c = std::get_if<ZEQColor>(&a)) {
        const auto& q = std::get<ZEQColor>(b);
        return ZEQColor{c->red * wa + q.red * wb, c->green * wa + q.green * wb, c->blue * wa + q.blue * wb, c->alpha * wa + q.alpha * wb};
    }
    // Only transforms get this far. Weighing their entries one by one would not keep a rotation a
    // rotation, so callers treat them apart.
    return std::nullopt;
}

// How far apart two key values are, for the paced mode. Kinds other than numbers and points count
// as 1, so pacing them gives even steps.
double distance(const AnimatableValue& a, const AnimatableValue& b)
{
    if (auto x = std::get_if<double>(&a); x && std::holds_alternative<double>(b))
        return std::abs(std::get<double>(b) - *x);
    if (auto p = std::get_if<Point>(&a); p && std::holds_alternative<Point>(b))
        return std::hypot(std::get<Point>(b).x - p->x, std::get<Point>(b).y - p->y);
    return 1;
}

// Needs x1 and x2 within 0...1, as controlPoints leaves them: the curve's x then does not fall as
// t grows, so the bisection can tell which half holds the answer.
double solveCubic(double x1, double x2, double x)
{
    // The curve's parameter for an x, by Newton's method with a bisection fallback.
    auto curve = [](double a1, double a2, double t) {
        double u = 1 - t;
        return 3 * u * u * t * a1 + 3 * u * t * t * a2 + t * t * t;
    };
    auto slope = [](double a1, double a2, double t) {
        double u = 1 - t;
        return 3 * u * u * a1 + 6 * u * t * (a2 - a1) + 3 * t * t * (1 - a2);
    };
    double t = x;
    for (int i = 0; i < 8; ++i) {
        double error = curve(x1, x2, t) - x;
        if (std::abs(error) < 1e-7)
            return t;
        double d = slope(x1, x2, t);
        // Dividing by a slope near zero would throw t far off, so the bisection takes over, as it
        // does when eight rounds are not enough.
        if (std::abs(d) < 1e-6)
            break;
        t -= error / d;
    }
    double lo = 0, hi = 1;
    t = x;
    // Each round halves the interval, and the fixed count ends the loop even where the tolerance
    // is not met.
    for (int i = 0; i < 60; ++i) {
        double value = curve(x1, x2, t);
        if (std::abs(value - x) < 1e-7)
            break;
        (value < x ? lo : hi) = t;
        t = (lo + hi) / 2;
    }
    return t;
}

} // namespace

AnimatableValue interpolate(const AnimatableValue& from, const AnimatableValue& to, double progress)
{
    if (from.index() == to.index()) {
        // Transforms have an overload of their own. For the other kinds progress is not clamped,
        // so a spring can overshoot: from 0 to 10 at 1.2 gives 0 * -0.2 + 10 * 1.2 = 12.
        if (auto a = std::get_if<Transform3D>(&from))
            return ui::interpolate(*a, std::get<Transform3D>(to), progress);
        if (auto value = combine(from, 1 - progress, to, progress))
            return *value;
    }
    return progress < 0.5 ? from : to;
}

AnimatableValue addValues(const AnimatableValue& base, const AnimatableValue& by)
{
    // Transforms are added by concatenation. The order of the two matters, since products of
    // transforms do not commute.
    if (auto a = std::get_if<Transform3D>(&base); a && std::holds_alternative<Transform3D>(by))
        return std::get<Transform3D>(by).concat(*a);
    if (auto value = combine(base, 1, by, 1))
        return *value;
    // Values of different kinds cannot be added; the base stays as it is.
    return base;
}

MediaTimingFunction MediaTimingFunction::linear()
{
    return {};
}

MediaTimingFunction MediaTimingFunction::easeIn()
{
    return controlPoints(0.42, 0, 1, 1);
}

MediaTimingFunction MediaTimingFunction::easeOut()
{
    return controlPoints(0, 0, 0.58, 1);
}

MediaTimingFunction MediaTimingFunction::easeInEaseOut()
{
    return controlPoints(0.42, 0, 0.58, 1);
}

MediaTimingFunction MediaTimingFunction::defaultTiming()
{
    return controlPoints(0.25, 0.1, 0.25, 1);
}

MediaTimingFunction MediaTimingFunction::controlPoints(double x1, double y1, double x2, double y2)
{
    MediaTimingFunction f;
    // Only the x values are clamped, so that each moment has one progress. The y values stay free,
    // and a curve may swing below 0 or above 1.
    f.m_x1 = std::clamp(x1, 0.0, 1.0);
    f.m_y1 = y1;
    f.m_x2 = std::clamp(x2, 0.0, 1.0);
    f.m_y2 = y2;
    return f;
}

MediaTimingFunction MediaTimingFunction::spring(double dampingRatio, double initialVelocity, double durationSeconds)
{
    MediaTimingFunction f;
    f.m_spring = true;
    // The floors on damping and duration keep the divisor of omega in evaluate above zero.
    f.m_damping = std::max(dampingRatio, 0.01);
    f.m_velocity = initialVelocity;
    f.m_duration = std::max(durationSeconds, 1e-3);
    return f;
}

double MediaTimingFunction::evaluate(double t) const
{
    // Both ends are exact whatever the curve. A spring still has a small distance left at t = 1,
    // and this puts it on the target.
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    if (!m_spring) {
        if (m_x1 == 0 && m_y1 == 0 && m_x2 == 1 && m_y2 == 1)
            return t;
        // Time is the curve's x, but x and y are both functions of a parameter: find the parameter
        // for this time first, then read y there.
        double s = solveCubic(m_x1, m_x2, t);
        double u = 1 - s;
        return 3 * u * u * s * m_y1 + 3 * u * s * s * m_y2 + s * s * s;
    }
    // The displacement from the target of a damped oscillator that starts one whole distance away;
    // its stiffness is chosen so that the motion has died down (to a thousandth) by the end.
    double zeta = m_damping;
    // With a ratio of 0.5 over 1 second, omega is 6.908 / 0.5 = 13.8, and the envelope exp(-0.5 *
    // 13.8 * 1) ends at 0.001.
    double omega = std::log(1000.0) / (std::min(zeta, 1.0) * m_duration);
    // Back to seconds, because the initial velocity is given per second.
    double tau = t * m_duration;
    double v0 = m_velocity;
    double y;
    // Under-damped, critical and over-damped motion need separate formulas, since omegaD and root
    // are divisors that reach 0 at a ratio of 1. Each formula starts at y = 1 with slope -v0, so
    // the progress 1 - y starts at 0 and grows at the initial velocity.
    if (zeta < 1) {
        double omegaD = omega * std::sqrt(1 - zeta * zeta);
        y = std::exp(-zeta * omega * tau) * (std::cos(omegaD * tau) + (zeta * omega - v0) / omegaD * std::sin(omegaD * tau));
    } else if (zeta == 1) {
        y = (1 + (omega - v0) * tau) * std::exp(-omega * tau);
    } else {
        double root = std::sqrt(zeta * zeta - 1);
        double r1 = -omega * (zeta - root);
        double r2 = -omega * (zeta + root);
        double c2 = (-v0 - r1) / (r2 - r1);
        double c1 = 1 - c2;
        y = c1 * std::exp(r1 * tau) + c2 * std::exp(r2 * tau);
    }
    return 1 - y;
}

double Animation::activeDuration() const
{
    // A count of zero or less plays once, and fractions of a repetition count. With autoreverses
    // the way back adds a second duration: 0.25 s, three times, there and back, lasts 1.5 s.
    double repeats = repeatCount > 0 ? repeatCount : 1;
    return std::max(duration, 0.0) * repeats * (autoreverses ? 2 : 1);
}

// Picks the two ends from whichever values are set, the model value standing in for a missing end.
// When both fromValue and toValue are set, byValue is ignored; when none is set, the model value
// holds throughout.
std::optional<AnimatableValue> BasicAnimation::valueAtFraction(double f, const AnimatableValue& model) const
{
    AnimatableValue from = model;
    AnimatableValue to = model;
    if (fromValue && toValue) {
        from = *fromValue;
        to = *toValue;
    } else if (fromValue && byValue) {
        from = *fromValue;
        to = addValues(*fromValue, *byValue);
    } else if (byValue && toValue) {
        // The start is toValue less byValue: to 10 by 4 starts at 6. The weight of 0 only fills
        // combine's second operand with a value of the same kind. A transform cannot be negated
        // this way and starts at toValue.
        auto negative = combine(*byValue, -1, *byValue, 0);
        from = negative ? addValues(*toValue, *negative) : *toValue;
        to = *toValue;
    } else if (fromValue) {
        from = *fromValue;
    } else if (toValue) {
        to = *toValue;
    } else if (byValue) {
        to = addValues(model, *byValue);
    }
    return ui::interpolate(from, to, f);
}

namespace {

// Where `fraction` falls among the key times: the step and the progress within it.
std::pair<std::size_t, double> locate(const std::vector<double>& keyTimes, double fraction)
{
    // Needs at least two key times, or steps - 1 below would wrap around. Both callers have at
    // least one step, and keyTimesFor answers one time more than there are steps.
    std::size_t steps = keyTimes.size() - 1;
    if (fraction <= keyTimes.front())
        return {0, 0};
    for (std::size_t i = 0; i < steps; ++i) {
        // A fraction exactly on a key time belongs to the step that ends there, with progress 1.
        // With times 0, 0.5 and 1, 0.5 gives step 0 at 1, and 0.75 gives step 1 at 0.5.
        if (fraction <= keyTimes[i + 1]) {
            double span = keyTimes[i + 1] - keyTimes[i];
            return {i, span > 0 ? (fraction - keyTimes[i]) / span : 1};
        }
    }
    // Past the last key time, as when a spring overshoots, the animation holds at the end of the
    // last step.
    return {steps - 1, 1};
}

// Given key times are used only when there is one for each end of a step and the mode is not
// paced. Otherwise the steps share the time evenly or, when paced, by length: lengths 1 and 3 give
// 0, 0.25 and 1.
std::vector<double> keyTimesFor(const std::vector<double>& given, const std::vector<double>& stepLengths, bool paced)
{
    std::size_t count = stepLengths.size() + 1;
    if (!paced && given.size() == count)
        return given;
    std::vector<double> times(count, 0);
    double total = 0;
    for (double length : stepLengths)
        total += paced ? length : 1;
    double sum = 0;
    for (std::size_t i = 1; i < count; ++i) {
        sum += paced ? stepLengths[i - 1] : 1;
        // When all paced lengths are 0 there is nothing to divide by, and the steps become even.
        times[i] = total > 0 ? sum / total : static_cast<double>(i) / (count - 1);
    }
    return times;
}

} // namespace

std::optional<AnimatableValue> KeyframeAnimation::valueOnPath(double fraction) const
{
    // Moves make no segment, so a gap between two subpaths is jumped without taking time, and a
    // path of moves alone has no value.
    auto segments = path->segments();
    if (segments.empty())
        return std::nullopt;
    std::vector<double> lengths;
    for (const auto& s : segments)
        lengths.push_back(segmentLength(s));
    auto times = keyTimesFor(keyTimes, lengths, calculationMode == CalculationMode::Paced);
    auto [step, local] = locate(times, fraction);
    if (step < timingFunctions.size())
        local = timingFunctions[step].evaluate(local);
    if (calculationMode == CalculationMode::Discrete)
        return segments[step].start;
    return pointOnSegment(segments[step], local);
}

std::optional<AnimatableValue> KeyframeAnimation::valueAtFraction(double fraction, const AnimatableValue& model) const
{
    if (path)
        return valueOnPath(fraction);
    if (values.empty())
        return std::nullopt;
    // A single value holds for the whole animation; locate could not work with a single key time.
    if (values.size() == 1)
        return values.front();

    std::vector<double> lengths;
    for (std::size_t i = 0; i + 1 < values.size(); ++i)
        lengths.push_back(distance(values[i], values[i + 1]));
    auto times = keyTimesFor(keyTimes, lengths, calculationMode == CalculationMode::Paced);
    auto [step, local] = locate(times, fraction);
    // Progress 1 means the fraction stands on the next key time, so the next value shows from that
    // moment on. Values A, B, C at 0, 0.5, 1 show A at 0.49, B at 0.5 and C at 1. The steps'
    // timing functions play no part here.
    if (calculationMode == CalculationMode::Discrete)
        return local >= 1 ? values[step + 1] : values[step];
    if (step < timingFunctions.size())
        local = timingFunctions[step].evaluate(local);

    const auto& p0 = values[step];
    const auto& p1 = values[step + 1];
    if (calculationMode != CalculationMode::Cubic)
        return ui::interpolate(p0, p1, local);

    // Kochanek-Bartels: Hermite pieces whose tangents follow the tension, continuity and bias of
    // the key values; the ends use their own value as the missing neighbour.
    auto parameter = [](const std::vector<double>& list, std::size_t i) { return i < list.size() ? list[i] : 0.0; };
    const auto& previous = step > 0 ? values[step - 1] : p0;
    const auto& next = step + 2 < values.size() ? values[step + 2] : p1;
    // Lists that are too short read as 0. With all three at 0, a tangent is the mean of the
    // differences on either side: for values 0, 10, 30 the tangent at 10 is (10 + 20) / 2 = 15. A
    // tension of 1 makes it 0.
    double t0 = parameter(tensionValues, step), c0 = parameter(continuityValues, step), b0 = parameter(biasValues, step);
    double t1 = parameter(tensionValues, step + 1), c1 = parameter(continuityValues, step + 1), b1 = parameter(biasValues, step + 1);
    auto d0a = combine(p0, 1, previous, -1);
    auto d0b = combine(p1, 1, p0, -1);
    auto d1b = combine(next, 1, p1, -1);
    // Transforms and neighbours of mixed kinds have no differences, so the step falls back to
    // plain interpolation.
    if (!d0a || !d0b || !d1b)
        return ui::interpolate(p0, p1, local);
    // Safe to dereference below: the three differences exist only if all four values are of one
    // kind that combine can handle.
    auto outgoing = combine(*d0a, (1 - t0) * (1 + b0) * (1 + c0) / 2, *d0b, (1 - t0) * (1 - b0) * (1 - c0) / 2);
    auto incoming = combine(*d0b, (1 - t1) * (1 + b1) * (1 - c1) / 2, *d1b, (1 - t1) * (1 - b1) * (1 + c1) / 2);
    double s = local, s2 = s * s, s3 = s2 * s;
    // The Hermite weights in two halves, as combine takes two values at a time. At s = 0 only p0
    // has weight, and at s = 1 only p1, so the curve passes through the key values.
    auto a = combine(p0, 2 * s3 - 3 * s2 + 1, *outgoing, s3 - 2 * s2 + s);
    auto b = combine(p1, -2 * s3 + 3 * s2, *incoming, s3 - s2);
    if (!a || !b)
        return ui::interpolate(p0, p1, local);
    return addValues(*a, *b);
}

} // namespace ui
