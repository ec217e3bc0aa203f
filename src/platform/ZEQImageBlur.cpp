#include "ZEQImageBlur.h"

#include "ZEQImageQt.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ZEQImageBlur {

namespace {

// Three box blurs in a row come within a few percent of a Gaussian. The widths are chosen so that
// the three boxes together have the Gaussian's variance (sigma squared).
std::vector<int> boxRadiiForSigma(double sigma)
{
    constexpr int passes = 3;
    double idealWidth = std::sqrt(12 * sigma * sigma / passes + 1);
    int lower = static_cast<int>(std::floor(idealWidth));
    if (lower % 2 == 0)
        --lower;
    int upper = lower + 2;
    double lowerCount = (12 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes) / (-4.0 * lower - 4);
    int m = static_cast<int>(std::lround(lowerCount));
    std::vector<int> radii;
    for (int i = 0; i < passes; ++i)
        radii.push_back(((i < m ? lower : upper) - 1) / 2);
    return radii;
}

// One box pass along rows (or columns) of premultiplied ARGB pixels; the edge pixels repeat
// outwards.
void boxPass(std::vector<std::uint32_t>& pixels, int width, int height, int radius, bool alongRows)
{
    if (radius <= 0)
        return;
    int length = alongRows ? width : height;
    int lines = alongRows ? height : width;
    std::vector<std::uint32_t> line(static_cast<std::size_t>(length));
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> std::uint32_t& {
            return alongRows ? pixels[static_cast<std::size_t>(l) * width + i] : pixels[static_cast<std::size_t>(i) * width + l];
        };
        for (int i = 0; i < length; ++i)
            line[static_cast<std::size_t>(i)] = at(i);
        auto sample = [&](int i) { return line[static_cast<std::size_t>(std::clamp(i, 0, length - 1))]; };
        std::uint32_t sum[4] = {0, 0, 0, 0};
        for (int i = -radius; i <= radius; ++i) {
            std::uint32_t p = sample(i);
            for (int c = 0; c < 4; ++c)
                sum[c] += (p >> (8 * c)) & 0xFF;
        }
        for (int i = 0; i < length; ++i) {
            std::uint32_t out = 0;
            for (int c = 0; c < 4; ++c)
                out |= ((sum[c] + window / 2) / window) << (8 * c);
            at(i) = out;
            std::uint32_t leaving = sample(i - radius), entering = sample(i + radius + 1);
            for (int c = 0; c < 4; ++c)
                sum[c] += ((entering >> (8 * c)) & 0xFF) - ((leaving >> (8 * c)) & 0xFF);
        }
    }
}

void blur(QImage& image, double sigmaPixels)
{
    int width = image.width(), height = image.height();
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        std::copy_n(reinterpret_cast<const std::uint32_t*>(image.constScanLine(y)), width, &pixels[static_cast<std::size_t>(y) * width]);
    for (int radius : boxRadiiForSigma(sigmaPixels)) {
        boxPass(pixels, width, height, radius, true);
        boxPass(pixels, width, height, radius, false);
    }
    for (int y = 0; y < height; ++y)
        std::copy_n(&pixels[static_cast<std::size_t>(y) * width], width, reinterpret_cast<std::uint32_t*>(image.scanLine(y)));
}

// Each block of factor x factor pixels averaged into one (the blocks at the right and bottom edges
// may be smaller).
QImage shrink(const QImage& image, int factor)
{
    const int width = image.width(), height = image.height();
    const int smallWidth = (width + factor - 1) / factor, smallHeight = (height + factor - 1) / factor;
    QImage small(smallWidth, smallHeight, QImage::Format_ARGB32_Premultiplied);
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(smallWidth) * 4);
    for (int sy = 0; sy < smallHeight; ++sy) {
        std::fill(sums.begin(), sums.end(), 0u);
        const int top = sy * factor, bottom = std::min(height, top + factor);
        for (int y = top; y < bottom; ++y) {
            const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
            for (int sx = 0; sx < smallWidth; ++sx) {
                std::uint32_t* sum = &sums[static_cast<std::size_t>(sx) * 4];
                for (int x = sx * factor, end = std::min(width, x + factor); x < end; ++x) {
                    std::uint32_t p = line[x];
                    sum[0] += p & 0xFF;
                    sum[1] += (p >> 8) & 0xFF;
                    sum[2] += (p >> 16) & 0xFF;
                    sum[3] += p >> 24;
                }
            }
        }
        auto* out = reinterpret_cast<std::uint32_t*>(small.scanLine(sy));
        for (int sx = 0; sx < smallWidth; ++sx) {
            const std::uint32_t count = static_cast<std::uint32_t>((std::min(width, sx * factor + factor) - sx * factor) * (bottom - top));
            const std::uint32_t* sum = &sums[static_cast<std::size_t>(sx) * 4];
            out[sx] = ((sum[0] + count / 2) / count) | (((sum[1] + count / 2) / count) << 8) | (((sum[2] + count / 2) / count) << 16) |
                      (((sum[3] + count / 2) / count) << 24);
        }
    }
    return small;
}

// The shrunk image drawn back over the full size, smoothly: each small pixel's centre lands on
// the centre of the block it came from, and the edges repeat outwards.
QImage grow(const QImage& small, int factor, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, small.width() * factor, small.height() * factor), small, QRectF(small.rect()));
    return image;
}

// Moves each colour towards (factor < 1) or away from (factor > 1) its grey of equal luminance.
void saturate(QImage& image, double factor)
{
    constexpr double r = 0.2126, g = 0.7152, b = 0.0722;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Premultiplied components scale with alpha alike, so the mix works on them directly.
            QRgb p = line[x];
            double red = qRed(p), green = qGreen(p), blue = qBlue(p);
            double grey = r * red + g * green + b * blue;
            int alpha = qAlpha(p);
            auto mix = [&](double c) {
                return static_cast<int>(std::clamp(std::lround(grey + factor * (c - grey)), 0L, static_cast<long>(alpha)));
            };
            line[x] = qRgba(mix(red), mix(green), mix(blue), alpha);
        }
    }
}

} // namespace

ZEQImage applyBlur(const ZEQImage& image, double radius, std::optional<ZEQColor> tintColor, double saturationFactor,
                   const ZEQImage& mask)
{
    if (image.isNull())
        return {};
    QImage original = ZEQImageQt::toQImage(image);
    double sigmaPixels = radius * image.scale();
    // A wide blur is done on an image shrunk by a whole factor and then grown back: the result is
    // blurred anyway, and the work falls with the square of the factor. The shrinking and the
    // smooth growing blur a little themselves, which the blur leaves out. The saturation and the
    // tint are linear in the pixels, so they are done on the small image as well.
    const int factor = std::clamp(static_cast<int>(sigmaPixels / 2), 1, 16);
    QImage effect = factor > 1 ? shrink(original, factor) : original.copy();
    if (factor > 1) {
        double own = (factor * factor - 1) / 12.0 + factor * factor / 6.0;
        sigmaPixels = std::sqrt(std::max(0.0, sigmaPixels * sigmaPixels - own)) / factor;
    }
    if (sigmaPixels >= 0.5)
        blur(effect, sigmaPixels);
    if (std::abs(saturationFactor - 1.0) > 1e-6)
        saturate(effect, saturationFactor);
    if (tintColor && tintColor->alpha > 0) {
        QPainter painter(&effect);
        painter.fillRect(effect.rect(), QColor::fromRgbF(static_cast<float>(tintColor->red), static_cast<float>(tintColor->green),
                                                         static_cast<float>(tintColor->blue),
                                                         static_cast<float>(std::clamp(tintColor->alpha, 0.0, 1.0))));
    }
    if (factor > 1)
        effect = grow(effect, factor, original.size());
    if (!mask.isNull()) {
        QImage maskPixels = ZEQImageQt::toQImage(mask).scaled(effect.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        {
            QPainter painter(&effect);
            painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            painter.drawImage(0, 0, maskPixels);
        }
        QImage result = original.copy();
        QPainter painter(&result);
        painter.drawImage(0, 0, effect);
        painter.end();
        effect = std::move(result);
    }
    ZEQImage out = ZEQImageQt::fromQImage(std::move(effect), image.scale());
    out.impl()->hasAlphaChannel = image.hasAlphaChannel();
    return out;
}

} // namespace ZEQImageBlur
