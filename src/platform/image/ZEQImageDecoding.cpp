#include "ZEQImageDecoding.h"

#include "ZEQImageQt.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ZEQImageDecoding {

namespace {

ZEQError decodingError(ZEQImageErrorCode code, const std::string& description)
{
    return ZEQError::make(ZEQImageErrorDomain, code, description);
}

// The format by the first bytes: PNG's eight-byte signature, or JPEG's start-of-image marker.
const char* formatOf(const ZEQData& data)
{
    static const std::uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (data.size() >= sizeof png && std::memcmp(data.data(), png, sizeof png) == 0)
        return "png";
    if (data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return "jpeg";
    return nullptr;
}

// Qt refuses to allocate images above its own limit (128 MB by default) and then reports the
// data as unreadable; the limit follows ours instead, counting four bytes a pixel.
int qtAllocationLimitMegabytes(std::uint64_t maximumPixels)
{
    const std::uint64_t megabytes = (maximumPixels * 4 + (1u << 20) - 1) >> 20;
    return static_cast<int>(std::min<std::uint64_t>(megabytes, std::numeric_limits<int>::max()));
}

// The size the picture is decoded at: the smallest that covers the box (in the picture's upright
// orientation), never larger than the picture itself.
QSize decodedSizeToFill(QSize stored, ZEQSize fillPixels, bool turnedSideways)
{
    if (turnedSideways)
        std::swap(fillPixels.width, fillPixels.height);
    double factor = 0;
    if (fillPixels.width > 0)
        factor = std::max(factor, fillPixels.width / stored.width());
    if (fillPixels.height > 0)
        factor = std::max(factor, fillPixels.height / stored.height());
    if (factor <= 0 || factor >= 1)
        return stored;
    // Rounded up, but the side the factor was taken from comes out exactly at its box.
    return {std::max(1, static_cast<int>(std::ceil(stored.width() * factor - 1e-6))),
            std::max(1, static_cast<int>(std::ceil(stored.height() * factor - 1e-6)))};
}

} // namespace

ZEQResult<ZEQImage> decode(const ZEQData& data, std::optional<ZEQSize> fillPixels, double scale, std::uint64_t maximumPixels)
{
    const char* format = formatOf(data);
    if (!format)
        return decodingError(ZEQImageErrorCodeUnknownFormat, "The data is neither a PNG nor a JPEG image.");
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(true);
    // The header tells the size; the pixels are only allocated after it passed the limit.
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return decodingError(ZEQImageErrorCodeDamaged, "The image data is damaged: it declares no size.");
    std::uint64_t pixels = static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height());
    if (pixels > maximumPixels)
        return decodingError(ZEQImageErrorCodeTooLarge, "The image is too large: " + std::to_string(size.width()) + " x "
                                                            + std::to_string(size.height()) + " pixels.");
    reader.setAllocationLimit(qtAllocationLimitMegabytes(maximumPixels));
    if (fillPixels) {
        const bool sideways = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        const QSize decoded = decodedSizeToFill(size, *fillPixels, sideways);
        if (decoded != size)
            reader.setScaledSize(decoded);
    }
    QImage image = reader.read();
    if (image.isNull())
        return decodingError(ZEQImageErrorCodeDamaged, "The image data is damaged: " + reader.errorString().toStdString() + ".");
    return ZEQImageQt::fromQImage(std::move(image), scale);
}

ZEQResult<ZEQImage> decodeToFill(const ZEQData& data, ZEQSize fillPixels, double scale, std::uint64_t maximumPixels)
{
    return decode(data, fillPixels, scale, maximumPixels);
}

} // namespace ZEQImageDecoding
