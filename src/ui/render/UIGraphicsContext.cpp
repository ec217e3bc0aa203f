#include "UIGraphicsContext.h"

#include "ZEQImageQt.h"
#include "private/UIQt.h"
#include "private/UIRenderState.h"
#include "private/UITextLayout.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <optional>

namespace ui {

GraphicsContext::GraphicsContext(Impl& impl)
    : m_impl(impl)
{
}

GraphicsContext::~GraphicsContext() = default;

void GraphicsContext::save()
{
    m_impl.painter->save();
}

void GraphicsContext::restore()
{
    m_impl.painter->restore();
}

void GraphicsContext::translate(double dx, double dy)
{
    m_impl.painter->translate(dx, dy);
}

void GraphicsContext::scale(double sx, double sy)
{
    m_impl.painter->scale(sx, sy);
}

void GraphicsContext::rotate(double radians)
{
    m_impl.painter->rotate(radians * 180.0 / M_PI);
}

void GraphicsContext::concat(const AffineTransform& t)
{
    m_impl.painter->setTransform(QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty), true);
}

void GraphicsContext::setAlpha(double alpha)
{
    m_impl.painter->setOpacity(alpha);
}

void GraphicsContext::clipToRect(const Rect& rect)
{
    m_impl.painter->setClipRect(detail::toQRectF(rect), Qt::IntersectClip);
}

void GraphicsContext::clipToPath(const BezierPath& path)
{
    m_impl.painter->setClipPath(detail::toQPainterPath(path), Qt::IntersectClip);
}

void GraphicsContext::fillRect(const Rect& rect, ZEQColor color)
{
    m_impl.painter->fillRect(detail::toQRectF(rect), detail::toQColor(color));
}

void GraphicsContext::fillPath(const BezierPath& path, ZEQColor color)
{
    m_impl.painter->setRenderHint(QPainter::Antialiasing);
    m_impl.painter->fillPath(detail::toQPainterPath(path), detail::toQColor(color));
}

void GraphicsContext::strokePath(const BezierPath& path, ZEQColor color, double lineWidth, LineCap cap)
{
    QPen pen(detail::toQColor(color), lineWidth);
    pen.setCapStyle(cap == LineCap::Round ? Qt::RoundCap : cap == LineCap::Square ? Qt::SquareCap : Qt::FlatCap);
    m_impl.painter->setRenderHint(QPainter::Antialiasing);
    m_impl.painter->strokePath(detail::toQPainterPath(path), pen);
}

void GraphicsContext::drawImage(const ZEQImage& image, const Rect& rect)
{
    if (image.isNull())
        return;
    const QImage picture = ZEQImageQt::toQImage(image);
    detail::countDrawnPicture(*m_impl.painter, detail::toQRectF(rect), picture.size());
    m_impl.painter->setRenderHint(QPainter::SmoothPixmapTransform);
    m_impl.painter->drawImage(detail::toQRectF(rect), picture);
}

namespace {

// A line to draw: its text and its width, measured as it was laid out.
struct UIGraphicsDrawnLine {
    QString text;
    double width = 0;
};

// How far past the visible width a line cut short for drawing still reaches, so that measuring
// without kerning never shows its cut end.
constexpr double kTextCutMargin = 64;

// The part of a line too long to show whole that can be seen in [left, right) when it starts at
// x: its text and where it starts.
std::pair<QString, double> visiblePartOfLine(const QString& line, double x, double left, double right, detail::TextMeasurer& measurer)
{
    int start = 0;
    double startX = x;
    if (left - x > kTextCutMargin) {
        start = measurer.endPastWidth(line, 0, left - x - kTextCutMargin);
        startX = x + measurer.width(line, 0, start);
    }
    const int end = measurer.endPastWidth(line, start, right - startX + kTextCutMargin);
    return {line.mid(start, end - start), startX};
}

// The text cut to what eliding it to the width can keep: a few times the width from the end or
// ends that stay (eliding a text of millions of characters shapes all of them).
QString cutForEliding(const QString& line, Qt::TextElideMode mode, double width, detail::TextMeasurer& measurer)
{
    const double keep = width * 2 + kTextCutMargin;
    if (line.size() < 256)
        return line;
    const int headEnd = measurer.endPastWidth(line, 0, keep);
    const int tailStart = measurer.startPastWidth(line, static_cast<int>(line.size()), keep);
    if (headEnd >= tailStart)
        return line;
    if (mode == Qt::ElideRight)
        return line.left(headEnd);
    if (mode == Qt::ElideLeft)
        return line.mid(tailStart);
    return line.left(headEnd) + line.mid(tailStart);
}

// A line of a paragraph as wrapping placed it.
struct UIGraphicsPlacedLine {
    const QString* paragraph;
    detail::BrokenLine range;
};

// The lines as they fit the width: wrapped as asked, the last line shortened with an ellipsis
// when text is left over. Lines are kept as places in the text; only the ones in view are drawn.
// The placed lines point into the paragraphs: the whole is filled where it stays.
struct UIGraphicsTextLines {
    std::vector<QString> paragraphs;
    std::vector<UIGraphicsPlacedLine> placed;
    std::optional<UIGraphicsDrawnLine> last; // the line that ends the text early, drawn instead of the rest

    std::size_t count() const { return placed.size() + (last ? 1 : 0); }
};

// The text up to its first line feed, elided to the width when the style truncates.
UIGraphicsDrawnLine layOutSingleTextLine(const QString& all, LineBreakMode lineBreakMode, bool truncates, double width,
                                         detail::TextMeasurer& measurer)
{
    const qsizetype feed = all.indexOf(QLatin1Char('\n'));
    QString line = feed < 0 ? all : all.left(feed);
    if (truncates) {
        Qt::TextElideMode mode = lineBreakMode == LineBreakMode::TruncateHead     ? Qt::ElideLeft
                                 : lineBreakMode == LineBreakMode::TruncateMiddle ? Qt::ElideMiddle
                                                                                  : Qt::ElideRight;
        line = measurer.metrics().elidedText(cutForEliding(line, mode, width, measurer), mode, width);
    }
    const double lineWidth = measurer.width(line, 0, static_cast<int>(line.size()));
    return UIGraphicsDrawnLine{std::move(line), lineWidth};
}

// The text's paragraphs, split at its line feeds.
void splitTextParagraphs(const QString& all, std::vector<QString>& paragraphs)
{
    qsizetype from = 0;
    while (true) {
        const qsizetype feed = all.indexOf(QLatin1Char('\n'), from);
        paragraphs.push_back(all.mid(from, feed < 0 ? -1 : feed - from));
        if (feed < 0)
            break;
        from = feed + 1;
    }
}

// The paragraphs wrapped to the width, up to the style's number of lines; the last line allowed
// takes the rest of the text, elided when the style truncates.
void layOutWrappedTextLines(const QString& all, const TextStyle& style, bool truncates, double width, detail::TextMeasurer& measurer,
                            UIGraphicsTextLines& lines)
{
    splitTextParagraphs(all, lines.paragraphs);
    qsizetype paragraphStart = 0;
    for (const QString& paragraph : lines.paragraphs) {
        for (const detail::BrokenLine& range :
             detail::breakParagraph(paragraph, measurer, width, true, style.lineBreakMode == LineBreakMode::CharWrap)) {
            if (style.numberOfLines > 0 && static_cast<int>(lines.placed.size()) == style.numberOfLines - 1) {
                QString rest;
                if (truncates) {
                    rest = cutForEliding(all.mid(paragraphStart + range.from), Qt::ElideRight, width, measurer);
                    rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
                    rest = measurer.metrics().elidedText(rest, Qt::ElideRight, width);
                } else {
                    rest = paragraph.mid(range.from, range.to - range.from);
                }
                const double restWidth = measurer.width(rest, 0, static_cast<int>(rest.size()));
                lines.last = UIGraphicsDrawnLine{std::move(rest), restWidth};
                break;
            }
            lines.placed.push_back({&paragraph, range});
        }
        if (lines.last)
            break;
        paragraphStart += paragraph.size() + 1;
    }
}

// The laid-out lines placed in the text's rectangle, the ones from firstVisible to endVisible in
// view.
struct UIGraphicsTextPainting {
    QPainter& painter;
    detail::TextMeasurer& measurer;
    const UIGraphicsTextLines& lines;
    const Rect& rect;
    const QRectF& visible;
    TextAlignment alignment;
    double top;
    double lineHeight;
    std::size_t firstVisible;
    std::size_t endVisible;

    // Draws the lines in view in one colour, moved by (dx, dy) (for the shadow).
    void drawLines(double dx, double dy, const QColor& color) const
    {
        const std::vector<UIGraphicsPlacedLine>& placed = lines.placed;
        painter.setPen(color);
        for (std::size_t i = firstVisible; i < endVisible; ++i) {
            const bool isLast = i == placed.size();
            const QString text = isLast ? lines.last->text
                                        : placed[i].paragraph->mid(placed[i].range.from, placed[i].range.contentEnd - placed[i].range.from);
            const double lineWidth = isLast ? lines.last->width : placed[i].range.width;
            double x = rect.minX();
            if (alignment == TextAlignment::Center)
                x += (rect.width() - lineWidth) / 2;
            else if (alignment == TextAlignment::Right)
                x += rect.width() - lineWidth;
            const double y = top + lineHeight * static_cast<double>(i) + measurer.metrics().ascent();
            if (text.size() > 256 && lineWidth > visible.width() * 2) {
                const auto [part, partX] = visiblePartOfLine(text, x, visible.left(), visible.right(), measurer);
                painter.drawText(QPointF(partX + dx, y + dy), part);
            } else {
                painter.drawText(QPointF(x + dx, y + dy), text);
            }
        }
    }
};

} // namespace

void GraphicsContext::drawText(const std::string& text, const Rect& rect, const TextStyle& style)
{
    if (text.empty())
        return;
    QPainter& painter = *m_impl.painter;
    QFont font = detail::toQFont(style.font);
    font.setStrikeOut(style.strikethrough);
    detail::TextMeasurer measurer(font, nullptr);
    const QFontMetricsF& metrics = measurer.metrics();
    const QString all = QString::fromStdString(text);
    const double lineHeight = metrics.lineSpacing();
    const bool truncates = style.lineBreakMode == LineBreakMode::TruncateHead || style.lineBreakMode == LineBreakMode::TruncateTail
                           || style.lineBreakMode == LineBreakMode::TruncateMiddle;
    // Only what can be seen is drawn: the text's rectangle within the painter's clip.
    QRectF visible = detail::toQRectF(rect);
    if (painter.hasClipping())
        visible &= painter.clipBoundingRect();

    UIGraphicsTextLines lines;
    if (style.numberOfLines == 1)
        lines.last = layOutSingleTextLine(all, style.lineBreakMode, truncates, rect.width(), measurer);
    else
        layOutWrappedTextLines(all, style, truncates, rect.width(), measurer, lines);
    const std::size_t count = lines.count();
    const double top = rect.minY() + (rect.height() - lineHeight * static_cast<double>(count)) / 2;
    const auto firstVisible = static_cast<std::size_t>(
        std::clamp(std::floor((visible.top() - top) / lineHeight), 0.0, static_cast<double>(count)));
    const auto endVisible = static_cast<std::size_t>(
        std::clamp(std::ceil((visible.bottom() - top) / lineHeight), 0.0, static_cast<double>(count)));

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    const UIGraphicsTextPainting painting{painter,         measurer, lines,      rect,         visible,
                                          style.alignment, top,      lineHeight, firstVisible, endVisible};
    if (style.shadowColor)
        painting.drawLines(style.shadowOffset.width, style.shadowOffset.height, detail::toQColor(*style.shadowColor));
    painting.drawLines(0, 0, detail::toQColor(style.color));
    painter.restore();
}

} // namespace ui
