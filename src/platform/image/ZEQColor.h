#pragma once

// A colour as four components in 0...1 (red, green, blue, alpha), free of any drawing library so
// that the deck library can keep colours from its property lists without pulling in Qt.
struct ZEQColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    // Components given on the 0...255 scale of the deck files.
    static constexpr ZEQColor fromRGBA255(double red, double green, double blue, double alpha = 255)
    {
        return {red / 255.0, green / 255.0, blue / 255.0, alpha / 255.0};
    }
    static constexpr ZEQColor fromWhite(double white, double alpha = 1) { return {white, white, white, alpha}; }
    static constexpr ZEQColor black() { return {0, 0, 0, 1}; }
    static constexpr ZEQColor white() { return {1, 1, 1, 1}; }
    static constexpr ZEQColor clear() { return {0, 0, 0, 0}; }

    constexpr ZEQColor withAlphaComponent(double newAlpha) const { return {red, green, blue, newAlpha}; }

    constexpr bool operator==(const ZEQColor&) const = default;
};
