#pragma once

// Where the characters of an edited text stand: the caret's place for a position, the position
// under a point, line moves and selection rectangles, laid out as the labels draw the text.
// Positions count characters (Unicode code points). Not for use outside src/ui.

#include "UIFont.h"
#include "UIGeometry.h"
#include "UIGraphicsContext.h"
#include "UITextInput.h"
#include "UIView.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace ui::detail {

// The caret, selection and composition marks of text fields and text views: plain coloured
// views that take no touches, hidden until laid out.
inline constexpr double kCaretWidth = 2;
inline constexpr ZEQColor kCaretColor{0.2, 0.45, 0.95, 1};
inline constexpr ZEQColor kSelectionColor{0.2, 0.45, 0.95, 0.3};
std::shared_ptr<View> textDecorationView(ZEQColor color);

// Conversions between positions in characters and indices of the UTF-16 form.
int utf16Index(const QString& text, std::size_t position);
std::size_t positionOfUtf16Index(const QString& text, int index);

class TextLines {
public:
    // Lays out the text in the width: line feeds start paragraphs, and with `wrap` long lines
    // break between words. Each paragraph is at least a line tall; they stack from y = 0.
    TextLines(const std::string& text, const Font& font, double width, bool wrap, TextAlignment alignment);

    double height() const { return m_height; }
    // The widest line's natural width.
    double naturalWidth() const { return m_naturalWidth; }
    // Each paragraph's rectangle (full width), from the top.
    const std::vector<Rect>& paragraphFrames() const { return m_paragraphFrames; }

    // A rectangle of no width where the caret stands before the position.
    Rect caretRect(std::size_t position) const;
    // The caret position nearest to the point.
    std::size_t positionAt(Point point) const;
    // The position on the line above (direction -1) or below (+1) nearest to `x`; the text's
    // start or end past the first or last line.
    std::size_t positionOnAdjacentLine(std::size_t position, int direction, double x) const;
    // The start and end of the line the position stands on.
    TextRange lineRange(std::size_t position) const;
    // One rectangle per line that the range covers.
    std::vector<Rect> selectionRects(TextRange range) const;

private:
    struct Stop {
        std::size_t position = 0;
        double x = 0;
    };
    struct Line {
        double top = 0;
        double height = 0;
        std::vector<Stop> stops;  // the caret positions of the line from its start to its end
    };
    std::size_t lineIndexOf(std::size_t position) const;

    std::vector<Line> m_lines;
    std::vector<Rect> m_paragraphFrames;
    double m_height = 0;
    double m_naturalWidth = 0;
    std::size_t m_length = 0;
};

} // namespace ui::detail
