#pragma once

#include "ZEQValue.h"

#include <cstddef>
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

// The longest texts of a deck that are laid out and drawn, in characters: far beyond what any
// screen shows, and short enough that no screen has to lay out a text of millions of characters
// that a damaged or hostile deck file holds. Titles and card terms are cut to the first,
// descriptions to the second. The tables themselves keep what their files hold: a user's texts are
// the user's data, and a save writes them back whole.
inline constexpr std::size_t kMaximumTitleLength = 1000;
inline constexpr std::size_t kMaximumDescriptionLength = 20000;

// The text cut to its first `maximumCharacters` characters (code points), or fewer so that the cut
// splits no character a reader sees as one (a letter and its accents, a joined emoji, a flag); the
// text itself when it is no longer.
std::string boundedText(std::string text, std::size_t maximumCharacters);

// The string under the key; none when the table or the entry is missing or holds no string.
std::optional<std::string> stringForKey(const ZEQStringTable& table, const std::string& key);

} // namespace ZEQDeckStringTable
