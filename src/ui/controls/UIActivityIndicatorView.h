/*
 * Declares a wheel whose running state, visibility and colour are kept in three fields, while the
 * turning itself is left to a layer animation.
 */
#pragma once

#include "UIView.h"

namespace ui {

// The style only picks starting values: WhiteLarge a 37 by 37 frame, Gray a half-white colour.
enum class ActivityIndicatorStyle { WhiteLarge, White, Gray };

// The spinning wheel of twelve spokes; hidden while stopped unless told otherwise.
class ActivityIndicatorView : public View {
public:
    explicit ActivityIndicatorView(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool hides);
    ZEQColor color() const { return m_color; }
    void setColor(ZEQColor color);

    void draw(GraphicsContext& context, const Rect& rect) override;

private:
    bool m_animating = false;
    bool m_hidesWhenStopped = true;
    // Has no default here because the constructor derives it from the style.
    ZEQColor m_color;
};

} // namespace ui
