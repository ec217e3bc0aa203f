#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>
#include <string>

// The application's own texts: looked up by key in the main bundle's "Localizable" table of the
// preferred language, with an English default beside each key.
namespace ZEQLocalization {

using Table = std::map<std::string, std::string>;
// Reads a ".strings" file into a table; none when it cannot be read.
using TableReader = std::function<std::optional<Table>(const std::string& path)>;

// The value for the key; when the table has none, the default, and when that is empty too, the key.
std::string localizedString(const std::string& key, const std::string& defaultValue, const std::string& table = "Localizable");

// The languages the user prefers, best first ("en" always last), from LANGUAGE, LC_ALL, LC_MESSAGES and LANG.
std::vector<std::string> preferredLanguages();

void setTableReader(TableReader reader);
// Tests: forget loaded tables (after changing the environment or the reader).
void reset();
// Tests: use this table for `table` instead of reading the resources.
void setTableOverride(const std::string& table, std::optional<Table> contents);

} // namespace ZEQLocalization

inline std::string ZEQLocalizedString(const std::string& key, const std::string& defaultValue)
{
    return ZEQLocalization::localizedString(key, defaultValue);
}
