/*
 * Holds a text and its style and draws them fitted to the bounds. The setters store a value and
 * ask for a redraw; the font that fits is not stored but worked out by effectiveStyle() each time,
 * from m_style, which keeps the size asked for. showsWholeText() uses the same calculation, so its
 * answer agrees with what draw() would show.
 */
#include "UILabel.h"

#include "private/UIQt.h"
#include "private/UITextLayout.h"

#include <cmath>

namespace ui {

Label::Label(const Rect& frame)
    : View(frame)
{
    setUserInteractionEnabled(false);
    m_style.numberOfLines = 1;
    setNeedsDisplay();
}

void Label::setText(std::string text)
{
    m_text = std::move(text);
    setNeedsDisplay();
}

// Makes a setter that stores one field of m_style and asks for a redraw. A style field changed
// without that redraw would not show.
#define ZEQ_LABEL_STYLE_SETTER(name, member, type) \
    void Label::name(type value)                   \
    {                                              \
        m_style.member = value;                    \
        setNeedsDisplay();                         \
    }

ZEQ_LABEL_STYLE_SETTER(setFont, font, const Font&)
ZEQ_LABEL_STYLE_SETTER(setTextColor, color, ZEQColor)
ZEQ_LABEL_STYLE_SETTER(setTextAlignment, alignment, TextAlignment)
ZEQ_LABEL_STYLE_SETTER(setNumberOfLines, numberOfLines, int)
ZEQ_LABEL_STYLE_SETTER(setLineBreakMode, lineBreakMode, LineBreakMode)
ZEQ_LABEL_STYLE_SETTER(setShadowColor, shadowColor, std::optional<ZEQColor>)
ZEQ_LABEL_STYLE_SETTER(setShadowOffset, shadowOffset, Size)
ZEQ_LABEL_STYLE_SETTER(setStrikethrough, strikethrough, bool)
#undef ZEQ_LABEL_STYLE_SETTER

void Label::setAdjustsFontSizeToFitWidth(bool adjusts)
{
    m_adjustsFontSize = adjusts;
    setNeedsDisplay();
}

void Label::setMinimumScaleFactor(double factor)
{
    m_minimumScaleFactor = factor;
    setNeedsDisplay();
}

void Label::setEnabled(bool enabled)
{
    m_enabled = enabled;
    setNeedsDisplay();
}

void Label::boundsDidChange(const Rect& oldBounds)
{
    View::boundsDidChange(oldBounds);
    // The text is placed and shrunk by the bounds, so the old drawing no longer holds after a
    // resize.
    setNeedsDisplay();
}

TextStyle Label::effectiveStyle() const
{
    TextStyle style = m_style;
    // Dims whatever opacity the colour already has: 0.8 becomes 0.4.
    if (!m_enabled)
        style.color = style.color.withAlphaComponent(style.color.alpha * 0.5);
    if (m_adjustsFontSize && m_style.numberOfLines == 1 && !m_text.empty()) {
        double width = bounds().width();
        // A text wider than the smallest size can make fit is measured only that far: the size is
        // the smallest then, however long the text.
        const double enough = m_minimumScaleFactor > 0 ? width / m_minimumScaleFactor * 1.1 + 1 : 1e300;
        double natural = detail::textWidthUpTo(m_text, m_style.font, enough);
        if (natural > width && natural > 0) {
            // With a width of 100, a natural width of 125 and a 20 point font, the factor is 0.8
            // and the size 16. The size is rounded down to a tenth of a point so that rounding
            // does not widen the text.
            double factor = std::max(width / natural, m_minimumScaleFactor > 0 ? m_minimumScaleFactor : 0.0);
            // Shrinking the size by the ratio of widths is close; one more step makes sure it fits.
            Font font = m_style.font.withSize(std::floor(m_style.font.pointSize() * factor * 10) / 10);
            // Measuring a little past the width is enough to tell that the text is too wide. The
            // extra step takes 16 points to 15.2, but is skipped if that would go below the
            // minimum scale.
            if (detail::textWidthUpTo(m_text, font, width * 1.1 + 1) > width
                && font.pointSize() * 0.95 >= m_style.font.pointSize() * m_minimumScaleFactor)
                font = font.withSize(font.pointSize() * 0.95);
            style.font = font;
        }
    } else if (m_adjustsFontSize && !m_text.empty()) {
        // Lines that do not all fit are set smaller, a point at a time, down to the least scale.
        const double least = m_style.font.pointSize() * m_minimumScaleFactor;
        Font font = m_style.font;
        // The check on the next size comes before the step, so the least is never passed: from 17
        // points with a scale of 0.5 the least is 8.5 and the loop stops at 9 at the latest.
        while (!fitsInLines(font) && font.pointSize() - 1 >= least)
            font = font.withSize(font.pointSize() - 1);
        style.font = font;
    }
    return style;
}

bool Label::fitsInLines(const Font& font) const
{
    const double width = bounds().width();
    // Measured without a line limit and then with it; if the first is taller, lines would be left
    // out. The width is compared as well, since text may still come out wider than the space
    // given.
    const Size all = font.sizeOfText(m_text, width, 0);
    const Size allowed = font.sizeOfText(m_text, width, m_style.numberOfLines);
    return all.height <= allowed.height && all.height <= bounds().height() && all.width <= width;
}

bool Label::showsWholeText() const
{
    const TextStyle style = effectiveStyle();
    if (m_style.numberOfLines == 1)
        return detail::textWidthUpTo(m_text, style.font, bounds().width() * 1.1 + 1) <= bounds().width();
    return fitsInLines(style.font);
}

Size Label::sizeThatFits(Size size) const
{
    // A width of zero or less means no limit, and a single line is measured unlimited in either
    // case. The font is the one asked for, not the shrunk one.
    double width = size.width > 0 ? size.width : 1e9;
    return m_style.font.sizeOfText(m_text, m_style.numberOfLines == 1 ? 1e9 : width, m_style.numberOfLines);
}

void Label::draw(GraphicsContext& context, const Rect& rect)
{
    context.drawText(m_text, bounds(), effectiveStyle());
}

} // namespace ui
