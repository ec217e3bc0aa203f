#pragma once

#include "UIGeometry.h"

#include <string>

namespace ui {

// A font by name and size in points. Names follow the platform's form "Family-Style"
// ("AvenirNext-BoldItalic"); a family that is not installed is drawn with the font the
// application ships (ZEQFonts) in the named weight and slant.
class Font {
public:
    Font() = default;
    Font(std::string name, double pointSize);

    static Font systemFont(double pointSize);
    static Font boldSystemFont(double pointSize);
    static Font italicSystemFont(double pointSize);
    static Font named(const std::string& name, double pointSize) { return Font(name, pointSize); }
    // Whether a font of that family (or "Family-Style" name) is installed or registered.
    static bool isAvailable(const std::string& name);

    const std::string& name() const { return m_name; }
    double pointSize() const { return m_pointSize; }
    Font withSize(double pointSize) const { return Font(m_name, pointSize); }
    bool isBold() const;
    bool isItalic() const;

    double ascender() const;
    double descender() const; // negative, below the baseline
    double lineHeight() const;
    // The size of the text laid out in lines no wider than `maxWidth` (words wrap), at most
    // `maxLines` lines (0: any number).
    Size sizeOfText(const std::string& text, double maxWidth = 1e9, int maxLines = 0) const;

    bool operator==(const Font&) const = default;

private:
    std::string m_name = ".System";
    double m_pointSize = 17;
};

} // namespace ui
