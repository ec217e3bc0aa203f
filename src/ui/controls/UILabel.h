#pragma once

#include "UIGraphicsContext.h"
#include "UIView.h"

#include <optional>
#include <string>

namespace ui {

// A plain text of one or more lines, vertically centred in its bounds.
class Label : public View {
public:
    explicit Label(const Rect& frame = {});

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    const Font& font() const { return m_style.font; }
    void setFont(const Font& font);
    ZEQColor textColor() const { return m_style.color; }
    void setTextColor(ZEQColor color);
    TextAlignment textAlignment() const { return m_style.alignment; }
    void setTextAlignment(TextAlignment alignment);
    int numberOfLines() const { return m_style.numberOfLines; }
    void setNumberOfLines(int lines);
    LineBreakMode lineBreakMode() const { return m_style.lineBreakMode; }
    void setLineBreakMode(LineBreakMode mode);
    std::optional<ZEQColor> shadowColor() const { return m_style.shadowColor; }
    void setShadowColor(std::optional<ZEQColor> color);
    Size shadowOffset() const { return m_style.shadowOffset; }
    void setShadowOffset(Size offset);
    // A line through the text (the struck-through titles of the button bars).
    bool isStrikethrough() const { return m_style.strikethrough; }
    void setStrikethrough(bool strikethrough);
    bool adjustsFontSizeToFitWidth() const { return m_adjustsFontSize; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    double minimumScaleFactor() const { return m_minimumScaleFactor; }
    void setMinimumScaleFactor(double factor);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // The style the text is drawn with now (the font shrunk to fit when asked to: one line to its
    // width, more lines to their number and the label's height).
    TextStyle effectiveStyle() const;
    // The text drawn now shows whole: no ellipsis and no line left out.
    bool showsWholeText() const;
    Size sizeThatFits(Size size) const override;
    void draw(GraphicsContext& context, const Rect& rect) override;

protected:
    void boundsDidChange(const Rect& oldBounds) override;

private:
    bool fitsInLines(const Font& font) const;

    std::string m_text;
    TextStyle m_style;
    bool m_adjustsFontSize = false;
    double m_minimumScaleFactor = 0;
    bool m_enabled = true;
};

} // namespace ui
