#pragma once

#include "ZEQError.h"

#include <map>
#include <string>

// String tables (".strings"): the text form ("key" = "value";) in UTF-8 or UTF-16 (with or
// without a byte-order mark), and the XML and binary property-list forms, are read; the XML
// property-list form is written (atomically).
namespace ZEQStringsFile {

using Table = std::map<std::string, std::string>;

// A parse error names the file and the line.
ZEQResult<Table> readFile(const std::string& path);
ZEQResult<Table> readData(const std::string& bytes, const std::string& nameForErrors);
ZEQStatus writeFile(const Table& table, const std::string& path);

} // namespace ZEQStringsFile
