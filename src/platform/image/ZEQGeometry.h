#pragma once

// Plain geometry in points: origin at the top left, y downwards.

struct ZEQPoint {
    double x = 0;
    double y = 0;
    constexpr bool operator==(const ZEQPoint&) const = default;
};

struct ZEQSize {
    double width = 0;
    double height = 0;
    // True when either side is zero or less: nothing can be drawn into such a size.
    constexpr bool isEmpty() const { return width <= 0 || height <= 0; }
    constexpr bool operator==(const ZEQSize&) const = default;
};

struct ZEQRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    constexpr ZEQSize size() const { return {width, height}; }
    constexpr double maxX() const { return x + width; }
    constexpr double maxY() const { return y + height; }
    constexpr bool isEmpty() const { return width <= 0 || height <= 0; }
    constexpr bool operator==(const ZEQRect&) const = default;
};

// Distances from the four edges, as the cap insets of a stretchable image.
struct ZEQEdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    constexpr bool operator==(const ZEQEdgeInsets&) const = default;
};
