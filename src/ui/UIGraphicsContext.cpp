/*
 * Draws shapes, images and text by handing each call to the QPainter in Impl, with the arguments
 * converted to Qt's types. Transform, clip and opacity live in that painter, so changes last until
 * the matching restore, and save and restore must be paired. Text takes a longer way: layoutLines
 * breaks it into strings, then drawText measures and places them one by one.
 */
#include "UIGraphicsContext.h"

#include "ZEQImageQt.h"
#include "private/UIQt.h"

#include <QFontMetricsF>
#include <QTextLayout>

namespace ui {

// The painter belongs to the caller and must outlive the context.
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
    // QPainter counts in degrees: pi / 2 becomes 90.
    m_impl.painter->rotate(radians * 180.0 / M_PI);
}

void GraphicsContext::concat(const AffineTransform& t)
{
    // The last argument combines t with the current transform; without it, t would replace the
    // translations and scales made so far.
    m_impl.painter->setTransform(QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty), true);
}

void GraphicsContext::setAlpha(double alpha)
{
    // Replaces the opacity rather than multiplying it: 0.5 set twice is still 0.5.
    m_impl.painter->setOpacity(alpha);
}

void GraphicsContext::clipToRect(const Rect& rect)
{
    // Intersecting can only shrink the clip; the way back to a larger one is restore.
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
    // The pen is centred on the path, so a width of 4 covers 2 on either side.
    QPen pen(detail::toQColor(color), lineWidth);
    pen.setCapStyle(cap == LineCap::Round ? Qt::RoundCap : cap == LineCap::Square ? Qt::SquareCap : Qt::FlatCap);
    m_impl.painter->setRenderHint(QPainter::Antialiasing);
    m_impl.painter->strokePath(detail::toQPainterPath(path), pen);
}

void GraphicsContext::drawImage(const ZEQImage& image, const Rect& rect)
{
    if (image.isNull())
        return;
    m_impl.painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The whole image is stretched to the rectangle; its proportions are kept only if the caller's
    // rectangle has them.
    m_impl.painter->drawImage(detail::toQRectF(rect), ZEQImageQt::toQImage(image));
}

namespace {

// The lines of the text as they fit the width: wrapped as asked, the last line shortened with an
// ellipsis when text is left over.
std::vector<QString> layoutLines(const QString& text, const QFont& font, double width, const TextStyle& style, const QPaintDevice* device)
{
    QFontMetricsF metrics(font, device);
    std::vector<QString> lines;
    bool truncates = style.lineBreakMode == LineBreakMode::TruncateHead || style.lineBreakMode == LineBreakMode::TruncateTail ||
                     style.lineBreakMode == LineBreakMode::TruncateMiddle;
    if (style.numberOfLines == 1) {
        // Text after the first line break is dropped without an ellipsis: "One\nTwo" gives "One".
        QString line = text.section('\n', 0, 0);
        if (truncates) {
            Qt::TextElideMode mode = style.lineBreakMode == LineBreakMode::TruncateHead ? Qt::ElideLeft
                                     : style.lineBreakMode == LineBreakMode::TruncateMiddle ? Qt::ElideMiddle
                                                                                             : Qt::ElideRight;
            line = metrics.elidedText(line, mode, width);
        }
        lines.push_back(line);
        return lines;
    }
    QTextLayout layout(text, font, const_cast<QPaintDevice*>(device));
    QTextOption option;
    option.setWrapMode(style.lineBreakMode == LineBreakMode::CharWrap ? QTextOption::WrapAnywhere : QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides how much text the line takes, so it must be set before the length is
        // read or the next line is created.
        line.setLineWidth(width);
        // The last line allowed takes over the whole rest of the text. With a limit of 3 this
        // happens once two lines are stored; a limit of 0 never gets here and wraps to the end.
        if (style.numberOfLines > 0 && static_cast<int>(lines.size()) == style.numberOfLines - 1) {
            QString rest = text.mid(line.textStart());
            // The rest is drawn as a single line, so its line breaks become spaces.
            rest.replace('\n', ' ');
            lines.push_back(truncates ? metrics.elidedText(rest, Qt::ElideRight, width) : text.mid(line.textStart(), line.textLength()));
            break;
        }
        // A space left at the wrapping point would count in the measured width and push centred or
        // right-aligned lines off their place.
        lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

} // namespace

void GraphicsContext::drawText(const std::string& text, const Rect& rect, const TextStyle& style)
{
    if (text.empty())
        return;
    QPainter& painter = *m_impl.painter;
    QFont font = detail::toQFont(style.font);
    font.setStrikeOut(style.strikethrough);
    // Measuring uses this one-pixel canvas and not the painter's own device, so line breaks do not
    // depend on where the text is drawn.
    QImage metricsCanvas = detail::makeCanvas(1, 1);
    QFontMetricsF metrics(font, &metricsCanvas);
    auto lines = layoutLines(QString::fromStdString(text), font, rect.width(), style, &metricsCanvas);
    double lineHeight = metrics.lineSpacing();
    double totalHeight = lineHeight * static_cast<double>(lines.size());
    // Centres the block: 3 lines of 20 in a height of 100 start 20 below the top. A block taller
    // than the rectangle overflows equally above and below.
    double top = rect.minY() + (rect.height() - totalHeight) / 2;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    auto drawLines = [&](double dx, double dy, const QColor& color) {
        painter.setPen(color);
        // drawText takes the baseline as its y, hence the ascent on top of the block's upper edge.
        double y = top + metrics.ascent();
        for (const QString& line : lines) {
            double lineWidth = metrics.horizontalAdvance(line);
            double x = rect.minX();
            if (style.alignment == TextAlignment::Center)
                x += (rect.width() - lineWidth) / 2;
            else if (style.alignment == TextAlignment::Right)
                x += rect.width() - lineWidth;
            painter.drawText(QPointF(x + dx, y + dy), line);
            y += lineHeight;
        }
    };
    // The shadow goes first so that the text covers it.
    if (style.shadowColor)
        drawLines(style.shadowOffset.width, style.shadowOffset.height, detail::toQColor(*style.shadowColor));
    drawLines(0, 0, detail::toQColor(style.color));
    painter.restore();
}

} // namespace ui
