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

} // namespace ZEQDeckStringTable
