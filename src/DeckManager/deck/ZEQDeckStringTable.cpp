#include "ZEQDeckStringTable.h"

#include "ZEQDeckFolder.h"
#include "ZEQLog.h"
#include "ZEQPropertyList.h"
#include "ZEQStringsFile.h"
#include "ZEQTextBoundaries.h"

namespace ZEQDeckStringTable {

namespace {

// The user's tables are property lists. One that holds an entry whose text is not UTF-8 (a file
// the game read in gave it) is refused whole by the strings reader; its other entries are still
// the user's, so they are read without the bad ones.
ZEQStringTable readPropertyListWithoutBrokenText(const std::string& path)
{
    auto list = ZEQPropertyList::readFile(path);
    if (!list || !list.value().isDictionary())
        return nullptr;
    ZEQDictionary table;
    for (const auto& [key, value] : list.value().asDictionary()) {
        if (!ZEQDeckFolder::isValidUTF8(key) || (value.isString() && !ZEQDeckFolder::isValidUTF8(value.asString()))) {
            ZEQLog("The table " + path + " has an entry that is not UTF-8 text: it is left out");
            continue;
        }
        table.emplace(key, value);
    }
    return std::make_shared<const ZEQDictionary>(std::move(table));
}

// A file that is not there is no table in either form.
bool isMissingFile(const ZEQError& error)
{
    return error.domain == ZEQCocoaErrorDomain && error.code == ZEQFileReadNoSuchFileError;
}

// The byte length of the first `characters` code points of the UTF-8 text, less any part of a
// character the reader sees as one (a letter and its accents, a joined emoji, a flag) that the cut
// would split; the text's own length when it has no more. A single such character longer than the
// whole bound is cut between its code points rather than left out with everything after it.
std::size_t utf8PrefixLength(const std::string& text, std::size_t characters)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        if (seen == characters) {
            const std::size_t boundary = ZEQTextBoundaries::graphemeBoundaryAtOrBefore(text, i);
            return boundary > 0 ? boundary : i;
        }
        ++seen;
    }
    return text.size();
}

} // namespace

std::string boundedText(std::string text, std::size_t maximumCharacters)
{
    if (text.size() > maximumCharacters)
        text.resize(utf8PrefixLength(text, maximumCharacters));
    return text;
}

ZEQStringTable readFile(const std::string& path)
{
    auto table = ZEQStringsFile::readDictionaryFile(path);
    if (!table && isMissingFile(table.error()))
        return nullptr;
    if (!table)
        return readPropertyListWithoutBrokenText(path);
    return std::make_shared<const ZEQDictionary>(std::move(table.value()));
}

std::optional<std::string> stringForKey(const ZEQStringTable& table, const std::string& key)
{
    if (!table)
        return std::nullopt;
    auto found = table->find(key);
    if (found == table->end() || !found->second.isString())
        return std::nullopt;
    return found->second.asString();
}

} // namespace ZEQDeckStringTable
