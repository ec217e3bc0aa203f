#pragma once

#include "ZEQError.h"
#include "ZEQValue.h"

#include <string>

inline constexpr const char* ZEQFontRegistryErrorDomain = "ZEQFontRegistryErrorDomain";

enum ZEQFontRegistryErrorCode : int {
    ZEQFontRegistryErrorCodeNotAFont = 1,      // the data holds no font the drawing layer can use
    ZEQFontRegistryErrorCodeNotRegistered = 2, // the handle names no registration
};

// Fonts registered for this process from data (a font file's contents), without Qt in sight.
// Every registration is separate: registering the same data twice gives two handles, and each
// must be removed on its own. Safe from any thread.
namespace ZEQFontRegistry {

struct ZEQRegisteredFont {
    int handle = -1;
    // The name by which text drawing finds the font (ZEQFont::name). Qt matches fonts by family,
    // so this is the font's family name as the drawing layer reports it.
    std::string fontName;
};

ZEQResult<ZEQRegisteredFont> registerFontData(const ZEQData& data);
ZEQStatus unregisterFont(int handle);

} // namespace ZEQFontRegistry
