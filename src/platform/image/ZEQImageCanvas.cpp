#include "ZEQImageCanvas.h"

#include "ZEQFonts.h"
#include "ZEQImageQt.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// Canvases measure text at 72 dots per inch, so that one point of font size is one unit of the
// canvas's point coordinates; the painter's scale then turns points into pixels.
constexpr int kDotsPerMeterAt72DPI = 2835;

int pixelsFor(double points, double scale)
{
    double pixels = points * scale;
    // Truncated, with room for the rounding error of sizes such as 0.1 x 30.
    return pixels > 0 ? static_cast<int>(std::floor(pixels + 1e-6)) : 0;
}

QRectF toQRect(const ZEQRect& rect)
{
    return QRectF(rect.x, rect.y, rect.width, rect.height);
}

QColor toQColor(const ZEQColor& color)
{
    return QColor::fromRgbF(static_cast<float>(std::clamp(color.red, 0.0, 1.0)), static_cast<float>(std::clamp(color.green, 0.0, 1.0)),
                            static_cast<float>(std::clamp(color.blue, 0.0, 1.0)), static_cast<float>(std::clamp(color.alpha, 0.0, 1.0)));
}

QFont toQFont(const ZEQFont& font)
{
    QFont qfont;
    QStringList families;
    if (!font.name.empty())
        families << QString::fromStdString(font.name);
    for (const std::string& family : ZEQFonts::familiesWithFallback(ZEQFonts::kApplicationFontFamily))
        families << QString::fromStdString(family);
    qfont.setFamilies(families);
    qfont.setPointSizeF(std::max(font.pointSize, 0.5));
    if (font.bold)
        qfont.setWeight(QFont::Bold);
    // Unhinted outlines scale linearly, so that a fitted size measures the same at every scale.
    qfont.setHintingPreference(QFont::PreferNoHinting);
    return qfont;
}

Qt::Alignment toQAlignment(ZEQTextAlignment alignment)
{
    switch (alignment) {
    case ZEQTextAlignment::Center:
        return Qt::AlignHCenter;
    case ZEQTextAlignment::Right:
        return Qt::AlignRight;
    case ZEQTextAlignment::Left:
        break;
    }
    return Qt::AlignLeft;
}

struct LaidOutText {
    std::unique_ptr<QTextLayout> layout;
    double height = 0;
    bool fits = false;
};

LaidOutText layOut(const QString& text, const QFont& font, const ZEQAttributedText& attributes, QPaintDevice* device, ZEQRect rect,
                   QTextOption::WrapMode wrapMode)
{
    LaidOutText result;
    result.layout = std::make_unique<QTextLayout>(text, font, device);
    QTextOption option(toQAlignment(attributes.alignment));
    option.setWrapMode(wrapMode);
    result.layout->setTextOption(option);
    result.layout->beginLayout();
    double y = 0;
    bool widthFits = true;
    for (;;) {
        QTextLine line = result.layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(rect.width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        // A word longer than the line stays whole under word wrapping and sticks out.
        widthFits = widthFits && line.naturalTextWidth() <= rect.width + 0.01;
    }
    result.layout->endLayout();
    result.height = y;
    result.fits = widthFits && y <= rect.height + 0.01;
    return result;
}

// The start of the text that the rectangle can show at the point size: lines never hold more
// than the rectangle's width once words longer than a line are broken, so text past as many
// widths as lines fit is never drawn. Fitting a card's term of millions of characters would
// otherwise lay all of it out several times over. The characters' advances are summed without
// shaping, with room to spare for what shaping changes.
QString showableText(const QString& text, QFont font, double pointSize, ZEQRect rect, QPaintDevice* device)
{
    if (text.size() < 512)
        return text;
    font.setPointSizeF(std::max(pointSize, 0.5));
    const QFontMetricsF metrics(font, device);
    const double lines = std::ceil(rect.height / std::max(metrics.lineSpacing(), 0.1)) + 2;
    const double limit = lines * rect.width * 1.5 + 100;
    QHash<QString, double> advances;
    double width = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        const QString character = text.mid(i, length);
        auto found = advances.constFind(character);
        if (found == advances.constEnd())
            found = advances.insert(character, metrics.horizontalAdvance(character));
        width += *found;
        i += length;
        if (width > limit)
            return text.left(i);
    }
    return text;
}

} // namespace

struct ZEQImageCanvas::Impl {
    QImage image;
    double scale = 1;
    bool opaque = false;
    Interpolation interpolation = Interpolation::Default;

    // A painter in point coordinates. Each drawing step has its own, so that the image can be
    // taken at any moment.
    void begin(QPainter& painter)
    {
        painter.begin(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
        painter.scale(scale, scale);
    }
};

ZEQImageCanvas::ZEQImageCanvas(ZEQSize size, double scale, bool opaque)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->scale = scale > 0 ? scale : 1;
    m_impl->opaque = opaque;
    int width = pixelsFor(size.width, m_impl->scale);
    int height = pixelsFor(size.height, m_impl->scale);
    if (width <= 0 || height <= 0)
        return;
    m_impl->image = QImage(width, height, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (m_impl->image.isNull())
        return;
    m_impl->image.fill(opaque ? Qt::black : Qt::transparent);
    m_impl->image.setDotsPerMeterX(kDotsPerMeterAt72DPI);
    m_impl->image.setDotsPerMeterY(kDotsPerMeterAt72DPI);
}

ZEQImageCanvas::~ZEQImageCanvas() = default;

double ZEQImageCanvas::scale() const
{
    return m_impl->scale;
}

bool ZEQImageCanvas::isEmpty() const
{
    return m_impl->image.isNull();
}

void ZEQImageCanvas::setInterpolation(Interpolation interpolation)
{
    m_impl->interpolation = interpolation;
}

void ZEQImageCanvas::drawImage(const ZEQImage& image, ZEQRect rect)
{
    if (isEmpty() || image.isNull() || rect.isEmpty())
        return;
    QImage source = ZEQImageQt::toQImage(image);
    QPainter painter;
    m_impl->begin(painter);
    if (m_impl->interpolation == Interpolation::High) {
        // The painter samples a shrinking image at a few points per pixel; scaling it first
        // averages every source pixel into the result.
        int width = std::max(1, static_cast<int>(std::lround(rect.width * m_impl->scale)));
        int height = std::max(1, static_cast<int>(std::lround(rect.height * m_impl->scale)));
        if (width < source.width() || height < source.height())
            source = source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    painter.drawImage(toQRect(rect), source, QRectF(source.rect()));
}

void ZEQImageCanvas::drawStretchableImage(const ZEQImage& image, ZEQEdgeInsets caps, ZEQRect rect)
{
    if (isEmpty() || image.isNull() || rect.isEmpty())
        return;
    QPainter painter;
    m_impl->begin(painter);
    ZEQImageQt::drawStretchable(painter, image, caps, toQRect(rect));
}

void ZEQImageCanvas::fillRect(ZEQRect rect, ZEQColor color)
{
    if (isEmpty() || rect.isEmpty())
        return;
    QPainter painter;
    m_impl->begin(painter);
    painter.fillRect(toQRect(rect), toQColor(color));
}

double ZEQImageCanvas::drawText(const ZEQAttributedText& text, ZEQRect rect, const TextOptions& options)
{
    if (isEmpty() || rect.isEmpty() || text.text.empty())
        return 0;
    QString string = QString::fromStdString(text.text);
    string.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QFont font = toQFont(text.font);
    double requested = font.pointSizeF();
    string = showableText(string, font, options.shrinkToFit ? std::min(options.minimumPointSize, requested) : requested, rect,
                          &m_impl->image);
    auto laidOut = layOut(string, font, text, &m_impl->image, rect, QTextOption::WordWrap);
    if (!laidOut.fits && options.shrinkToFit) {
        // The largest size that fits, found to a hundredth of the requested size.
        double low = std::min(options.minimumPointSize, requested);
        double high = requested;
        while (high - low > requested / 100) {
            double middle = (low + high) / 2;
            font.setPointSizeF(middle);
            if (layOut(string, font, text, &m_impl->image, rect, QTextOption::WordWrap).fits)
                low = middle;
            else
                high = middle;
        }
        font.setPointSizeF(low);
        laidOut = layOut(string, font, text, &m_impl->image, rect, QTextOption::WordWrap);
        // Words that are too long even at the smallest size are broken wherever needed.
        if (!laidOut.fits)
            laidOut = layOut(string, font, text, &m_impl->image, rect, QTextOption::WrapAtWordBoundaryOrAnywhere);
    }
    double top = rect.y;
    if (options.verticalAlignment == VerticalAlignment::Center && laidOut.height < rect.height)
        top += (rect.height - laidOut.height) / 2;
    QPainter painter;
    m_impl->begin(painter);
    painter.setClipRect(toQRect(rect));
    painter.setPen(toQColor(text.color));
    laidOut.layout->draw(&painter, QPointF(rect.x, top));
    return font.pointSizeF();
}

ZEQImage ZEQImageCanvas::image() const
{
    if (isEmpty())
        return {};
    return ZEQImageQt::fromQImage(m_impl->image, m_impl->scale);
}
