#include "ZEQDeckStringTable.h"

#include "ZEQFileIO.h"
#include "ZEQPropertyList.h"
#include "ZEQStringsFile.h"

namespace ZEQDeckStringTable {

namespace {

// Whether the bytes are a binary or an XML property list rather than the text form.
bool looksLikePropertyList(const std::string& bytes)
{
    if (bytes.starts_with("bplist"))
        return true;
    std::size_t start = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (start < bytes.size() && (bytes[start] == ' ' || bytes[start] == '\t' || bytes[start] == '\r' || bytes[start] == '\n'))
        ++start;
    std::string_view rest(bytes.data() + start, bytes.size() - start);
    return rest.starts_with("<?xml") || rest.starts_with("<!DOCTYPE plist") || rest.starts_with("<plist");
}

} // namespace

ZEQStringTable readFile(const std::string& path)
{
    auto data = ZEQFileIO::readFile(path);
    if (!data)
        return nullptr;
    return readData(std::string(data.value().begin(), data.value().end()), path);
}

ZEQStringTable readData(const std::string& bytes, const std::string& nameForErrors)
{
    if (looksLikePropertyList(bytes)) {
        auto value = ZEQPropertyList::readData(ZEQData(bytes.begin(), bytes.end()), nameForErrors);
        if (!value || !value.value().isDictionary())
            return nullptr;
        return std::make_shared<const ZEQDictionary>(value.value().asDictionary());
    }
    auto table = ZEQStringsFile::readData(bytes, nameForErrors);
    if (!table)
        return nullptr;
    ZEQDictionary dictionary;
    for (auto& [key, value] : table.value())
        dictionary.emplace_hint(dictionary.end(), key, ZEQValue(std::move(value)));
    return std::make_shared<const ZEQDictionary>(std::move(dictionary));
}

} // namespace ZEQDeckStringTable
