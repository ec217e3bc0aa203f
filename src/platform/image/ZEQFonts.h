#pragma once

#include <optional>
#include <string>
#include <vector>

// Font files registered with the drawing layer for this process.
namespace ZEQFonts {

// The family of the font the application ships in its resources; text falls back to it, so that
// text looks and measures the same on every machine.
inline constexpr const char* kApplicationFontFamily = "DejaVu Sans";

// The family of the system's colour emoji font (Debian's fonts-noto-color-emoji): every text falls
// back to it for the pictographs its own font lacks, so that emoji draw in colour and not as boxes.
inline constexpr const char* kEmojiFontFamily = "Noto Color Emoji";

// The families a text of the family is drawn with: the family, then the colour emoji font when the
// system has it.
std::vector<std::string> familiesWithFallback(const std::string& family);

// Registers every font file in the resources' "Fonts" folder and makes the shipped family the
// application's default font. Call once at start, after the application object exists and the
// application environment is set. False (logged) when no font could be registered.
bool registerApplicationFonts();

// Registers one font file; its family name, or none (logged) when the file holds no usable font.
// A file that is already registered answers its family again without a second registration.
std::optional<std::string> registerFontFile(const std::string& path);
// Removes a registration made by registerFontFile; false when the file was not registered.
bool unregisterFontFile(const std::string& path);

// Whether a font of this family or PostScript name is known (registered or installed).
bool hasFont(const std::string& name);

} // namespace ZEQFonts
