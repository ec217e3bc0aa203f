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
    QImage effect = original.copy();
    double sigmaPixels = radius * image.scale();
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
