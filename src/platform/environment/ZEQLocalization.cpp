/*
 * Finds a text by table and key: first in an override for the table, else in a table merged from
 * the .lproj folders of the preferred languages, and at last in the default or the key itself.
 * Tables are merged on first use and kept, so a change of language variables or files shows only
 * after reset or setTableReader drops them. Reader, loaded tables and overrides share one state
 * behind one mutex.
 */
#include "ZEQLocalization.h"

#include "ZEQAppEnvironment.h"
#include "ZEQLog.h"
#include "ZEQStringsFile.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace ZEQLocalization {

namespace {

struct State {
    std::mutex mutex;
    TableReader reader;
    // Merged tables by name. A table for which no file was found is kept too, as an empty one, so
    // the search is not repeated at each lookup.
    std::map<std::string, Table> loaded;
    // Kept apart from the loaded tables, so reset() leaves overrides in place.
    std::map<std::string, Table> overrides;
};

State& state()
{
    static auto* s = new State();
    return *s;
}

// A table that cannot be read is logged and left out, so that the English defaults show instead.
std::optional<Table> readStringsTable(const std::string& path)
{
    auto table = ZEQStringsFile::readFile(path);
    if (!table) {
        ZEQ_LOG_ERROR(table.error());
        return std::nullopt;
    }
    return std::move(table).value();
}

std::string languageOf(const std::string& locale)
{
    // "de_AT.UTF-8" gives "de". "C.UTF-8" is cut to "C" and becomes empty, which
    // preferredLanguages skips.
    std::string language = locale.substr(0, locale.find_first_of("_.@"));
    return language == "C" || language == "POSIX" ? std::string() : language;
}

} // namespace

std::vector<std::string> preferredLanguages()
{
    std::vector<std::string> languages;
    // A repeated language keeps its first, better place: LANGUAGE "en:de" gives en, de, and the
    // closing add("en") then changes nothing.
    auto add = [&languages](const std::string& language) {
        if (!language.empty() && std::find(languages.begin(), languages.end(), language) == languages.end())
            languages.push_back(language);
    };
    if (const char* list = std::getenv("LANGUAGE")) {
        std::string remaining = list;
        std::size_t start = 0;
        // start may equal the size after a trailing colon; the empty piece taken then is dropped
        // by add.
        while (start <= remaining.size()) {
            auto end = remaining.find(':', start);
            add(languageOf(remaining.substr(start, end == std::string::npos ? std::string::npos : end - start)));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(name))
            add(languageOf(value));
    add("en");
    return languages;
}

std::string localizedString(const std::string& key, const std::string& defaultValue, const std::string& table)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    const Table* contents = nullptr;
    // An override replaces the whole table: a key it lacks goes to the default, not to the
    // resource files.
    if (auto it = s.overrides.find(table); it != s.overrides.end()) {
        contents = &it->second;
    } else {
        auto loaded = s.loaded.find(table);
        if (loaded == s.loaded.end()) {
            Table merged;
            auto& environment = ZEQAppEnvironment::shared();
            auto languages = preferredLanguages();
            // Later (less preferred) languages first, so that preferred entries overwrite them.
            for (auto language = languages.rbegin(); language != languages.rend(); ++language) {
                auto path = environment.pathForResource(table, "strings", *language + ".lproj");
                if (!path)
                    continue;
                // The reader runs with the mutex held, so it must not call localizedString or the
                // setters, which would lock it again.
                auto read = s.reader ? s.reader(*path) : readStringsTable(*path);
                if (read)
                    for (auto& [k, v] : *read)
                        merged[k] = v;
            }
            loaded = s.loaded.emplace(table, std::move(merged)).first;
        }
        contents = &loaded->second;
    }
    // An entry with an empty value counts as found and is returned as it is.
    if (auto it = contents->find(key); it != contents->end())
        return it->second;
    return defaultValue.empty() ? key : defaultValue;
}

void setTableReader(TableReader reader)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.reader = std::move(reader);
    // These tables came from the former reader. An empty new reader brings readStringsTable back
    // into use.
    s.loaded.clear();
}

void reset()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.loaded.clear();
}

void setTableOverride(const std::string& table, std::optional<Table> contents)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (contents)
        s.overrides[table] = std::move(*contents);
    else
        s.overrides.erase(table);
}

} // namespace ZEQLocalization
