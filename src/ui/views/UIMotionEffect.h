#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ui {

// A change of a view's property with the tilt of the device. A desktop has no tilt to follow:
// the effects keep their values for whoever reads them and move nothing.
class MotionEffect {
public:
    virtual ~MotionEffect() = default;
};

enum class InterpolatingMotionEffectType { TiltAlongHorizontalAxis, TiltAlongVerticalAxis };

// A key path ("center.x") offset by a value between the minimum and maximum as the device tilts.
class InterpolatingMotionEffect : public MotionEffect {
public:
    InterpolatingMotionEffect(std::string keyPath, InterpolatingMotionEffectType type)
        : m_keyPath(std::move(keyPath))
        , m_type(type)
    {
    }
    const std::string& keyPath() const { return m_keyPath; }
    InterpolatingMotionEffectType type() const { return m_type; }
    double minimumRelativeValue() const { return m_minimum; }
    void setMinimumRelativeValue(double value) { m_minimum = value; }
    double maximumRelativeValue() const { return m_maximum; }
    void setMaximumRelativeValue(double value) { m_maximum = value; }

private:
    std::string m_keyPath;
    InterpolatingMotionEffectType m_type;
    double m_minimum = 0;
    double m_maximum = 0;
};

// Several effects applied together.
class MotionEffectGroup : public MotionEffect {
public:
    const std::vector<std::shared_ptr<MotionEffect>>& motionEffects() const { return m_effects; }
    void setMotionEffects(std::vector<std::shared_ptr<MotionEffect>> effects) { m_effects = std::move(effects); }

private:
    std::vector<std::shared_ptr<MotionEffect>> m_effects;
};

} // namespace ui
