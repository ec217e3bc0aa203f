/*
 * Lays text out with Qt and answers caret, hit and selection questions from the result. The
 * TextLines constructor does the measuring once: it splits the text at line feeds, wraps each
 * paragraph and stores for each line its stops, the places where a caret can stand, as a character
 * position and an x. The other methods search these stops. Positions count code points while Qt
 * counts UTF-16 units, hence the two conversion functions.
 */
#include "private/UITextLayout.h"

#include "private/UIQt.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace ui::detail {

// The view starts hidden and takes no touches, so it can lie among the text without catching
// clicks until its owner places and shows it.
std::shared_ptr<View> textDecorationView(ZEQColor color)
{
    auto view = View::make();
    view->setBackgroundColor(color);
    view->setUserInteractionEnabled(false);
    view->setHidden(true);
    return view;
}

int utf16Index(const QString& text, std::size_t position)
{
    int index = 0;
    while (position > 0 && index < text.size()) {
        // A surrogate pair is two units but one position: in a text of "a", an emoji outside the
        // basic plane and "b", position 2 is index 3.
        index += text.at(index).isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate() ? 2 : 1;
        --position;
    }
    return index;
}

std::size_t positionOfUtf16Index(const QString& text, int index)
{
    std::size_t position = 0;
    // A low surrogate is counted only when no high one stands before it, so an index in the middle
    // of a pair already counts the whole character.
    for (int i = 0; i < std::min<int>(index, static_cast<int>(text.size())); ++i)
        position += !text.at(i).isLowSurrogate() || i == 0 || !text.at(i - 1).isHighSurrogate();
    return position;
}

TextLines::TextLines(const std::string& text, const Font& font, double width, bool wrap, TextAlignment alignment)
{
    QImage canvas = makeCanvas(1, 1);
    const QFont qfont = toQFont(font);
    const QFontMetricsF metrics(qfont, &canvas);
    const double lineSpacing = metrics.lineSpacing();
    const QString all = QString::fromStdString(text);
    const QStringList paragraphs = all.split(QLatin1Char('\n'));
    std::size_t paragraphStart = 0;
    double top = 0;
    for (const QString& paragraph : paragraphs) {
        QTextLayout layout(paragraph, qfont, &canvas);
        QTextOption option;
        option.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        std::vector<QTextLine> lines;
        double laidOutHeight = 0;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // Without wrapping the line gets a width of 1e9, and the real width serves only the
            // alignment.
            line.setLineWidth(wrap ? width : 1e9);
            laidOutHeight += line.height();
            lines.push_back(line);
        }
        layout.endLayout();
        if (lines.empty()) {
            // Qt lays out no line for some empty texts: the caret still has one to stand on.
            const double x = alignment == TextAlignment::Center ? width / 2 : alignment == TextAlignment::Right ? width : 0;
            const double height = font.lineHeight();
            m_paragraphFrames.push_back({0, top, width, height});
            // One stop is enough for the methods that read the first and last stop of a line
            // without checking.
            m_lines.push_back({top, lineSpacing, {{paragraphStart, x}}});
            top += height;
            paragraphStart += positionOfUtf16Index(paragraph, static_cast<int>(paragraph.size())) + 1;
            continue;
        }
        // As tall as the text view makes it, the lines centred in it as a label draws them.
        const double height = std::max(font.lineHeight(), std::ceil(laidOutHeight));
        m_paragraphFrames.push_back({0, top, width, height});
        // With two lines of spacing 15 in a height of 34, the first line starts 2 below the
        // paragraph's top.
        double lineTop = top + (height - lineSpacing * static_cast<double>(lines.size())) / 2;
        for (const QTextLine& qline : lines) {
            Line line;
            line.top = lineTop;
            line.height = lineSpacing;
            const double natural = qline.naturalTextWidth();
            m_naturalWidth = std::max(m_naturalWidth, natural);
            double offset = 0;
            if (alignment == TextAlignment::Center)
                offset = (width - natural) / 2;
            else if (alignment == TextAlignment::Right)
                offset = width - natural;
            const int end = qline.textStart() + qline.textLength();
            // The end is included, so the caret can stand after the last character. On a wrapped
            // line this stop has the same position as the first stop of the next line, which the
            // methods below have to allow for.
            for (int i = qline.textStart(); i <= end; ++i) {
                // Places inside a character built from several code points get no stop, so the
                // caret cannot split it.
                if (i < paragraph.size() && i > qline.textStart() && !layout.isValidCursorPosition(i))
                    continue;
                line.stops.push_back({paragraphStart + positionOfUtf16Index(paragraph, i), offset + qline.cursorToX(i)});
            }
            m_lines.push_back(std::move(line));
            lineTop += lineSpacing;
        }
        top += height;
        // The split took the line feed out, yet it holds a position: after a first paragraph "ab"
        // the next one starts at 3.
        paragraphStart += positionOfUtf16Index(paragraph, static_cast<int>(paragraph.size())) + 1;
    }
    m_height = top;
    // No line feed follows the last paragraph, so the one counted for it is taken off again.
    m_length = paragraphStart - 1;
}

std::size_t TextLines::lineIndexOf(std::size_t position) const
{
    // A position where a wrapped line breaks belongs to the line it starts.
    for (std::size_t i = m_lines.size(); i-- > 0;)
        if (!m_lines[i].stops.empty() && m_lines[i].stops.front().position <= position)
            return i;
    return 0;
}

// The first stop at or after the position gives the x, and a position past the line gets its last
// stop. The width is 0 because the caller decides how thick a caret is.
Rect TextLines::caretRect(std::size_t position) const
{
    if (m_lines.empty())
        return {};
    const Line& line = m_lines[lineIndexOf(position)];
    double x = line.stops.back().x;
    for (const Stop& stop : line.stops) {
        if (stop.position >= position) {
            x = stop.x;
            break;
        }
    }
    return {x, line.top, 0, line.height};
}

namespace {

// Needs at least one stop. At equal distance the earlier one wins: between stops at x 0 and 10, an
// x of 5 gives the first.
template<typename Stops>
std::size_t nearestStop(const Stops& stops, double x)
{
    std::size_t best = stops.front().position;
    double bestDistance = 1e18;
    for (const auto& stop : stops) {
        const double distance = std::abs(stop.x - x);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = stop.position;
        }
    }
    return best;
}

} // namespace

std::size_t TextLines::positionAt(Point point) const
{
    if (m_lines.empty())
        return 0;
    // Only lower edges are tested, so a point above the text falls on the first line and one below
    // it on the last.
    std::size_t index = m_lines.size() - 1;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (point.y < m_lines[i].top + m_lines[i].height) {
            index = i;
            break;
        }
    }
    return nearestStop(m_lines[index].stops, point.x);
}

std::size_t TextLines::positionOnAdjacentLine(std::size_t position, int direction, double x) const
{
    // Moving up from the first line goes to the start of the text, moving down from the last line
    // to its end.
    const std::size_t index = lineIndexOf(position);
    if (direction < 0 && index == 0)
        return 0;
    if (direction > 0 && index + 1 >= m_lines.size())
        return m_length;
    const Line& target = m_lines[direction < 0 ? index - 1 : index + 1];
    // The end of a wrapped line is the start of the next one: stay on the target line.
    auto stops = target.stops;
    const bool wrapsIntoNext = direction < 0 || index + 2 < m_lines.size();
    if (stops.size() > 1 && wrapsIntoNext) {
        // This is the line after the target: the current one when moving up, two further on when
        // moving down. If the target's stops run from 6 to 12 and that line starts at 12, stop 12
        // is dropped and 11 is the furthest reachable.
        const std::size_t nextIndex = direction < 0 ? index : index + 2;
        if (nextIndex < m_lines.size() && m_lines[nextIndex].stops.front().position == stops.back().position)
            stops.pop_back();
    }
    return nearestStop(stops, x);
}

TextRange TextLines::lineRange(std::size_t position) const
{
    if (m_lines.empty())
        return {};
    // A line feed is left out of the range: in "ab\ncd" position 1 gives location 0 and length 2,
    // and since the next line starts at 3, not 2, nothing more is cut.
    const std::size_t index = lineIndexOf(position);
    const Line& line = m_lines[index];
    std::size_t end = line.stops.back().position;
    // A wrapped line ends before the break (its trailing space), not at the next line's start.
    if (index + 1 < m_lines.size() && m_lines[index + 1].stops.front().position == end && line.stops.size() > 1)
        end = line.stops[line.stops.size() - 2].position;
    return {line.stops.front().position, end - line.stops.front().position};
}

std::vector<Rect> TextLines::selectionRects(TextRange range) const
{
    std::vector<Rect> rects;
    const std::size_t start = range.location;
    const std::size_t end = range.location + range.length;
    if (range.length == 0)
        return rects;
    for (const Line& line : m_lines) {
        const std::size_t lineStart = line.stops.front().position;
        const std::size_t lineEnd = line.stops.back().position;
        // An empty line has equal start and end and is let through when the range starts on it, so
        // that its line feed can show.
        if (lineEnd < start || lineStart > end || (lineEnd == start && lineStart != lineEnd))
            continue;
        // The edges start swapped and the selected stops pull them into place: in "abcd" a range
        // of location 1 and length 2 spans from the x of stop 1 to that of stop 3.
        double left = line.stops.back().x;
        double right = line.stops.front().x;
        for (const Stop& stop : line.stops) {
            if (stop.position >= start && stop.position <= end) {
                left = std::min(left, stop.x);
                right = std::max(right, stop.x);
            }
        }
        // A selected line feed shows as a little room after the line.
        if (end > lineEnd && lineStart <= end)
            right += 4;
        if (right > left)
            rects.push_back({left, line.top, right - left, line.height});
    }
    return rects;
}

} // namespace ui::detail
