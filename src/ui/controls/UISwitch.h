#pragma once

#include "UIControl.h"

#include <memory>

namespace ui {

// An on/off switch: a tap turns it over and sends "value changed".
class Switch : public Control {
public:
    static constexpr double kWidth = 51;
    static constexpr double kHeight = 31;

    explicit Switch(const Rect& frame = {});

    bool isOn() const { return m_on; }
    void setOn(bool on, bool animated = false);
    ZEQColor onTintColor() const { return m_onTint; }
    void setOnTintColor(ZEQColor color);

    void touchesEnded(const std::vector<Touch>& touches) override;

private:
    void place();

    bool m_on = false;
    ZEQColor m_onTint = ZEQColor::fromRGBA255(76, 217, 100);
    std::shared_ptr<View> m_track;
    std::shared_ptr<View> m_thumb;
};

} // namespace ui
