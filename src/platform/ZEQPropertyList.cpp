/*
 * Converts between ZEQValue trees and property lists by way of libplist's node trees. Reading
 * parses the bytes into nodes and copies them recursively into a ZEQValue; writing builds nodes
 * from the value, prints them as XML and hands the bytes to the atomic file write. The libplist
 * root is held by a PlistPtr in both directions, so it is freed on every return path. Failures
 * come back as errors in the Cocoa domain or as those of ZEQFileIO.
 */
#include "ZEQPropertyList.h"

#include "ZEQFileIO.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// Freeing a node frees its whole subtree, so only a root may be put in a PlistPtr.
struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Copies a node and what lies below it; the node stays the caller's.
ZEQValue fromNode(plist_t node, int depth)
{
    // The root has depth 0. Anything nested deeper than 512 becomes a default value, which bounds
    // the recursion on deeply nested input.
    if (!node || depth > 512)
        return {};
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return ZEQValue(b != 0);
    }
    case PLIST_UINT: {
        std::uint64_t u = 0;
        plist_get_uint_val(node, &u);
        // libplist keeps integers unsigned; property lists mean them signed.
        return ZEQValue(static_cast<long long>(static_cast<std::int64_t>(u)));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return ZEQValue(d);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        char* s = nullptr;
        if (plist_get_node_type(node) == PLIST_STRING)
            plist_get_string_val(node, &s);
        else
            plist_get_key_val(node, &s);
        // libplist hands out an allocated copy of the text, which must be freed here once it has
        // been taken over.
        std::string text = s ? s : "";
        std::free(s);
        return ZEQValue(std::move(text));
    }
    case PLIST_DATE: {
        std::int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // Property-list dates count from the start of 2001: 10 seconds and 250000 microseconds
        // give 10.25.
        return ZEQValue(ZEQDate::fromSecondsSince2001(sec + usec / 1e6));
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        std::uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        ZEQData data(reinterpret_cast<std::uint8_t*>(bytes), reinterpret_cast<std::uint8_t*>(bytes) + length);
        std::free(bytes);
        return ZEQValue(std::move(data));
    }
    case PLIST_ARRAY: {
        ZEQValue::Array array;
        std::uint32_t n = plist_array_get_size(node);
        array.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i)
            array.push_back(fromNode(plist_array_get_item(node, i), depth + 1));
        return ZEQValue(std::move(array));
    }
    case PLIST_DICT: {
        ZEQValue::Dictionary dict;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            // A null key marks the end of the dictionary.
            if (!key)
                break;
            // The key is an allocated copy to free, while the value still belongs to the
            // dictionary and must not be freed.
            dict[key] = fromNode(value, depth + 1);
            std::free(key);
        }
        free(it);
        return ZEQValue(std::move(dict));
    }
    default: return {};
    }
}

// Builds a new node tree that the caller must free. A child appended to an array or set in a
// dictionary passes to its parent, so freeing the root is enough.
plist_t toNode(const ZEQValue& value)
{
    switch (value.type()) {
    // A null is written as an empty string, so it comes back as a string and not as a null.
    case ZEQValue::Type::Null: return plist_new_string("");
    case ZEQValue::Type::Bool: return plist_new_bool(value.toBool());
    // A negative number wraps to unsigned here, and the cast in fromNode turns it back: -1 becomes
    // 2^64 - 1 and then -1 again.
    case ZEQValue::Type::Integer: return plist_new_uint(static_cast<std::uint64_t>(value.toInteger()));
    case ZEQValue::Type::Real: return plist_new_real(value.toDouble());
    case ZEQValue::Type::String: return plist_new_string(value.asString().c_str());
    case ZEQValue::Type::Date: {
        double since2001 = value.asDate()->secondsSince2001();
        // Rounding down keeps the microseconds from going negative for dates before 2001: -0.25
        // splits into -1 second and 750000 microseconds.
        double whole = std::floor(since2001);
        return plist_new_date(static_cast<std::int32_t>(whole), static_cast<std::int32_t>((since2001 - whole) * 1e6));
    }
    case ZEQValue::Type::Data: {
        const auto& data = value.asData();
        return plist_new_data(reinterpret_cast<const char*>(data.data()), data.size());
    }
    case ZEQValue::Type::Array: {
        plist_t array = plist_new_array();
        for (const auto& item : value.asArray())
            plist_array_append_item(array, toNode(item));
        return array;
    }
    case ZEQValue::Type::Dictionary: {
        plist_t dict = plist_new_dict();
        // std::map iterates in key order; libplist keeps insertion order when writing.
        for (const auto& [key, item] : value.asDictionary())
            plist_dict_set_item(dict, key.c_str(), toNode(item));
        return dict;
    }
    }
    return plist_new_string("");
}

} // namespace

namespace ZEQPropertyList {

ZEQResult<ZEQValue> readData(const ZEQData& data, const std::string& nameForErrors)
{
    // libplist takes a 32-bit length, so larger data is refused rather than cut short by the cast
    // below.
    if (data.empty() || data.size() > UINT32_MAX)
        return ZEQError::make(ZEQCocoaErrorDomain, ZEQPropertyListReadCorruptError,
                              "The data couldn\u2019t be read because it isn\u2019t in the correct format.",
                              {{"NSFilePath", nameForErrors}});
    plist_t root = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(data.data()), static_cast<std::uint32_t>(data.size()), &root);
    // Taking ownership before the check is fine, as a unique_ptr does not call its deleter on
    // null.
    PlistPtr owner(root);
    if (!root)
        return ZEQError::make(ZEQCocoaErrorDomain, ZEQPropertyListReadCorruptError,
                              "The data couldn\u2019t be read because it isn\u2019t in the correct format.",
                              {{"NSFilePath", nameForErrors}});
    return fromNode(root, 0);
}

ZEQResult<ZEQValue> readFile(const std::string& path)
{
    auto data = ZEQFileIO::readFile(path);
    if (!data)
        return data.error();
    return readData(data.value(), path);
}

ZEQResult<ZEQData> xmlData(const ZEQValue& value)
{
    PlistPtr root(toNode(value));
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    if (!xml)
        return ZEQError::make(ZEQCocoaErrorDomain, ZEQFileWriteUnknownError, "The property list couldn\u2019t be written.");
    // The text is copied out because libplist's buffer has to go back through its own free
    // function.
    ZEQData out(reinterpret_cast<std::uint8_t*>(xml), reinterpret_cast<std::uint8_t*>(xml) + length);
    plist_to_xml_free(xml);
    return out;
}

ZEQStatus writeFile(const ZEQValue& value, const std::string& path)
{
    // The XML is complete in memory before the file is touched, so a failed conversion leaves an
    // existing file as it was.
    auto data = xmlData(value);
    if (!data)
        return data.error();
    return ZEQFileIO::writeFileAtomically(path, data.value());
}

} // namespace ZEQPropertyList
