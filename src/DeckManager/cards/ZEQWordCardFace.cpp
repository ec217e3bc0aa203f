#include "ZEQWordCardFace.h"

#include "ZEQImageCanvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr ZEQColor kPaper = ZEQColor::fromRGBA255(255, 253, 247);
constexpr double kCardHeight = 640;
constexpr double kSquareWidth = 640;
constexpr double kWideWidth = 1136;
// The narrowest shape a card is shown in (the results' card, a tablet's wide card).
constexpr double kNarrowestRatio = 4.0 / 3.0;

ZEQColor mix(ZEQColor a, ZEQColor b, double amount)
{
    return {a.red + (b.red - a.red) * amount, a.green + (b.green - a.green) * amount, a.blue + (b.blue - a.blue) * amount, 1};
}

// The middle value of each component over a patch (fractions of the image's sides), so that the
// motif's bubbles and lines on the back do not colour the result.
ZEQColor medianColor(const ZEQImage& image, double left, double top, double right, double bottom)
{
    std::array<std::vector<int>, 3> components;
    const int width = image.pixelWidth();
    const int height = image.pixelHeight();
    for (int y = static_cast<int>(top * height); y < static_cast<int>(bottom * height); ++y) {
        for (int x = static_cast<int>(left * width); x < static_cast<int>(right * width); ++x) {
            const std::uint32_t argb = image.pixel(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1));
            components[0].push_back(static_cast<int>((argb >> 16) & 0xFF));
            components[1].push_back(static_cast<int>((argb >> 8) & 0xFF));
            components[2].push_back(static_cast<int>(argb & 0xFF));
        }
    }
    std::array<double, 3> median{};
    for (std::size_t i = 0; i < components.size(); ++i) {
        auto& values = components[i];
        if (values.empty())
            return ZEQColor::black();
        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
        median[i] = values[values.size() / 2];
    }
    return ZEQColor::fromRGBA255(median[0], median[1], median[2]);
}

} // namespace

namespace ZEQWordCardFace {

Colors colorsFromBack(const ZEQImage& back)
{
    if (back.isNull() || back.pixelWidth() < 8 || back.pixelHeight() < 8)
        return Colors{};
    // Inside the back's border, on its right, clear of the round emblem on its left.
    const ZEQColor top = medianColor(back, 0.6, 0.08, 0.95, 0.16);
    const ZEQColor bottom = medianColor(back, 0.6, 0.84, 0.95, 0.92);
    return Colors{top, mix(top, kPaper, 0.6), mix(bottom, ZEQColor::black(), 0.55)};
}

ZEQImage draw(const std::string& word, const Colors& colors, bool wide)
{
    const double width = wide ? kWideWidth : kSquareWidth;
    const double height = kCardHeight;
    ZEQImageCanvas canvas({width, height}, 1.0, true);
    canvas.fillRect({0, 0, width, height}, kPaper);
    const double band = height * 0.07;
    canvas.fillRect({0, 0, width, band}, colors.band);
    canvas.fillRect({0, height - band, width, band}, colors.band);
    // The thin frame inside the bands.
    const double inset = band * 1.4;
    const double line = std::max(2.0, std::floor(height * 0.008));
    canvas.fillRect({inset, inset, width - 2 * inset, line}, colors.frame);
    canvas.fillRect({inset, height - inset - line, width - 2 * inset, line}, colors.frame);
    canvas.fillRect({inset, inset, line, height - 2 * inset}, colors.frame);
    canvas.fillRect({width - inset - line, inset, line, height - 2 * inset}, colors.frame);

    // The word's box: inside what a 4:3 crop of the card keeps, with a margin.
    const double keptWidth = std::min(width, height * kNarrowestRatio);
    const double keptHeight = std::min(height, width / kNarrowestRatio);
    const double left = (width - keptWidth) / 2 + keptWidth * 0.13;
    const double top = (height - keptHeight) / 2 + keptHeight * 0.16;
    const ZEQRect box{left, top, width - 2 * left, height - 2 * top};
    ZEQAttributedText text;
    text.text = word;
    text.font.pointSize = box.height * 0.42;
    text.font.bold = true;
    text.color = colors.ink;
    text.alignment = ZEQTextAlignment::Center;
    ZEQImageCanvas::TextOptions options;
    options.minimumPointSize = box.height * 0.12;
    options.verticalAlignment = ZEQImageCanvas::VerticalAlignment::Center;
    canvas.drawText(text, box, options);
    return canvas.image();
}

} // namespace ZEQWordCardFace
