#pragma once

#include "ZEQError.h"
#include "ZEQValue.h"

#include <string>

// Whole-file reads and atomic writes with errors in the platform's file codes.
namespace ZEQFileIO {

ZEQResult<ZEQData> readFile(const std::string& path);
// Writes into a hidden temporary file in the target's folder, flushes it and renames it over the
// target, so that readers see the old or the new file and never a part of one.
ZEQStatus writeFileAtomically(const std::string& path, const ZEQData& data);
ZEQStatus writeFileAtomically(const std::string& path, const std::string& text);

} // namespace ZEQFileIO
