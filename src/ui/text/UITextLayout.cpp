/*
 * Measures text, breaks it into lines and answers questions about the result. A measurer supplies
 * widths, a break finder supplies the places where lines may start, and a builder fills lines from
 * both; the TextLines constructor runs them over each paragraph and stores the lines from top to
 * bottom. The queries binary search those ordered lines and shape a single line when exact caret
 * places are needed. Callers count positions in code points, while ranges inside a paragraph are
 * UTF-16 indices, so each query converts between the two. The last shaped line is cached even by
 * const methods, so one TextLines object must be queried from one thread at a time.
 */
#include "private/UITextLayout.h"

#include "private/UIQt.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace ui::detail {

// Starts hidden and ignores touches, so the owner has to show it once it has a frame, and clicks
// reach the view beneath.
std::shared_ptr<View> textDecorationView(ZEQColor color)
{
    auto view = View::make();
    view->setBackgroundColor(color);
    view->setUserInteractionEnabled(false);
    view->setHidden(true);
    return view;
}

// Steps over whole code points, so the result never falls inside a surrogate pair; a lone
// surrogate counts as one position. In an "a", an emoji of two units and a "b", position 2 steps
// 0, 1, 3 and gives index 3. A position past the end gives the text's size.
int utf16Index(const QString& text, std::size_t position)
{
    int index = 0;
    while (position > 0 && index < text.size()) {
        index += text.at(index).isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate() ? 2 : 1;
        --position;
    }
    return index;
}

// The reverse of utf16Index: counts the units that begin a code point, which is each unit except
// the low half of a pair. For "a", a two-unit emoji and "b", index 3 gives 2, and so does index 2
// in the middle of the pair. An index past the end is cut to the size.
std::size_t positionOfUtf16Index(const QString& text, int index)
{
    std::size_t position = 0;
    for (int i = 0; i < std::min<int>(index, static_cast<int>(text.size())); ++i)
        position += !text.at(i).isLowSurrogate() || i == 0 || !text.at(i - 1).isHighSurrogate();
    return position;
}

namespace {

// The device every text is measured on: points are pixels at 72 dpi. Only read, from any thread.
const QImage& textLayoutCanvas()
{
    static const QImage canvas = makeCanvas(1, 1);
    return canvas;
}

// Pieces shaped on their own are remembered up to this length; longer ones are rare and their
// shaping is linear anyway.
constexpr int kRememberedPieceLength = 64;

bool isBreakingSpace(QChar c)
{
    // A no-break space counts as a space for QChar, so it is excluded by hand to keep it inside
    // its word. The plain space is tested first because it is the common case.
    return c == QLatin1Char(' ') || (c.isSpace() && c != QChar::Nbsp);
}

// The code points in text[from, to).
std::size_t codePointsBetween(const QString& text, int from, int to)
{
    // The unit before the range is looked at too, so a range that starts on the low half of a pair
    // does not count that pair again. Counts of adjoining ranges therefore add up to the count of
    // the whole.
    std::size_t count = 0;
    for (int i = from; i < to; ++i)
        count += !text.at(i).isLowSurrogate() || i == 0 || !text.at(i - 1).isHighSurrogate();
    return count;
}

} // namespace

// The table has one entry for each unit below 0x530, the upper bound of isSimple, and -1 marks an
// advance that is not measured yet. Without a device the shared canvas is used, so widths match
// those of the layouts made here.
TextMeasurer::TextMeasurer(const QFont& font, const QPaintDevice* device)
    : m_font(font)
    , m_metrics(font, const_cast<QPaintDevice*>(device ? device : &textLayoutCanvas()))
    , m_advances(0x530, -1.f)
{
}

// simpleAdvance uses an accepted unit directly as an index into a table of 0x530 entries, so
// accepting higher characters here also means enlarging that table.
bool TextMeasurer::isSimple(char16_t c)
{
    // Latin, Greek and Cyrillic letters, digits and punctuation: one glyph each, drawn by the
    // application's font. Soft hyphens, controls and combining marks are not.
    return (c >= 0x20 && c < 0x7f) || (c >= 0xa0 && c < 0x300 && c != 0xad) || (c >= 0x370 && c < 0x483) || (c >= 0x48a && c < 0x530);
}

// Call it only for units that isSimple accepts, as the index is not checked. The reference points
// into the table, so the first measurement is stored there and later calls only read it.
double TextMeasurer::simpleAdvance(char16_t c)
{
    float& advance = m_advances[c];
    if (advance < 0)
        advance = static_cast<float>(m_metrics.horizontalAdvance(QChar(c)));
    return advance;
}

// Plain characters are added one by one, so widths of adjoining plain ranges sum to the width of
// the whole, which the line builder relies on when it adds pieces. Needs 0 <= from <= to <= size;
// an empty range gives 0.
double TextMeasurer::width(const QString& text, int from, int to)
{
    double width = 0;
    int i = from;
    while (i < to) {
        const char16_t c = text.at(i).unicode();
        // A plain letter is left to the shaped branch when a non-plain, non-space unit follows,
        // since that may be a mark that joins it. In "cafe" plus a combining accent plus "s", the
        // c, a and f are added singly, then the e, the accent and the s are measured as one piece.
        if (isSimple(c) && !(i + 1 < to && !isSimple(text.at(i + 1).unicode()) && !text.at(i + 1).isSpace())) {
            width += simpleAdvance(c);
            ++i;
            continue;
        }
        // The rest of the word, shaped as a whole: marks join their letters, and scripts whose
        // letters change with their neighbours measure as they are drawn.
        int end = i + 1;
        // The search starts one past i, so the loop advances even when the unit at i is itself a
        // breaking space, such as a tab.
        while (end < to && !isBreakingSpace(text.at(end)))
            ++end;
        if (end - i <= kRememberedPieceLength) {
            const QString piece = text.mid(i, end - i);
            // The text alone is enough as a key because this measurer was set up for one font and
            // device. advanceAt keeps its single characters in the same map.
            auto found = m_shaped.constFind(piece);
            if (found == m_shaped.constEnd())
                found = m_shaped.insert(piece, m_metrics.horizontalAdvance(piece));
            width += *found;
        } else {
            width += m_metrics.horizontalAdvance(text.mid(i, end - i));
        }
        i = end;
    }
    return width;
}

// Measures one code point without its neighbours, so joined scripts and marks get only an
// approximate width. That is enough for the two searches below, which look for a place to cut and
// not for a final width.
double TextMeasurer::advanceAt(const QString& text, int index)
{
    const char16_t c = text.at(index).unicode();
    if (isSimple(c))
        return simpleAdvance(c);
    const int length = text.at(index).isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate() ? 2 : 1;
    const QString piece = text.mid(index, length);
    auto found = m_shaped.constFind(piece);
    if (found == m_shaped.constEnd())
        found = m_shaped.insert(piece, m_metrics.horizontalAdvance(piece));
    return *found;
}

// Goes on until the sum exceeds the limit, so the character that crosses it is included. With
// advances of 10 and a limit of 25 from index 0, the sums are 10, 20 and 30 and the result is 3.
// It returns the text's size if the limit is never passed, and from itself for a negative limit.
int TextMeasurer::endPastWidth(const QString& text, int from, double limit)
{
    double width = 0;
    int i = from;
    while (i < text.size() && width <= limit) {
        width += advanceAt(text, i);
        i += text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
    }
    return i;
}

// The same walk backwards. With advances of 10, a limit of 25 and to at 5, it returns 2. When it
// lands on the low half of a pair it steps once more, so the result is the start of a character.
int TextMeasurer::startPastWidth(const QString& text, int to, double limit)
{
    double width = 0;
    int i = to;
    while (i > 0 && width <= limit) {
        --i;
        if (text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())
            --i;
        width += advanceAt(text, i);
    }
    return i;
}

namespace {

// The places where a line may start, in order, each with whether a line must end there.
class UITextLayoutBreaks {
public:
    // The text is kept by reference and must outlive this object. The Unicode boundary finder is
    // only built when some character is not plain; for other text the short scan in next()
    // decides, and empty text takes that way too.
    explicit UITextLayoutBreaks(const QString& text)
        : m_text(text)
        , m_simple(std::all_of(text.begin(), text.end(), [](QChar c) { return TextMeasurer::isSimple(c.unicode()); }))
    {
        if (!m_simple)
            m_finder = std::make_unique<QTextBoundaryFinder>(QTextBoundaryFinder::Line, text);
    }

    // The next place after the last one (the text's length at the end), and whether it is forced.
    int next(bool* mandatory)
    {
        *mandatory = false;
        const int n = static_cast<int>(m_text.size());
        if (m_finder) {
            // The finder gives -1 when nothing is left, which becomes the text's length here. A
            // boundary at the very end is never reported as forced, because the caller closes the
            // last line itself.
            const qsizetype found = m_finder->toNextBoundary();
            if (found < 0 || found >= n)
                return n;
            *mandatory = m_finder->boundaryReasons().testFlag(QTextBoundaryFinder::MandatoryBreak);
            return static_cast<int>(found);
        }
        // Plain alphabetic text: after spaces, and after a hyphen between letters.
        for (int i = m_position + 1; i < n; ++i) {
            // For "ab-cd  ef" the calls return 3, 7 and 9: after the hyphen, after the whole run
            // of spaces, and at the end. A hyphen before a digit, or one with no letter in front
            // of it, gives no break, so "-5" stays together.
            const QChar before = m_text.at(i - 1);
            const QChar here = m_text.at(i);
            if ((before == QLatin1Char(' ') && here != QLatin1Char(' '))
                || (before == QLatin1Char('-') && i >= 2 && m_text.at(i - 2).isLetter() && here.isLetter())) {
                m_position = i;
                return i;
            }
        }
        m_position = n;
        return n;
    }

private:
    const QString& m_text;
    bool m_simple;
    int m_position = 0;
    std::unique_ptr<QTextBoundaryFinder> m_finder;
};

// Collects the lines of one paragraph.
struct UITextLayoutLineBuilder {
    const QString& text;
    TextMeasurer& measurer;
    double width;
    const std::function<void(const BrokenLine&)>& lines;
    BrokenLine current;
    double filled = 0; // the current line's width with its trailing spaces

    // A line that holds only spaces is not empty, because they have already added to filled.
    bool isEmpty() const { return current.contentEnd == current.from && filled == 0; }

    // The next line starts exactly where this one ends, so the lines cover the paragraph without
    // gaps or overlaps. The TextLines constructor depends on this when it counts positions from
    // line to line.
    void finishAt(int position)
    {
        current.to = position;
        lines(current);
        current = BrokenLine{position, position, position, 0};
        filled = 0;
    }

    // Adds text[from, to), which holds no place to break, a grapheme at a time: a line ends
    // before the grapheme that does not fit (a line takes at least one).
    void addGraphemes(int from, int to)
    {
        const bool simple = std::all_of(text.begin() + from, text.begin() + to,
                                        [](QChar c) { return TextMeasurer::isSimple(c.unicode()); });
        std::unique_ptr<QTextBoundaryFinder> finder;
        // The finder sees only the part beginning at from, so its positions are relative: from is
        // taken off when setting one and added back when reading one.
        if (!simple)
            finder = std::make_unique<QTextBoundaryFinder>(QTextBoundaryFinder::Grapheme, text.constData() + from, to - from);
        int start = from;
        while (start < to) {
            int end = start + 1;
            if (finder) {
                finder->setPosition(start - from);
                const qsizetype found = finder->toNextBoundary();
                end = found < 0 ? to : from + static_cast<int>(found);
            }
            const double advance = measurer.width(text, start, end);
            // With a width of 25 and graphemes of 10, two fill 20 and the third would make 30, so
            // it opens a new line. The emptiness test lets a grapheme wider than the line stand
            // alone; without it, a width of 0 would emit empty lines. The 0.01 absorbs rounding in
            // the summed widths.
            if (!isEmpty() && filled + advance > width + 0.01)
                finishAt(start);
            filled += advance;
            current.width = filled;
            current.contentEnd = end;
            start = end;
        }
    }
};

} // namespace

std::vector<BrokenLine> breakParagraph(const QString& paragraph, TextMeasurer& measurer, double width, bool wrap, bool anywhere)
{
    std::vector<BrokenLine> lines;
    breakParagraph(paragraph, measurer, width, wrap, anywhere, [&](const BrokenLine& line) { lines.push_back(line); });
    return lines;
}

// Fills lines greedily, one piece between two break places at a time, and passes each finished
// line to the callback in order. With anywhere set, a word that does not fit starts on the current
// line and is cut at the edge; otherwise it moves down whole and is cut only if it is wider than a
// full line. Even an empty paragraph gives one line, from 0 to 0.
void breakParagraph(const QString& paragraph, TextMeasurer& measurer, double width, bool wrap, bool anywhere,
                    const std::function<void(const BrokenLine&)>& line)
{
    const int n = static_cast<int>(paragraph.size());
    // Without wrapping the limit is a width no text reaches, so only forced breaks end a line. A
    // negative width counts as 0, which puts one grapheme on each line.
    UITextLayoutLineBuilder builder{paragraph, measurer, wrap ? std::max(width, 0.0) : 1e300, line, {}, 0};
    UITextLayoutBreaks breaks(paragraph);
    int start = 0;
    while (start < n) {
        bool mandatory = false;
        const int end = breaks.next(&mandatory);
        int contentEnd = end;
        // The piece is split into content and trailing spaces because only the content has to fit.
        // Line separators count as spaces too, so they are neither part of the content nor drawn.
        while (contentEnd > start && isBreakingSpace(paragraph.at(contentEnd - 1)))
            --contentEnd;
        const double content = measurer.width(paragraph, start, contentEnd);
        const double spaces = measurer.width(paragraph, contentEnd, end);
        // Say the width is 100, "hello" takes 50 and its space 10. The next word of 50 would reach
        // 110 and goes to one of the other branches, while at a width of 110 it still fits here.
        // An empty line always comes this way, as moving on to another empty line would gain
        // nothing.
        if (builder.isEmpty() || builder.filled + content <= builder.width + 0.01) {
            if (content > builder.width + 0.01 && builder.isEmpty()) {
                builder.addGraphemes(start, contentEnd);
            } else if (contentEnd > start) {
                builder.current.width = builder.filled + content;
                builder.current.contentEnd = contentEnd;
                builder.filled += content;
            }
        } else if (anywhere) {
            builder.addGraphemes(start, contentEnd);
        } else {
            // The line is closed before the word, so the builder is empty again and the word is
            // tested against the full width.
            builder.finishAt(start);
            if (content > builder.width + 0.01)
                builder.addGraphemes(start, contentEnd);
            else if (contentEnd > start) {
                builder.current.width = content;
                builder.current.contentEnd = contentEnd;
                builder.filled = content;
            }
        }
        // Spaces move the place where the next word would begin but not current.width, so they may
        // hang past the edge without causing a break, and alignment ignores them.
        builder.filled += spaces;
        if (mandatory && end < n)
            builder.finishAt(end);
        start = end;
    }
    // Closes the line still being filled; for an empty paragraph it is the only call and produces
    // its single line.
    builder.finishAt(n);
}

// Returns the width of the widest line, but stops as soon as one exceeds enough. A result up to
// enough is therefore the full answer, while a larger one only says that the text is wider than
// that. A negative limit returns 0 at once.
double textWidthUpTo(const std::string& text, const Font& font, double enough)
{
    TextMeasurer measurer(toQFont(font), nullptr);
    const QString all = QString::fromStdString(text);
    double widest = 0;
    qsizetype from = 0;
    while (widest <= enough) {
        const qsizetype feed = all.indexOf(QLatin1Char('\n'), from);
        const int end = static_cast<int>(feed < 0 ? all.size() : feed);
        // Pieces between spaces keep the measuring of long words linear and let it stop early.
        double width = 0;
        int start = static_cast<int>(from);
        while (start < end && width <= enough) {
            int next = start;
            while (next < end && !isBreakingSpace(all.at(next)))
                ++next;
            while (next < end && isBreakingSpace(all.at(next)))
                ++next;
            // A very long piece is cut just after the character that should pass the remaining
            // width, so the rest is not measured. That remainder is never negative inside this
            // loop, so endPastWidth takes at least one character and start always moves forward.
            if (next - start > 4096)
                next = std::min(end, measurer.endPastWidth(all, start, enough - width));
            width += measurer.width(all, start, next);
            start = next;
        }
        widest = std::max(widest, width);
        if (feed < 0)
            break;
        from = feed + 1;
    }
    return widest;
}

// Splits the text at line feeds, breaks each paragraph and stacks the results in one pass, keeping
// lines sorted by both top and position. Empty text still gives one paragraph with one line, and
// text ending in a line feed gets an empty last line where the caret can stand.
TextLines::TextLines(const std::string& text, const Font& font, double width, bool wrap, TextAlignment alignment)
    : m_font(toQFont(font))
{
    TextMeasurer measurer(m_font, &textLayoutCanvas());
    const double lineSpacing = measurer.metrics().lineSpacing();
    const double minimumHeight = font.lineHeight();
    m_ascent = measurer.metrics().ascent();
    const QString all = QString::fromStdString(text);
    // Room for more lines than most texts make: untouched room costs nothing, and growing a long
    // vector copies it.
    m_lines.reserve(static_cast<std::size_t>(all.size()) / 16 + 4);
    std::size_t paragraphStart = 0;
    double top = 0;
    qsizetype from = 0;
    while (true) {
        const qsizetype feed = all.indexOf(QLatin1Char('\n'), from);
        // Text without a line feed is stored as it is, sharing the string's data instead of
        // copying it. A length of -1 takes everything that is left.
        m_paragraphs.push_back(from == 0 && feed < 0 ? all : all.mid(from, feed < 0 ? -1 : feed - from));
        const QString& paragraph = m_paragraphs.back();
        const auto paragraphIndex = static_cast<std::uint32_t>(m_paragraphs.size() - 1);
        // Positions are counted once, line by line, as the lines follow each other; without
        // surrogate pairs they are the indices.
        const bool pairs = std::any_of(paragraph.begin(), paragraph.end(), [](QChar c) { return c.isSurrogate(); });
        const std::size_t firstLine = m_lines.size();
        std::size_t position = paragraphStart;
        int counted = 0;
        breakParagraph(paragraph, measurer, width, wrap, false, [&](const BrokenLine& range) {
            Line line;
            line.height = lineSpacing;
            line.paragraph = paragraphIndex;
            line.range = range;
            m_naturalWidth = std::max(m_naturalWidth, range.width);
            // range.width leaves out trailing spaces, so the visible text is what gets aligned. In
            // a width of 100 a line of 60 is moved by 20 when centred and by 40 when set right.
            if (alignment == TextAlignment::Center)
                line.offset = (width - range.width) / 2;
            else if (alignment == TextAlignment::Right)
                line.offset = width - range.width;
            // Take "a", a two-unit emoji, a space and "b", broken after the space. The first line
            // covers units 0 to 4 but positions 0 to 3, and the second covers units 4 to 5 and
            // positions 3 to 4. Counting on from the previous line keeps this linear for long
            // paragraphs.
            position += pairs ? codePointsBetween(paragraph, counted, range.from) : static_cast<std::size_t>(range.from - counted);
            line.startPosition = position;
            position += pairs ? codePointsBetween(paragraph, range.from, range.to) : static_cast<std::size_t>(range.to - range.from);
            counted = range.to;
            line.endPosition = position;
            m_lines.push_back(line);
        });
        // As tall as the text view makes it, the lines centred in it as a label draws them.
        const std::size_t count = m_lines.size() - firstLine;
        const double height = std::max(minimumHeight, std::ceil(lineSpacing * static_cast<double>(count)));
        m_paragraphFrames.push_back({0, top, width, height});
        // With a line spacing of 16.5 and a minimum height of 20, a single line gives a paragraph
        // 20 high and starts 1.75 below its top. Three lines need 49.5, rounded up to 50, and
        // start 0.25 below.
        double lineTop = top + (height - lineSpacing * static_cast<double>(count)) / 2;
        for (std::size_t i = firstLine; i < m_lines.size(); ++i, lineTop += lineSpacing)
            m_lines[i].top = lineTop;
        top += height;
        // The line feed has a position of its own between two paragraphs: in "ab\ncd" the second
        // one starts at 3. The last paragraph has no line feed after it, so m_length takes the
        // extra one off again.
        paragraphStart = position + 1;
        if (feed < 0)
            break;
        from = feed + 1;
    }
    m_height = top;
    m_length = paragraphStart - 1;
}

TextLines::~TextLines() = default;

// The index is not checked and must be below the number of lines, as for the other methods that
// take a line index.
double TextLines::lineTop(std::size_t index) const
{
    return m_lines[index].top;
}

double TextLines::lineBottom(std::size_t index) const
{
    return m_lines[index].top + m_lines[index].height;
}

std::pair<std::size_t, std::size_t> TextLines::linesBetween(double top, double bottom) const
{
    auto first = std::partition_point(m_lines.begin(), m_lines.end(), [&](const Line& line) { return line.top + line.height <= top; });
    auto end = std::partition_point(first, m_lines.end(), [&](const Line& line) { return line.top < bottom; });
    return {static_cast<std::size_t>(first - m_lines.begin()), static_cast<std::size_t>(end - m_lines.begin())};
}

void TextLines::drawLines(GraphicsContext& context, std::size_t first, std::size_t end, Point offset, ZEQColor color) const
{
    QPainter& painter = *context.impl().painter;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(m_font);
    painter.setPen(toQColor(color));
    for (std::size_t i = first; i < std::min(end, m_lines.size()); ++i) {
        const Line& line = m_lines[i];
        const QString& paragraph = m_paragraphs[line.paragraph];
        // Drawing stops at contentEnd, so trailing spaces and separators are skipped, and a line
        // without content draws nothing. The point given to drawText lies on the baseline, hence
        // the added ascent.
        if (line.range.contentEnd > line.range.from)
            painter.drawText(QPointF(offset.x + line.offset, offset.y + line.top + m_ascent),
                             paragraph.mid(line.range.from, line.range.contentEnd - line.range.from));
    }
    painter.restore();
}

// Holds one shaped line at a time, so repeated questions about the same line shape it once. The
// reference is good only until a call with another index, which destroys the layout; callers here
// keep it only while they work on a single line.
QTextLayout& TextLines::lineLayout(std::size_t index) const
{
    if (m_shapedLine != index || !m_shaped) {
        const Line& line = m_lines[index];
        // The trailing spaces are included so that the caret can stand among them. The layout
        // knows only this line, so its indices start at 0 and callers must subtract range.from.
        m_shaped = std::make_unique<QTextLayout>(m_paragraphs[line.paragraph].mid(line.range.from, line.range.to - line.range.from), m_font,
                                                 const_cast<QImage*>(&textLayoutCanvas()));
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        m_shaped->setTextOption(option);
        m_shaped->beginLayout();
        QTextLine shaped = m_shaped->createLine();
        if (shaped.isValid())
            shaped.setLineWidth(1e9);
        m_shaped->endLayout();
        m_shapedLine = index;
    }
    return *m_shaped;
}

// Moves a paragraph index forward to a place where the caret may stand, at most to the line's end.
// In "e" plus a combining accent plus "x", index 1 becomes 2. The line's start is accepted without
// shaping.
int TextLines::nextStop(std::size_t index, int u) const
{
    const BrokenLine& range = m_lines[index].range;
    if (u <= range.from)
        return range.from;
    QTextLayout& layout = lineLayout(index);
    while (u < range.to && !layout.isValidCursorPosition(u - range.from))
        ++u;
    return std::min(u, range.to);
}

// Moves backward instead: for the same text index 1 becomes 0. The line's end is accepted without
// shaping.
int TextLines::previousStop(std::size_t index, int u) const
{
    const BrokenLine& range = m_lines[index].range;
    if (u >= range.to)
        return range.to;
    QTextLayout& layout = lineLayout(index);
    while (u > range.from && !layout.isValidCursorPosition(u - range.from))
        --u;
    return std::max(u, range.from);
}

// Where text of both directions is mixed, x does not grow steadily with u, so callers compare the
// results and do not assume an order.
double TextLines::stopX(std::size_t index, int u) const
{
    const Line& line = m_lines[index];
    QTextLayout& layout = lineLayout(index);
    if (layout.lineCount() == 0)
        return line.offset;
    return line.offset + layout.lineAt(0).cursorToX(u - line.range.from);
}

// Positions before or after the line are held to its ends. Only this line's text is walked, so the
// cost depends on the line and not on how far into the paragraph it lies.
int TextLines::utf16InLine(std::size_t index, std::size_t position) const
{
    const Line& line = m_lines[index];
    if (position <= line.startPosition)
        return line.range.from;
    return std::min(line.range.to, line.range.from
                                       + utf16Index(m_paragraphs[line.paragraph].mid(line.range.from, line.range.to - line.range.from),
                                                    position - line.startPosition));
}

std::size_t TextLines::positionInLine(std::size_t index, int u) const
{
    const Line& line = m_lines[index];
    return line.startPosition + codePointsBetween(m_paragraphs[line.paragraph], line.range.from, u);
}

std::size_t TextLines::lineIndexOf(std::size_t position) const
{
    // A position where a wrapped line breaks belongs to the line it starts.
    auto after = std::partition_point(m_lines.begin(), m_lines.end(), [&](const Line& line) { return line.startPosition <= position; });
    return after == m_lines.begin() ? 0 : static_cast<std::size_t>(after - m_lines.begin()) - 1;
}

Rect TextLines::caretRect(std::size_t position) const
{
    if (m_lines.empty())
        return {};
    const std::size_t index = lineIndexOf(position);
    const Line& line = m_lines[index];
    // A position past the text's end goes to the end of the last line. One inside a grapheme moves
    // forward to the next stop, so the caret is never drawn within a character.
    const int u = position > line.endPosition ? line.range.to : nextStop(index, utf16InLine(index, position));
    return {stopX(index, u), line.top, 0, line.height};
}

std::size_t TextLines::nearestStop(std::size_t index, double x, bool withoutEnd) const
{
    const Line& line = m_lines[index];
    const BrokenLine& range = line.range;
    // With withoutEnd set, the stop at the line's end is left out: for "ab " the last choice is 2,
    // in front of the space. Otherwise a click or move could return a position that lineIndexOf
    // assigns to the next line.
    const int last = withoutEnd && range.to > range.from ? previousStop(index, range.to - 1) : range.to;
    QTextLayout& layout = lineLayout(index);
    int guess = range.from;
    if (layout.lineCount() > 0)
        guess = range.from + layout.lineAt(0).xToCursor(x - line.offset);
    guess = std::clamp(guess, range.from, last);
    // The shaped line's answer and its neighbours: the nearest of them, the first on a tie.
    int candidates[3] = {guess > range.from ? previousStop(index, guess - 1) : range.from, nextStop(index, guess), 0};
    candidates[2] = candidates[1] < last ? nextStop(index, candidates[1] + 1) : candidates[1];
    int best = candidates[0];
    double bestDistance = 1e18;
    for (int candidate : candidates) {
        candidate = std::min(candidate, last);
        const double distance = std::abs(stopX(index, candidate) - x);
        // With stops at 10 and 20 and x at 15 both are 5 away, and the lower index wins, whatever
        // the order of the candidates.
        if (distance < bestDistance || (distance == bestDistance && candidate < best)) {
            bestDistance = distance;
            best = candidate;
        }
    }
    return positionInLine(index, best);
}

std::size_t TextLines::positionAt(Point point) const
{
    if (m_lines.empty())
        return 0;
    // A point above the text goes to the first line and one below it to the last. A line's lower
    // edge, and any gap under it, belong to the following line.
    auto found = std::partition_point(m_lines.begin(), m_lines.end(), [&](const Line& line) { return point.y >= line.top + line.height; });
    const std::size_t index = found == m_lines.end() ? m_lines.size() - 1 : static_cast<std::size_t>(found - m_lines.begin());
    return nearestStop(index, point.x, false);
}

// Moving up from the first line goes to the start of the text, and moving down from the last goes
// to its end, whatever x is.
std::size_t TextLines::positionOnAdjacentLine(std::size_t position, int direction, double x) const
{
    const std::size_t index = lineIndexOf(position);
    if (direction < 0 && index == 0)
        return 0;
    if (direction > 0 && index + 1 >= m_lines.size())
        return m_length;
    const std::size_t targetIndex = direction < 0 ? index - 1 : index + 1;
    const Line& target = m_lines[targetIndex];
    // The end of a wrapped line is the start of the next one: stay on the target line.
    bool withoutEnd = false;
    const bool wrapsIntoNext = direction < 0 || index + 2 < m_lines.size();
    if (target.range.to > target.range.from && wrapsIntoNext) {
        // Lines of one paragraph share a position where they meet, while a line feed leaves a
        // difference of one. In "aaa bbb\nccc" wrapped after the space, going up from "bbb" finds
        // 4 on both sides and leaves the end out; going up from "ccc" compares 8 with 7, so the
        // end of "bbb" can be reached.
        const std::size_t nextIndex = direction < 0 ? index : index + 2;
        withoutEnd = nextIndex < m_lines.size() && m_lines[nextIndex].startPosition == target.endPosition;
    }
    return nearestStop(targetIndex, x, withoutEnd);
}

TextRange TextLines::lineRange(std::size_t position) const
{
    if (m_lines.empty())
        return {};
    const std::size_t index = lineIndexOf(position);
    const Line& line = m_lines[index];
    std::size_t end = line.endPosition;
    // A wrapped line ends before the break (its trailing space), not at the next line's start.
    if (index + 1 < m_lines.size() && m_lines[index + 1].startPosition == end && line.range.to > line.range.from)
        end = positionInLine(index, previousStop(index, line.range.to - 1));
    return {line.startPosition, end - line.startPosition};
}

// Gives at most one rectangle per line, in layout coordinates and from top to bottom. An empty
// range gives none.
std::vector<Rect> TextLines::selectionRects(TextRange range) const
{
    std::vector<Rect> rects;
    const std::size_t start = range.location;
    const std::size_t end = range.location + range.length;
    if (range.length == 0)
        return rects;
    auto first = std::partition_point(m_lines.begin(), m_lines.end(), [&](const Line& line) { return line.endPosition < start; });
    for (std::size_t index = static_cast<std::size_t>(first - m_lines.begin()); index < m_lines.size(); ++index) {
        const Line& line = m_lines[index];
        const std::size_t lineStart = line.startPosition;
        const std::size_t lineEnd = line.endPosition;
        if (lineStart > end)
            break;
        // A line that only ends where the range starts is skipped, but an empty line there is kept
        // so that its line feed can show. In "ab\n\ncd" the range from 3 to 4 selects only the
        // empty line and gives one rectangle 4 wide.
        if (lineEnd < start || (lineEnd == start && lineStart != lineEnd))
            continue;
        // The stops inside the range: the first at or after its start, the last at or before its end.
        const int firstStop = nextStop(index, utf16InLine(index, std::max(start, lineStart)));
        const int lastStop = previousStop(index, utf16InLine(index, std::min(end, lineEnd)));
        // The edges start swapped, so if the range holds no caret stop, as between two marks on
        // one letter, right lies left of left in left-to-right text and nothing is added.
        double left = stopX(index, line.range.to);
        double right = stopX(index, line.range.from);
        if (firstStop <= lastStop) {
            const double a = stopX(index, firstStop);
            const double b = stopX(index, lastStop);
            left = std::min(a, b);
            right = std::max(a, b);
            // Text of both directions is not in the order of its positions on the line: the
            // stops between count too (all of them on a line short enough, else the line's
            // whole breadth).
            const QString& paragraph = m_paragraphs[line.paragraph];
            const bool mixed = std::any_of(paragraph.begin() + line.range.from, paragraph.begin() + line.range.to, [](QChar c) {
                const auto direction = c.direction();
                return direction == QChar::DirR || direction == QChar::DirAL || direction == QChar::DirRLE || direction == QChar::DirRLO
                       || direction == QChar::DirRLI;
            });
            if (mixed && lastStop - firstStop > 1) {
                if (line.range.to - line.range.from <= 512) {
                    // Both end stops are counted already, so this visits only those strictly
                    // between them and widens the rectangle as needed.
                    for (int u = nextStop(index, firstStop + 1); u < lastStop; u = nextStop(index, u + 1)) {
                        left = std::min(left, stopX(index, u));
                        right = std::max(right, stopX(index, u));
                    }
                } else {
                    left = std::min(left, line.offset);
                    right = std::max(right, line.offset + line.range.width);
                }
            }
        }
        // A selected line feed shows as a little room after the line.
        if (end > lineEnd && lineStart <= end)
            right += 4;
        // The extra room is also added where a line wraps and the selection continues past its
        // end. A line with no breadth after all this gets no rectangle.
        if (right > left)
            rects.push_back({left, line.top, right - left, line.height});
    }
    return rects;
}

} // namespace ui::detail
