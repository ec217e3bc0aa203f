#pragma once

#include "ZEQError.h"
#include "ZEQValue.h"

#include <string>

// Property lists: XML and binary are read, XML is written.
namespace ZEQPropertyList {

ZEQResult<ZEQValue> readData(const ZEQData& data, const std::string& nameForErrors = "data");
ZEQResult<ZEQValue> readFile(const std::string& path);

// The XML form with keys in sorted order, so that the same value always gives the same bytes.
ZEQResult<ZEQData> xmlData(const ZEQValue& value);
// Writes the XML form atomically: into a hidden temporary file beside the target, then renamed.
ZEQStatus writeFile(const ZEQValue& value, const std::string& path);

} // namespace ZEQPropertyList
