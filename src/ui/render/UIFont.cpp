/*
 * Turns a "Family-Style" name into a Qt font, measures text with it, and makes the images and
 * painter paths that drawing needs. Names are parsed again at each use, so a font object holds
 * just its name and size. Measuring goes through a canvas whose density makes one font point equal
 * one unit, which keeps measured sizes in the same units as the drawing.
 */
#include "UIFont.h"

#include "ZEQFonts.h"
#include "private/UIQt.h"
#include "private/UITextLayout.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTextLayout>

#include <cstdlib>
#include <sys/mman.h>

namespace ui {

namespace {

// "AvenirNext" -> "Avenir Next"
QString spacedFamily(const QString& family)
{
    QString spaced;
    for (int i = 0; i < family.size(); ++i) {
        // A break needs a lower-case letter before the capital, so a run of capitals stays
        // together: "PTSans" is left as it is.
        if (i > 0 && family[i].isUpper() && family[i - 1].isLower())
            spaced += ' ';
        spaced += family[i];
    }
    return spaced;
}

struct ParsedName {
    QString family; // empty: the default family
    QString style;
};

// Splits at the last dash: "AvenirNext-BoldItalic" gives family "AvenirNext" and style
// "BoldItalic". A family that is not found comes back empty but the style is kept, so the fallback
// font can still be drawn in the wanted weight and slant.
ParsedName parse(const std::string& name)
{
    QString qname = QString::fromStdString(name);
    ParsedName parsed;
    int dash = qname.lastIndexOf('-');
    // A dash in first place does not count as a separator, so the family part is not cut to
    // nothing.
    QString family = dash > 0 ? qname.left(dash) : qname;
    parsed.style = dash > 0 ? qname.mid(dash + 1) : QString();
    if (family == ".System")
        return parsed;
    // The name as written goes first; the spaced form is tried only when that one is not found.
    for (const QString& candidate : {family, spacedFamily(family)}) {
        if (ZEQFonts::hasFont(candidate.toStdString())) {
            parsed.family = candidate;
            break;
        }
    }
    return parsed;
}

} // namespace

Font::Font(std::string name, double pointSize)
    : m_name(std::move(name))
    , m_pointSize(pointSize)
{
}

Font Font::systemFont(double pointSize)
{
    return Font(".System", pointSize);
}

Font Font::boldSystemFont(double pointSize)
{
    return Font(".System-Bold", pointSize);
}

Font Font::italicSystemFont(double pointSize)
{
    return Font(".System-Italic", pointSize);
}

// False for the system names too, since parse() leaves their family empty.
bool Font::isAvailable(const std::string& name)
{
    return !parse(name).family.isEmpty();
}

// Judged by the style part of the name, case-sensitively, and not by the face that is really
// drawn.
bool Font::isBold() const
{
    QString style = parse(m_name).style;
    return style.contains("Bold") || style.contains("Heavy") || style.contains("Black");
}

bool Font::isItalic() const
{
    QString style = parse(m_name).style;
    return style.contains("Italic") || style.contains("Oblique");
}

double Font::ascender() const
{
    // The one-pixel canvas is there for its density alone: without a paint device, Qt would
    // measure at the screen's density and not in points.
    QImage canvas = detail::makeCanvas(1, 1);
    return QFontMetricsF(detail::toQFont(*this), &canvas).ascent();
}

double Font::descender() const
{
    QImage canvas = detail::makeCanvas(1, 1);
    return -QFontMetricsF(detail::toQFont(*this), &canvas).descent();
}

double Font::lineHeight() const
{
    QImage canvas = detail::makeCanvas(1, 1);
    // Line spacing is ascent plus descent plus the font's leading.
    return QFontMetricsF(detail::toQFont(*this), &canvas).lineSpacing();
}

// Splits the text at line feeds and wraps each paragraph on its own. The line height is rounded up
// before it is added, so three lines of 19.2 points take 60 and not 58. The width is that of the
// widest line, also rounded up.
Size Font::sizeOfText(const std::string& text, double maxWidth, int maxLines) const
{
    detail::TextMeasurer measurer(detail::toQFont(*this), nullptr);
    const double lineHeight = std::ceil(measurer.metrics().height());
    const QString all = QString::fromStdString(text);
    double width = 0;
    double height = 0;
    int lines = 0;
    qsizetype from = 0;
    while (maxLines == 0 || lines < maxLines) {
        const qsizetype feed = all.indexOf(QLatin1Char('\n'), from);
        // A length of -1 takes the rest of the text. After a trailing line feed this is an empty
        // paragraph, which still goes through the line breaker.
        const QString paragraph = all.mid(from, feed < 0 ? -1 : feed - from);
        for (const detail::BrokenLine& line : detail::breakParagraph(paragraph, measurer, maxWidth, true)) {
            // Leaves only the inner loop; the outer condition then ends the measuring, as the line
            // limit is reached.
            if (maxLines != 0 && lines >= maxLines)
                break;
            width = std::max(width, line.width);
            height += lineHeight;
            ++lines;
        }
        if (feed < 0)
            break;
        from = feed + 1;
    }
    return {std::ceil(width), std::ceil(height)};
}

namespace detail {

QFont toQFont(const Font& font)
{
    ParsedName parsed = parse(font.name());
    QFont qfont;
    QStringList families;
    for (const std::string& family :
         ZEQFonts::familiesWithFallback(parsed.family.isEmpty() ? ZEQFonts::kApplicationFontFamily : parsed.family.toStdString()))
        families << QString::fromStdString(family);
    qfont.setFamilies(families);
    // Qt rejects point sizes of zero or less, so tiny and zero sizes are raised to 0.5.
    qfont.setPointSizeF(std::max(font.pointSize(), 0.5));
    const QString& style = parsed.style;
    // The longer names must be tested before the words they contain: "UltraLight" also contains
    // "Light", and "DemiBold" also contains "Bold". A style that matches nothing keeps the normal
    // weight.
    if (style.contains("UltraLight") || style.contains("Thin"))
        qfont.setWeight(QFont::ExtraLight);
    else if (style.contains("Light"))
        qfont.setWeight(QFont::Light);
    else if (style.contains("DemiBold") || style.contains("Semibold"))
        qfont.setWeight(QFont::DemiBold);
    else if (style.contains("Heavy") || style.contains("Black"))
        qfont.setWeight(QFont::Black);
    else if (style.contains("Bold"))
        qfont.setWeight(QFont::Bold);
    else if (style.contains("Medium"))
        qfont.setWeight(QFont::Medium);
    qfont.setItalic(style.contains("Italic") || style.contains("Oblique"));
    // Unhinted outlines keep a text's width the same at every scale it is drawn at.
    qfont.setHintingPreference(QFont::PreferNoHinting);
    return qfont;
}

// Returns an image with undefined contents; the caller must fill it.
QImage allocatePixels(int pixelWidth, int pixelHeight)
{
    // Fresh memory is mapped a page at a time when it is first touched: for a picture of the whole
    // screen that is hundreds of page faults in the middle of an animation, and a fault is slow
    // under a hypervisor. Memory aligned to 2 MB that the kernel may back with huge pages takes a
    // handful. (Pictures made and dropped every frame are better off with the allocator's own
    // memory, which it reuses.)
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    const int width = std::max(pixelWidth, 1), height = std::max(pixelHeight, 1);
    const qsizetype stride = qsizetype(width) * 4;
    const std::size_t bytes = std::size_t(stride) * std::size_t(height);
    // Below 1 MB, or above 2 GB, the ordinary image is used. A 500 by 500 picture takes 1,000,000
    // bytes and stays just under the lower limit of 1,048,576.
    if (bytes < kHugePage / 2 || bytes > (std::size_t(1) << 31))
        return QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    // Rounded up to whole huge pages: 1000 by 2000 pixels need 8,000,000 bytes and get four pages,
    // 8,388,608 bytes.
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* memory = nullptr;
    if (::posix_memalign(&memory, kHugePage, rounded) != 0)
        return QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    ::madvise(memory, rounded, MADV_HUGEPAGE);
    // The image does not own foreign memory by itself. Qt runs the cleanup function when the last
    // copy sharing the pixels goes, and free() is the match for posix_memalign.
    return QImage(
        static_cast<uchar*>(memory), width, height, stride, QImage::Format_ARGB32_Premultiplied, [](void* m) { std::free(m); }, memory);
}

// Sides below 1 are raised to 1, because an image without pixels is null in Qt and cannot be
// painted on or measured with.
QImage makeCanvas(int pixelWidth, int pixelHeight, bool opaque, bool lasting)
{
    QImage image = lasting ? allocatePixels(pixelWidth, pixelHeight)
                           : QImage(std::max(pixelWidth, 1), std::max(pixelHeight, 1), QImage::Format_ARGB32_Premultiplied);
    // 72 dots per inch: one point of a font is one unit of the canvas.
    image.setDotsPerMeterX(2835);
    // 2835 dots per metre times 0.0254 is about 72 per inch. Both axes need it, or text would be
    // measured differently along one of them.
    image.setDotsPerMeterY(2835);
    // Needed in both cases, as new pixels hold whatever was in memory.
    image.fill(opaque ? Qt::black : Qt::transparent);
    return image;
}

QPainterPath toQPainterPath(const BezierPath& path)
{
    QPainterPath q;
    for (const auto& e : path.elements()) {
        switch (e.type) {
        case BezierPath::ElementType::MoveTo:
            q.moveTo(e.points[0].x, e.points[0].y);
            break;
        case BezierPath::ElementType::LineTo:
            q.lineTo(e.points[0].x, e.points[0].y);
            break;
        // Elements store control points before the end point, which is also Qt's argument order,
        // so the points pass straight through. The path's own quadTo() and curveTo() take the end
        // point first.
        case BezierPath::ElementType::QuadTo:
            q.quadTo(e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y);
            break;
        case BezierPath::ElementType::CurveTo:
            q.cubicTo(e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x, e.points[2].y);
            break;
        case BezierPath::ElementType::Close:
            q.closeSubpath();
            break;
        }
    }
    return q;
}

} // namespace detail
} // namespace ui
