/*
 * Implements an image as a handle to a shared block that holds a QImage, a scale, an alpha flag
 * and optional cap insets. Copies share the block, and the setters clone it first when another
 * handle uses it. fromQImage brings pixels into premultiplied ARGB32, while encode and toQImage
 * lead back out. A null image stands for a size or picture that could not be made, so the
 * accessors test isNull before they touch the block.
 */
#include "ZEQImage.h"

#include "ZEQImageQt.h"

#include "ZEQFileIO.h"
#include "ZEQImageDecoding.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace {

ZEQError imageError(ZEQImageErrorCode code, const std::string& description)
{
    return ZEQError::make(ZEQImageErrorDomain, code, description);
}

// A quality of -1 leaves the choice to Qt's default. The writer fills the byte array through the
// buffer, and the result is a copy of those bytes.
ZEQResult<ZEQData> encode(const ZEQImage& image, const char* format, int quality)
{
    if (image.isNull())
        return imageError(ZEQImageErrorCodeEncodeFailed, "There is no image to encode.");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    // Shares its pixels with the image; the conversion below makes a new picture, so the image
    // itself stays unchanged.
    QImage pixels = ZEQImageQt::toQImage(image);
    // JPEG has no alpha: flatten onto black, as the platform does, rather than let the
    // premultiplied colours through unchanged.
    if (!image.hasAlphaChannel() || std::strcmp(format, "jpeg") == 0)
        pixels = pixels.convertToFormat(QImage::Format_RGB32);
    if (!writer.write(pixels))
        return imageError(ZEQImageErrorCodeEncodeFailed, "The image could not be encoded: " + writer.errorString().toStdString() + ".");
    return ZEQData(bytes.begin(), bytes.end());
}

} // namespace

ZEQImage::ZEQImage() = default;

ZEQImage::ZEQImage(std::shared_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}

// The fill colour is given unpremultiplied and stored premultiplied: 0x80FF0000 is
// half-transparent red. Sizes of zero or less and a failed allocation give a null image. The
// result reports an alpha channel even when the fill is opaque, because the flag follows the
// format.
ZEQImage ZEQImage::make(int pixelWidth, int pixelHeight, double scale, std::uint32_t fillARGB)
{
    if (pixelWidth <= 0 || pixelHeight <= 0)
        return {};
    QImage image(pixelWidth, pixelHeight, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(QColor::fromRgba(fillARGB));
    return ZEQImageQt::fromQImage(std::move(image), scale);
}

ZEQResult<ZEQImage> ZEQImage::decode(const ZEQData& data, double scale, std::uint64_t maximumPixels)
{
    return ZEQImageDecoding::decode(data, std::nullopt, scale, maximumPixels);
}

ZEQResult<ZEQImage> ZEQImage::readFile(const std::string& path, double scale, std::uint64_t maximumPixels)
{
    auto data = ZEQFileIO::readFile(path);
    if (!data)
        return data.error();
    auto image = decode(data.value(), scale, maximumPixels);
    // Decoding errors keep their domain and code and gain the path; errors from reading the file
    // pass through as they are.
    if (!image) {
        ZEQError error = image.error();
        error.localizedDescription = "The image \u201c" + path + "\u201d could not be read: " + error.localizedDescription;
        error.userInfo["NSFilePath"] = path;
        return error;
    }
    return image;
}

ZEQResult<ZEQData> ZEQImage::pngData() const
{
    return encode(*this, "png", -1);
}

ZEQResult<ZEQData> ZEQImage::jpegData(double quality) const
{
    // Adding 0.5 before the cast rounds to the nearest whole number: 0.756 becomes 76.1 and then
    // 76, while 1.7 is clamped first and gives 100.
    return encode(*this, "jpeg", static_cast<int>(std::clamp(quality, 0.0, 1.0) * 100 + 0.5));
}

// Answers from the flag recorded in fromQImage. The stored format has an alpha channel whatever
// the source had, so asking the QImage would lose the difference.
bool ZEQImage::hasAlphaChannel() const
{
    return !isNull() && m_impl->hasAlphaChannel;
}

ZEQImage ZEQImage::resizableImageWithCapInsets(ZEQEdgeInsets capInsets) const
{
    if (isNull())
        return {};
    // Copies the block, so this image keeps its own insets; the QImage inside shares its pixels
    // until one side writes. The insets are not checked here, as drawStretchable limits them when
    // drawing.
    auto impl = std::make_shared<Impl>(*m_impl);
    impl->capInsets = capInsets;
    return ZEQImage(std::move(impl));
}

std::optional<ZEQEdgeInsets> ZEQImage::capInsets() const
{
    return isNull() ? std::nullopt : m_impl->capInsets;
}

// Null covers both a handle without a block and a block whose QImage is empty.
bool ZEQImage::isNull() const
{
    return !m_impl || m_impl->image.isNull();
}

int ZEQImage::pixelWidth() const
{
    return isNull() ? 0 : m_impl->image.width();
}

int ZEQImage::pixelHeight() const
{
    return isNull() ? 0 : m_impl->image.height();
}

// A null image answers 1, so width and height divide zero by one.
double ZEQImage::scale() const
{
    return isNull() ? 1.0 : m_impl->scale;
}

void ZEQImage::setScale(double scale)
{
    if (isNull() || scale <= 0)
        return;
    // Other handles may share this block; without the clone their scale would change as well.
    if (m_impl.use_count() > 1)
        m_impl = std::make_shared<Impl>(*m_impl);
    m_impl->scale = scale;
}

// In points: 200 pixels at scale 2 are 100 points wide.
double ZEQImage::width() const
{
    return pixelWidth() / scale();
}

double ZEQImage::height() const
{
    return pixelHeight() / scale();
}

// The colour comes back unpremultiplied. Positions outside the image give 0, which cannot be told
// apart from a fully transparent pixel.
std::uint32_t ZEQImage::pixel(int x, int y) const
{
    if (isNull() || !m_impl->image.valid(x, y))
        return 0;
    return m_impl->image.pixelColor(x, y).rgba();
}

// Positions outside are ignored. Storage is premultiplied, so colour under zero alpha is lost:
// 0x00FF0000 reads back as 0.
void ZEQImage::setPixel(int x, int y, std::uint32_t argb)
{
    if (isNull() || !m_impl->image.valid(x, y))
        return;
    if (m_impl.use_count() > 1)
        m_impl = std::make_shared<Impl>(*m_impl);
    m_impl->image.setPixelColor(x, y, QColor::fromRgba(argb));
}

// Two null images are equal, and a null one never equals a real one. Cap insets and the alpha flag
// take no part in the comparison.
bool ZEQImage::operator==(const ZEQImage& other) const
{
    if (isNull() || other.isNull())
        return isNull() == other.isNull();
    return scale() == other.scale() && m_impl->image == other.m_impl->image;
}

namespace ZEQImageQt {

ZEQImage fromQImage(QImage image, double scale)
{
    if (image.isNull())
        return {};
    // Must be read before the conversion, since the format converted to has an alpha channel in
    // any case.
    bool hasAlphaChannel = image.hasAlphaChannel();
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    auto impl = std::make_shared<ZEQImage::Impl>();
    impl->hasAlphaChannel = hasAlphaChannel;
    impl->image = std::move(image);
    // Keeps the scale above zero, as setScale does, because width and height divide by it.
    impl->scale = scale > 0 ? scale : 1.0;
    return ZEQImage(std::move(impl));
}

QImage toQImage(const ZEQImage& image)
{
    return image.isNull() ? QImage() : image.impl()->image;
}

// Draws the image as a grid of three by three parts: corners keep their size where they fit, edges
// stretch along one axis and the middle along both. Caps and rect are in points, the source cuts
// in pixels.
void drawStretchable(QPainter& painter, const ZEQImage& image, ZEQEdgeInsets caps, const QRectF& rect)
{
    if (image.isNull() || rect.isEmpty())
        return;
    const QImage& source = image.impl()->image;
    const double sourceScale = image.scale();
    // Negative caps become zero, and a pair too large for the limit shrinks in proportion: 30 and
    // 10 within 20 become 15 and 5.
    auto clampCaps = [](double& first, double& second, double limit) {
        first = std::max(first, 0.0);
        second = std::max(second, 0.0);
        if (first + second > limit && first + second > 0) {
            double factor = limit / (first + second);
            first *= factor;
            second *= factor;
        }
    };
    // Caps in the source's points may not exceed the source; in the target they shrink to fit.
    ZEQEdgeInsets sourceCaps = caps;
    clampCaps(sourceCaps.left, sourceCaps.right, image.width());
    clampCaps(sourceCaps.top, sourceCaps.bottom, image.height());
    ZEQEdgeInsets targetCaps = sourceCaps;
    clampCaps(targetCaps.left, targetCaps.right, rect.width());
    clampCaps(targetCaps.top, targetCaps.bottom, rect.height());

    // With 60 pixels at scale 2 and side caps of 10 points, the cuts fall at 0, 20, 40 and 60. In
    // a rect from 0 to 100 they land at 0, 10, 90 and 100, so the middle grows from 10 points to
    // 80.
    const double sx[4] = {0, sourceCaps.left * sourceScale, source.width() - sourceCaps.right * sourceScale,
                          static_cast<double>(source.width())};
    const double sy[4] = {0, sourceCaps.top * sourceScale, source.height() - sourceCaps.bottom * sourceScale,
                          static_cast<double>(source.height())};
    const double tx[4] = {rect.left(), rect.left() + targetCaps.left, rect.right() - targetCaps.right, rect.right()};
    const double ty[4] = {rect.top(), rect.top() + targetCaps.top, rect.bottom() - targetCaps.bottom, rect.bottom()};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            QRectF from(sx[column], sy[row], sx[column + 1] - sx[column], sy[row + 1] - sy[row]);
            QRectF to(tx[column], ty[row], tx[column + 1] - tx[column], ty[row + 1] - ty[row]);
            // Parts without area are skipped, as when a cap is zero or the caps use up the whole
            // rect and leave no middle.
            if (from.width() > 0 && from.height() > 0 && to.width() > 0 && to.height() > 0)
                painter.drawImage(to, source, from);
        }
    }
}

} // namespace ZEQImageQt
