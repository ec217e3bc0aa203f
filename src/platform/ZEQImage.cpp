/*
 * Implements the image as a shared pointer to a QImage and its scale, copied only when a holder
 * changes it while others share it. Images made here or converted from Qt pass through
 * `fromQImage`, which settles the pixel format and a positive scale. A null image answers with
 * neutral values and ignores changes.
 */
#include "ZEQImage.h"

#include "ZEQImageQt.h"

ZEQImage::ZEQImage() = default;

ZEQImage::ZEQImage(std::shared_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}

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

double ZEQImage::scale() const
{
    return isNull() ? 1.0 : m_impl->scale;
}

void ZEQImage::setScale(double scale)
{
    if (isNull() || scale <= 0)
        return;
    // Other images may hold the same Impl, so it is cloned first and they keep their old scale.
    // The pixels are not duplicated here, as QImage shares them until a write.
    if (m_impl.use_count() > 1)
        m_impl = std::make_shared<Impl>(*m_impl);
    m_impl->scale = scale;
}

double ZEQImage::width() const
{
    // 200 pixels at scale 2 are 100 points. A null image gives 0 / 1.0, so 0.
    return pixelWidth() / scale();
}

double ZEQImage::height() const
{
    return pixelHeight() / scale();
}

std::uint32_t ZEQImage::pixel(int x, int y) const
{
    if (isNull() || !m_impl->image.valid(x, y))
        return 0;
    return m_impl->image.pixelColor(x, y).rgba();
}

void ZEQImage::setPixel(int x, int y, std::uint32_t argb)
{
    if (isNull() || !m_impl->image.valid(x, y))
        return;
    if (m_impl.use_count() > 1)
        m_impl = std::make_shared<Impl>(*m_impl);
    // Premultiplied storage loses colour at low alpha: 0x00FF0000 set here is read back as 0.
    m_impl->image.setPixelColor(x, y, QColor::fromRgba(argb));
}

bool ZEQImage::operator==(const ZEQImage& other) const
{
    // Two null images are equal; a null one never equals one with pixels.
    if (isNull() || other.isNull())
        return isNull() == other.isNull();
    return scale() == other.scale() && m_impl->image == other.m_impl->image;
}

namespace ZEQImageQt {

ZEQImage fromQImage(QImage image, double scale)
{
    if (image.isNull())
        return {};
    // Code that reads scan lines as 32-bit premultiplied words, as the blur does, relies on this
    // conversion.
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    auto impl = std::make_shared<ZEQImage::Impl>();
    impl->image = std::move(image);
    // A scale of zero or less becomes 1, which keeps the divisions in `width` and `height` valid.
    impl->scale = scale > 0 ? scale : 1.0;
    return ZEQImage(std::move(impl));
}

QImage toQImage(const ZEQImage& image)
{
    // The result shares its pixels with the image until either is written to, when QImage makes
    // its own copy.
    return image.isNull() ? QImage() : image.impl()->image;
}

} // namespace ZEQImageQt
