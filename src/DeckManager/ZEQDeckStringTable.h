#pragma once

#include "ZEQValue.h"

#include <memory>
#include <optional>
#include <string>

// A string table read from a ".strings" file; values are mostly strings. Null stands for none.
using ZEQStringTable = std::shared_ptr<const ZEQDictionary>;

// Reads a deck's ".strings" tables. Contents ship them in the text form of string tables; the
// user's tables are written as XML property lists, which may hold more than strings (the
// placement of the user's photo is a dictionary), so values of every kind are kept.
namespace ZEQDeckStringTable {

// The table of the file; none when the file is missing or cannot be read as a table.
ZEQStringTable readFile(const std::string& path);

// The string under the key; none when the table or the entry is missing or holds no string.
std::optional<std::string> stringForKey(const ZEQStringTable& table, const std::string& key);

} // namespace ZEQDeckStringTable
