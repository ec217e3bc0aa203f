/*
 * Loads string tables into shared dictionaries that can no longer change and looks texts up in
 * them. Whoever copied a table's pointer keeps a consistent table when its owner moves on to
 * another.
 */
#include "ZEQDeckStringTable.h"

#include "ZEQStringsFile.h"

namespace ZEQDeckStringTable {

ZEQStringTable readFile(const std::string& path)
{
    auto table = ZEQStringsFile::readDictionaryFile(path);
    if (!table)
        return nullptr;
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
