#pragma once

#include "ZEQColor.h"

#include <string>

enum class ZEQTextAlignment { Left, Center, Right };

// A font by name and size. The name is a family or PostScript name of a registered or installed
// font; an empty or unknown name falls back to the font the application ships (ZEQFonts).
struct ZEQFont {
    std::string name;
    double pointSize = 17;
    bool bold = false;
    bool operator==(const ZEQFont&) const = default;
};

// Text with the attributes drawing needs: one font, one colour, one paragraph alignment.
struct ZEQAttributedText {
    std::string text; // UTF-8; "\n" starts a new line
    ZEQFont font;
    ZEQColor color = ZEQColor::black();
    ZEQTextAlignment alignment = ZEQTextAlignment::Left;
    bool operator==(const ZEQAttributedText&) const = default;
};
