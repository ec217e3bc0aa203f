#pragma once

#include "ZEQColor.h"

#include <optional>

// A shadow behind drawn text.
struct ZEQTextShadow {
    ZEQColor color;
    double blurRadius = 0;
    bool operator==(const ZEQTextShadow&) const = default;
};

// The text attributes a deck's look may set for its texts. Each optional attribute is present
// only when the look names it. A negative stroke width strokes and fills the text; 0 only fills it.
struct ZEQTextDrawingAttributes {
    std::optional<ZEQTextShadow> shadow;
    std::optional<ZEQColor> foregroundColor;
    std::optional<ZEQColor> strokeColor;
    double strokeWidth = 0;
    bool operator==(const ZEQTextDrawingAttributes&) const = default;
};
