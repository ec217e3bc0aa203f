#pragma once

// Where the characters of a text stand: lines broken in time linear in the text's length, the
// caret's place for a position, the position under a point, line moves and selection rectangles,
// and the drawing of the lines, for labels, text fields and text views. Positions count
// characters (Unicode code points). Not for use outside src/ui.

#include "UIFont.h"
#include "UIGeometry.h"
#include "UIGraphicsContext.h"
#include "UITextInput.h"
#include "UIView.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPaintDevice;
class QTextLayout;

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

// Widths of pieces of text in one font, without shaping the whole text: the characters of the
// simple alphabetic scripts are summed from a table of their advances (kerning left out), other
// pieces are shaped on their own and remembered. Every cost is linear in the piece's length.
class TextMeasurer {
public:
    TextMeasurer(const QFont& font, const QPaintDevice* device);

    // The width of text[from, to).
    double width(const QString& text, int from, int to);
    // The advance of the character (or the surrogate pair) at the index, on its own.
    double advanceAt(const QString& text, int index);
    // The end of the shortest piece from `from` that is wider than `limit` (the text's size when
    // the rest is not), not splitting surrogate pairs.
    int endPastWidth(const QString& text, int from, double limit);
    // The start of the shortest piece ending at `to` that is wider than `limit` (0 when none).
    int startPastWidth(const QString& text, int to, double limit);

    const QFont& font() const { return m_font; }
    const QFontMetricsF& metrics() const { return m_metrics; }

    // Characters whose advance does not depend on their neighbours in the fonts we draw with.
    static bool isSimple(char16_t c);

private:
    double simpleAdvance(char16_t c);

    QFont m_font;
    QFontMetricsF m_metrics;
    std::vector<float> m_advances; // by code unit; negative until measured
    QHash<QString, double> m_shaped;
};

// One line of a paragraph: UTF-16 indices in the paragraph, `to` past its trailing spaces (the
// next line's `from`), `contentEnd` before them; the width of its content.
struct BrokenLine {
    int from = 0;
    int contentEnd = 0;
    int to = 0;
    double width = 0;
};

// Breaks a paragraph (no line feeds) into lines of at most `width`: between words, and a word
// wider than a line wherever it must (with `anywhere`, any word that does not fit). Without
// `wrap` only forced breaks (line and paragraph separators) end lines. Always at least one line,
// each handed to `line` in order. Linear in the paragraph's length.
void breakParagraph(const QString& paragraph, TextMeasurer& measurer, double width, bool wrap, bool anywhere,
                    const std::function<void(const BrokenLine&)>& line);
std::vector<BrokenLine> breakParagraph(const QString& paragraph, TextMeasurer& measurer, double width, bool wrap, bool anywhere = false);

// The width of the text's widest paragraph on one line, measured no further than `enough`: a
// text wider than that answers at least `enough`, whatever its length.
double textWidthUpTo(const std::string& text, const Font& font, double enough);

class TextLines {
public:
    // Lays out the text in the width: line feeds start paragraphs, and with `wrap` long lines
    // break between words. Each paragraph is at least a line tall; they stack from y = 0.
    TextLines(const std::string& text, const Font& font, double width, bool wrap, TextAlignment alignment);
    ~TextLines();
    TextLines(const TextLines&) = delete;
    TextLines& operator=(const TextLines&) = delete;

    double height() const { return m_height; }
    // The widest line's natural width.
    double naturalWidth() const { return m_naturalWidth; }
    // Each paragraph's rectangle (full width), from the top.
    const std::vector<Rect>& paragraphFrames() const { return m_paragraphFrames; }
    std::size_t lineCount() const { return m_lines.size(); }
    double lineTop(std::size_t index) const;
    double lineBottom(std::size_t index) const;
    // The lines that reach into the band of y values [top, bottom), as [first, end).
    std::pair<std::size_t, std::size_t> linesBetween(double top, double bottom) const;
    // Draws the lines [first, end) in the colour, moved by the offset.
    void drawLines(GraphicsContext& context, std::size_t first, std::size_t end, Point offset, ZEQColor color) const;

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
    struct Line {
        double top = 0;
        double height = 0;
        double offset = 0; // from the alignment
        BrokenLine range;
        std::uint32_t paragraph = 0;
        std::size_t startPosition = 0;
        std::size_t endPosition = 0; // of `range.to`
    };
    std::size_t lineIndexOf(std::size_t position) const;
    // The caret stops of a line are its start, its end and the valid cursor positions between.
    QTextLayout& lineLayout(std::size_t index) const;
    int nextStop(std::size_t index, int u) const;
    int previousStop(std::size_t index, int u) const;
    double stopX(std::size_t index, int u) const;
    int utf16InLine(std::size_t index, std::size_t position) const;
    std::size_t positionInLine(std::size_t index, int u) const;
    std::size_t nearestStop(std::size_t index, double x, bool withoutEnd) const;

    QFont m_font;
    double m_ascent = 0;
    std::vector<QString> m_paragraphs;
    std::vector<Line> m_lines;
    std::vector<Rect> m_paragraphFrames;
    double m_height = 0;
    double m_naturalWidth = 0;
    std::size_t m_length = 0;
    // The one line whose characters were last asked for, shaped on its own.
    mutable std::size_t m_shapedLine = static_cast<std::size_t>(-1);
    mutable std::unique_ptr<QTextLayout> m_shaped;
};

} // namespace ui::detail
