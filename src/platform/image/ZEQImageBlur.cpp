#include "ZEQImageBlur.h"

#include "ZEQImageQt.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ZEQImageBlur {

namespace {

// Four pixels as sixteen bytes, and the same widened to sixteen 16-bit lanes (the compiler's
// vector types: SSE2 or NEON instructions where the machine has them, plain code elsewhere).
typedef std::uint8_t ZEQBlurBytes __attribute__((vector_size(16)));
typedef std::uint16_t ZEQBlurLanes __attribute__((vector_size(32)));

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

// Division by a small whole number as a multiplication: floor(n / d) for the sums these passes
// make (n below 2^24, d below 2^16), exactly.
class ZEQBlurDivisor {
public:
    explicit ZEQBlurDivisor(std::uint32_t d)
        : m_multiplier(((std::uint64_t{1} << 40) + d - 1) / d)
    {
    }
    std::uint32_t divide(std::uint32_t n) const { return static_cast<std::uint32_t>((n * m_multiplier) >> 40); }

private:
    std::uint64_t m_multiplier;
};

// One box pass along rows (or columns) of premultiplied ARGB pixels; the edge pixels repeat
// outwards. Each line is copied with `radius` copies of its end pixels on either side, so the
// window slides without a bounds test, and the average is taken without a division.
void boxPass(std::uint32_t* pixels, int width, int height, int radius, bool alongRows)
{
    if (radius <= 0)
        return;
    const int length = alongRows ? width : height;
    const int lines = alongRows ? height : width;
    const int window = 2 * radius + 1;
    const ZEQBlurDivisor divisor(static_cast<std::uint32_t>(window));
    const std::uint32_t half = static_cast<std::uint32_t>(window / 2);
    const std::size_t step = alongRows ? 1 : static_cast<std::size_t>(width);
    std::vector<std::uint32_t> line(static_cast<std::size_t>(length + 2 * radius + 1));
    for (int l = 0; l < lines; ++l) {
        std::uint32_t* base = pixels + (alongRows ? static_cast<std::size_t>(l) * width : static_cast<std::size_t>(l));
        std::uint32_t* padded = line.data() + radius;
        for (int i = 0; i < length; ++i)
            padded[i] = base[static_cast<std::size_t>(i) * step];
        std::fill(line.begin(), line.begin() + radius, padded[0]);
        std::fill(line.begin() + radius + length, line.end(), padded[length - 1]);

        std::uint32_t b = 0, g = 0, r = 0, a = 0;
        for (int i = 0; i < window; ++i) {
            const std::uint32_t p = line[static_cast<std::size_t>(i)];
            b += p & 0xFF;
            g += (p >> 8) & 0xFF;
            r += (p >> 16) & 0xFF;
            a += p >> 24;
        }
        for (int i = 0; i < length; ++i) {
            base[static_cast<std::size_t>(i) * step] = divisor.divide(b + half) | (divisor.divide(g + half) << 8)
                                                       | (divisor.divide(r + half) << 16) | (divisor.divide(a + half) << 24);
            const std::uint32_t leaving = line[static_cast<std::size_t>(i)];
            const std::uint32_t entering = line[static_cast<std::size_t>(i + window)];
            b += (entering & 0xFF) - (leaving & 0xFF);
            g += ((entering >> 8) & 0xFF) - ((leaving >> 8) & 0xFF);
            r += ((entering >> 16) & 0xFF) - ((leaving >> 16) & 0xFF);
            a += (entering >> 24) - (leaving >> 24);
        }
    }
}

// A sampled Gaussian in 256ths, from the centre outwards; the weights of both sides and the
// centre add up to exactly 256, so a plain area stays exactly as it was.
std::vector<std::uint16_t> gaussianWeights(double sigma)
{
    const int reach = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> samples;
    double total = 0;
    for (int k = 0; k <= reach; ++k) {
        samples.push_back(std::exp(-k * k / (2 * sigma * sigma)));
        total += k == 0 ? samples.back() : 2 * samples.back();
    }
    std::vector<std::uint16_t> weights;
    int sum = 0;
    for (int k = 0; k <= reach; ++k) {
        const auto weight = static_cast<std::uint16_t>(std::lround(256 * samples[static_cast<std::size_t>(k)] / total));
        if (k > 0 && weight == 0)
            break;
        weights.push_back(weight);
        sum += k == 0 ? weight : 2 * weight;
    }
    weights[0] = static_cast<std::uint16_t>(weights[0] + 256 - sum);
    return weights;
}

// Adds four neighbouring pixels' channels, weighed, to the sums. (The lanes are passed by
// reference: a 32-byte vector by value would depend on the machine's vector registers.)
inline void addWeighed(ZEQBlurLanes& sums, const std::uint32_t* pixels, std::uint16_t weight)
{
    ZEQBlurBytes bytes;
    std::memcpy(&bytes, pixels, sizeof bytes);
    sums += __builtin_convertvector(bytes, ZEQBlurLanes) * weight;
}

// The weighed sums of four pixels, rounded back to bytes.
inline void storeWeighed(std::uint32_t* pixels, const ZEQBlurLanes& sums)
{
    const ZEQBlurBytes bytes = __builtin_convertvector((sums + 128) >> 8, ZEQBlurBytes);
    std::memcpy(pixels, &bytes, sizeof bytes);
}

inline std::uint32_t weighedPixel(const std::uint32_t* const* taps, const std::uint16_t* weights, int count, int x)
{
    std::uint32_t blueRed = 128 | (128 << 16), greenAlpha = 128 | (128 << 16);
    for (int k = 0; k < count; ++k) {
        const std::uint32_t p = taps[k][x];
        blueRed += (p & 0x00FF00FF) * weights[k];
        greenAlpha += ((p >> 8) & 0x00FF00FF) * weights[k];
    }
    return ((blueRed >> 8) & 0x00FF00FF) | (greenAlpha & 0xFF00FF00);
}

// One line of the result: each pixel the weighed sum of the taps at its place, four at a time.
void weighRow(std::uint32_t* row, int width, const std::uint32_t* const* taps, const std::uint16_t* weights, int count)
{
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        ZEQBlurLanes sums = {};
        for (int k = 0; k < count; ++k)
            addWeighed(sums, taps[k] + x, weights[k]);
        storeWeighed(row + x, sums);
    }
    for (; x < width; ++x)
        row[x] = weighedPixel(taps, weights, count, x);
}

// The kernel along rows, then down columns; the edge pixels repeat outwards. Four pixels are
// weighed at a time in 16-bit lanes: 256 x 255 fits.
void convolve(std::uint32_t* pixels, int width, int height, const std::vector<std::uint16_t>& halfWeights)
{
    const int reach = static_cast<int>(halfWeights.size()) - 1;
    const int count = 2 * reach + 1;
    std::vector<std::uint16_t> weights(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
        weights[static_cast<std::size_t>(k)] = halfWeights[static_cast<std::size_t>(std::abs(k - reach))];
    std::vector<const std::uint32_t*> taps(static_cast<std::size_t>(count));

    std::vector<std::uint32_t> line(static_cast<std::size_t>(width + 2 * reach));
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = pixels + static_cast<std::size_t>(y) * width;
        std::copy_n(row, width, line.data() + reach);
        std::fill_n(line.data(), reach, row[0]);
        std::fill_n(line.data() + reach + width, reach, row[width - 1]);
        for (int k = 0; k < count; ++k)
            taps[static_cast<std::size_t>(k)] = line.data() + k;
        weighRow(row, width, taps.data(), weights.data(), count);
    }

    const std::vector<std::uint32_t> source(pixels, pixels + static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int k = 0; k < count; ++k)
            taps[static_cast<std::size_t>(k)] = source.data() + static_cast<std::size_t>(std::clamp(y + k - reach, 0, height - 1)) * width;
        std::uint32_t* row = pixels + static_cast<std::size_t>(y) * width;
        weighRow(row, width, taps.data(), weights.data(), count);
    }
}

// Blurs the image in place (a 32-bit image's lines follow each other without a gap). A narrow
// blur weighs each pixel's neighbours with a sampled Gaussian; a wide one, where that would take
// many neighbours, runs three box blurs, whose cost does not grow with the width.
void blur(QImage& image, double sigmaPixels)
{
    constexpr double kWidestKernelSigma = 4;
    const int width = image.width(), height = image.height();
    auto* pixels = reinterpret_cast<std::uint32_t*>(image.bits());
    if (sigmaPixels <= kWidestKernelSigma) {
        convolve(pixels, width, height, gaussianWeights(sigmaPixels));
        return;
    }
    for (int radius : boxRadiiForSigma(sigmaPixels)) {
        boxPass(pixels, width, height, radius, true);
        boxPass(pixels, width, height, radius, false);
    }
}

// Each block of factor x factor pixels averaged into one (the blocks at the right and bottom edges
// may be smaller). The rows of a block are first added up channel by channel, four pixels at a
// time in 16-bit lanes, then the columns of each block: a block has at most 256 pixels, so no sum
// overflows.
QImage shrink(const QImage& image, int factor)
{
    const int width = image.width(), height = image.height();
    const int smallWidth = (width + factor - 1) / factor, smallHeight = (height + factor - 1) / factor;
    QImage small(smallWidth, smallHeight, QImage::Format_ARGB32_Premultiplied);
    // The column sums of the block row: four 16-bit channels a pixel, padded to whole vectors.
    std::vector<std::uint16_t> columnSums(static_cast<std::size_t>(width + 3) / 4 * 16);
    const int fullColumns = width / factor;
    for (int sy = 0; sy < smallHeight; ++sy) {
        std::fill(columnSums.begin(), columnSums.end(), std::uint16_t{0});
        const int top = sy * factor, bottom = std::min(height, top + factor);
        for (int y = top; y < bottom; ++y) {
            const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
            int x = 0;
            for (; x + 4 <= width; x += 4) {
                ZEQBlurBytes bytes;
                std::memcpy(&bytes, line + x, sizeof bytes);
                ZEQBlurLanes sums;
                std::memcpy(&sums, &columnSums[static_cast<std::size_t>(x) * 4], sizeof sums);
                sums += __builtin_convertvector(bytes, ZEQBlurLanes);
                std::memcpy(&columnSums[static_cast<std::size_t>(x) * 4], &sums, sizeof sums);
            }
            for (; x < width; ++x) {
                for (int c = 0; c < 4; ++c)
                    columnSums[static_cast<std::size_t>(x) * 4 + c] = static_cast<std::uint16_t>(
                        columnSums[static_cast<std::size_t>(x) * 4 + c] + ((line[x] >> (8 * c)) & 0xFF));
            }
        }
        auto* out = reinterpret_cast<std::uint32_t*>(small.scanLine(sy));
        const int rows = bottom - top;
        const std::uint32_t fullCount = static_cast<std::uint32_t>(factor * rows);
        const ZEQBlurDivisor full(fullCount);
        const std::uint32_t lastCount = static_cast<std::uint32_t>((width - (smallWidth - 1) * factor) * rows);
        const ZEQBlurDivisor last(lastCount);
        for (int sx = 0; sx < smallWidth; ++sx) {
            // The four channel sums of a block side by side in one word: its pixels' sums added.
            std::uint64_t block = 0;
            for (int x = sx * factor, end = std::min(width, x + factor); x < end; ++x) {
                std::uint64_t pixel;
                std::memcpy(&pixel, &columnSums[static_cast<std::size_t>(x) * 4], sizeof pixel);
                block += pixel;
            }
            const bool isFull = sx < fullColumns;
            const ZEQBlurDivisor& divisor = isFull ? full : last;
            const std::uint32_t half = (isFull ? fullCount : lastCount) / 2;
            out[sx] = divisor.divide(static_cast<std::uint32_t>(block & 0xFFFF) + half)
                      | (divisor.divide(static_cast<std::uint32_t>((block >> 16) & 0xFFFF) + half) << 8)
                      | (divisor.divide(static_cast<std::uint32_t>((block >> 32) & 0xFFFF) + half) << 16)
                      | (divisor.divide(static_cast<std::uint32_t>(block >> 48) + half) << 24);
        }
    }
    return small;
}

// Two premultiplied pixels mixed with weights 256 - w and w (w from 0 to 255), the two halves of
// each word at once.
inline std::uint32_t mixPixels(std::uint32_t first, std::uint32_t second, std::uint32_t weight)
{
    const std::uint32_t rest = 256 - weight;
    const std::uint32_t blueRed = (((first & 0x00FF00FF) * rest + (second & 0x00FF00FF) * weight) >> 8) & 0x00FF00FF;
    const std::uint32_t greenAlpha = (((first >> 8) & 0x00FF00FF) * rest + ((second >> 8) & 0x00FF00FF) * weight) & 0xFF00FF00;
    return blueRed | greenAlpha;
}

// Where output pixel i of a line grown by the factor samples the small line of `count` pixels:
// the left of its two neighbours and the weight of the right one, in 256ths. Each small pixel's
// centre lands on the centre of the block it came from, and the ends repeat outwards.
struct ZEQBlurSample {
    int left;
    int right;
    std::uint32_t weight;
};

std::vector<ZEQBlurSample> growSamples(int outputLength, int factor, int count)
{
    std::vector<ZEQBlurSample> samples(static_cast<std::size_t>(outputLength));
    for (int i = 0; i < outputLength; ++i) {
        // (i + 0.5) / factor - 0.5 in 256ths, rounded down.
        const int position = static_cast<int>(std::floor(((i + 0.5) / factor - 0.5) * 256));
        const int left = position >= 0 ? position / 256 : -((-position + 255) / 256);
        const std::uint32_t weight = static_cast<std::uint32_t>(position - left * 256);
        samples[static_cast<std::size_t>(i)] = {std::clamp(left, 0, count - 1), std::clamp(left + 1, 0, count - 1), weight};
    }
    return samples;
}

// Two rows mixed pixel by pixel with one weight (256 - w and w), four pixels at a time.
void mixRows(const std::uint32_t* first, const std::uint32_t* second, std::uint32_t weight, std::uint32_t* out, int length)
{
    const auto rest = static_cast<std::uint16_t>(256 - weight);
    const auto own = static_cast<std::uint16_t>(weight);
    int x = 0;
    for (; x + 4 <= length; x += 4) {
        ZEQBlurBytes a, b;
        std::memcpy(&a, first + x, sizeof a);
        std::memcpy(&b, second + x, sizeof b);
        const ZEQBlurLanes mixed = (__builtin_convertvector(a, ZEQBlurLanes) * rest + __builtin_convertvector(b, ZEQBlurLanes) * own) >> 8;
        const ZEQBlurBytes bytes = __builtin_convertvector(mixed, ZEQBlurBytes);
        std::memcpy(out + x, &bytes, sizeof bytes);
    }
    for (; x < length; ++x)
        out[x] = mixPixels(first[x], second[x], weight);
}

// The shrunk image grown back to the full size, smoothly (bilinear): each small row is widened
// once, and each output row mixes the two widened rows around it.
QImage grow(const QImage& small, int factor, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    const int width = size.width();
    const std::vector<ZEQBlurSample> columns = growSamples(width, factor, small.width());
    const std::vector<ZEQBlurSample> rows = growSamples(size.height(), factor, small.height());
    // The weights of the right neighbours, four output pixels at a time, each repeated for the
    // four channels.
    const int chunks = width / 4;
    std::vector<std::uint16_t> chunkWeights(static_cast<std::size_t>(chunks) * 16);
    for (int x = 0; x < chunks * 4; ++x)
        std::fill_n(&chunkWeights[static_cast<std::size_t>(x) * 4], 4,
                    static_cast<std::uint16_t>(columns[static_cast<std::size_t>(x)].weight));
    // The widened small rows, two at a time: the upper and lower neighbours of the output row.
    std::vector<std::uint32_t> widened[2] = {std::vector<std::uint32_t>(static_cast<std::size_t>(width)),
                                             std::vector<std::uint32_t>(static_cast<std::size_t>(width))};
    int widenedRow[2] = {-1, -1};
    auto widen = [&](int smallRow) -> const std::uint32_t* {
        for (int i = 0; i < 2; ++i) {
            if (widenedRow[i] == smallRow)
                return widened[i].data();
        }
        // The row no longer needed is the one above: rows are asked for top to bottom.
        const int slot = widenedRow[0] < widenedRow[1] ? 0 : 1;
        const auto* line = reinterpret_cast<const std::uint32_t*>(small.constScanLine(smallRow));
        std::uint32_t* out = widened[slot].data();
        for (int chunk = 0; chunk < chunks; ++chunk) {
            std::uint32_t lefts[4], rights[4];
            for (int i = 0; i < 4; ++i) {
                const ZEQBlurSample& across = columns[static_cast<std::size_t>(chunk * 4 + i)];
                lefts[i] = line[across.left];
                rights[i] = line[across.right];
            }
            ZEQBlurBytes left, right;
            std::memcpy(&left, lefts, sizeof left);
            std::memcpy(&right, rights, sizeof right);
            ZEQBlurLanes weight;
            std::memcpy(&weight, &chunkWeights[static_cast<std::size_t>(chunk) * 16], sizeof weight);
            const ZEQBlurLanes mixed = (__builtin_convertvector(left, ZEQBlurLanes) * (256 - weight)
                                        + __builtin_convertvector(right, ZEQBlurLanes) * weight)
                                       >> 8;
            const ZEQBlurBytes bytes = __builtin_convertvector(mixed, ZEQBlurBytes);
            std::memcpy(out + chunk * 4, &bytes, sizeof bytes);
        }
        for (int x = chunks * 4; x < width; ++x) {
            const ZEQBlurSample& across = columns[static_cast<std::size_t>(x)];
            out[x] = mixPixels(line[across.left], line[across.right], across.weight);
        }
        widenedRow[slot] = smallRow;
        return out;
    };
    for (int y = 0; y < size.height(); ++y) {
        const ZEQBlurSample& along = rows[static_cast<std::size_t>(y)];
        const std::uint32_t* upper = widen(along.left);
        const std::uint32_t* lower = widen(along.right);
        mixRows(upper, lower, along.weight, reinterpret_cast<std::uint32_t*>(image.scanLine(y)), width);
    }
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

ZEQImage applyBlur(const ZEQImage& image, double radius, std::optional<ZEQColor> tintColor, double saturationFactor, const ZEQImage& mask)
{
    if (image.isNull())
        return {};
    QImage original = ZEQImageQt::toQImage(image);
    double sigmaPixels = radius * image.scale();
    // A wide blur is done on an image shrunk by a whole factor and then grown back: the result is
    // blurred anyway, and the work falls with the square of the factor. The shrinking and the
    // smooth growing blur a little themselves, which the blur leaves out. The saturation and the
    // tint are linear in the pixels, so they are done on the small image as well.
    const int factor = std::clamp(static_cast<int>(sigmaPixels / 1.5), 1, 16);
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
        painter.fillRect(effect.rect(),
                         QColor::fromRgbF(static_cast<float>(tintColor->red), static_cast<float>(tintColor->green),
                                          static_cast<float>(tintColor->blue), static_cast<float>(std::clamp(tintColor->alpha, 0.0, 1.0))));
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
