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

// The longest texts a deck's tables bring, in characters: far beyond what any deck shows, and
// short enough that no screen has to lay out a text of millions of characters that a damaged or
// hostile deck file holds. Titles ("DeckTitle") and card terms are cut to the first, descriptions
// ("DeckDescription") to the second.
inline constexpr std::size_t kMaximumTitleLength = 1000;
inline constexpr std::size_t kMaximumDescriptionLength = 20000;

// Which table a file holds: a deck's texts ("Deck.strings") or its card terms ("Cards.strings").
enum class TableKind { Deck, Cards };

// The table with each text longer than its maximum cut to it (at a character's boundary); every
// cut is logged with the key, the file and the lengths. None stays none.
ZEQStringTable boundTexts(ZEQStringTable table, TableKind kind, const std::string& path);

// The string under the key; none when the table or the entry is missing or holds no string.
std::optional<std::string> stringForKey(const ZEQStringTable& table, const std::string& key);

} // namespace ZEQDeckStringTable
