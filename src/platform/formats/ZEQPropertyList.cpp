/*
 * Converts between property list bytes and ZEQValue trees by way of libplist's node trees. Reading
 * picks the binary or the XML form by the first eight bytes, checks that form for input libplist
 * mishandles, parses it, copies the nodes into values recursively and frees them. Writing goes
 * from values to nodes to XML bytes and then to an atomic file write. A PlistPtr owns the root of
 * a tree, and child nodes belong to their parent. Dates leave the common path in both directions
 * and travel as small binary property lists.
 */
#include "ZEQPropertyList.h"

#include "ZEQFileIO.h"
#include "ZEQPropertyListXMLCheck.h"

#include <plist/plist.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace {

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// libplist keeps a date as a double internally, but its date accessors pass 32-bit seconds, so
// dates before 1933 or after 2069 would be clamped. A one-object binary property list carries the
// double itself ("bplist00", the date marker 0x33, eight big-endian bytes), so dates go through
// that form in both directions and keep any year.
constexpr std::size_t kBinaryHeaderSize = 8;
constexpr std::uint8_t kBinaryDateMarker = 0x33;

double dateSecondsSince2001(plist_t node)
{
    // The copy is a root of its own, so the binary form has this date as its single object, right
    // behind the header.
    PlistPtr copy(plist_copy(node));
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(copy.get(), &bytes, &length);
    double seconds = 0;
    // Nine bytes are the marker and the eight of the double. A form that doesn't match leaves the
    // result at 0, which is the reference date itself.
    if (bytes && length >= kBinaryHeaderSize + 9 && static_cast<std::uint8_t>(bytes[kBinaryHeaderSize]) == kBinaryDateMarker) {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = (bits << 8) | static_cast<std::uint8_t>(bytes[kBinaryHeaderSize + 1 + i]);
        std::memcpy(&seconds, &bits, sizeof seconds);
    }
    if (bytes)
        plist_to_bin_free(bytes);
    return seconds;
}

plist_t newDateNode(double secondsSince2001)
{
    // The whole list takes 50 bytes: 8 of header, 9 of date object, 1 of offset table and 32 of
    // trailer. The 17 in the trailer is the object's end, 8 + 9, so the two must change together.
    std::uint8_t bytes[] = {
        'b', 'p', 'l', 'i', 's', 't', '0', '0', kBinaryDateMarker, 0, 0, 0, 0, 0, 0, 0, 0, // the date object
        8,                                                                                 // offset table: the object starts at byte 8
        0,   0,   0,   0,   0,   0,                                                        // trailer: unused
        1,   1,                                                                            // offset size, reference size
        0,   0,   0,   0,   0,   0,   0,   1,                                              // one object
        0,   0,   0,   0,   0,   0,   0,   0,                                              // the top object is object 0
        0,   0,   0,   0,   0,   0,   0,   17,                                             // the offset table starts at byte 17
    };
    std::uint64_t bits = 0;
    std::memcpy(&bits, &secondsSince2001, sizeof bits);
    for (int i = 0; i < 8; ++i)
        bytes[kBinaryHeaderSize + 1 + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    plist_t node = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(bytes), sizeof bytes, &node);
    return node ? node : plist_new_date(0, 0);
}

// libplist 2.2 reads strings holding NUL characters from binary property lists but then aborts
// the process (an assertion) when they are asked for. This walk over the binary form's object
// table finds such strings first, so that the file can be refused instead. Anything it cannot
// make sense of is left for libplist to judge.
bool binaryHoldsStringWithNUL(const std::uint8_t* bytes, std::size_t size)
{
    constexpr std::size_t kTrailerSize = 32;
    if (size < kBinaryHeaderSize + kTrailerSize)
        return false;
    // Reads a number of 1 to 8 bytes, or gives nothing when it would reach outside the data.
    // Testing offset > size first keeps size - offset from wrapping round.
    auto bigEndian = [&](std::size_t offset, std::size_t width) -> std::optional<std::uint64_t> {
        if (width == 0 || width > 8 || offset > size || width > size - offset)
            return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value = (value << 8) | bytes[offset + i];
        return value;
    };
    const std::uint8_t* trailer = bytes + size - kTrailerSize;
    std::size_t offsetSize = trailer[6];
    auto objectCount = bigEndian(size - kTrailerSize + 8, 8);
    auto tableOffset = bigEndian(size - kTrailerSize + 24, 8);
    // The table's extent is tested by division, because objectCount * offsetSize could overflow: a
    // count of 2^61 with 8-byte offsets would wrap to 0 and pass. In a 50-byte file with the table
    // at 17 and 1-byte offsets, at most 33 objects get through.
    if (!objectCount || !tableOffset || offsetSize == 0 || offsetSize > 8 || *tableOffset > size
        || *objectCount > (size - *tableOffset) / offsetSize)
        return false;
    for (std::uint64_t i = 0; i < *objectCount; ++i) {
        auto objectOffset = bigEndian(static_cast<std::size_t>(*tableOffset + i * offsetSize), offsetSize);
        if (!objectOffset || *objectOffset >= size)
            continue;
        std::size_t at = static_cast<std::size_t>(*objectOffset);
        std::uint8_t marker = bytes[at];
        std::uint8_t type = marker >> 4;
        if (type != 0x5 && type != 0x6) // ASCII and UTF-16 strings
            continue;
        std::uint64_t length = marker & 0x0F;
        std::size_t start = at + 1;
        if (length == 0x0F) {
            // The length follows as an integer object: 0x1N and 2^N big-endian bytes.
            if (start >= size || (bytes[start] >> 4) != 0x1 || (bytes[start] & 0x0F) > 3)
                continue;
            // For the bytes 5F 10 14 the width is 1 and the length 0x14 = 20, and the characters
            // start three bytes after the marker.
            std::size_t width = std::size_t{1} << (bytes[start] & 0x0F);
            auto value = bigEndian(start + 1, width);
            if (!value)
                continue;
            length = *value;
            start += 1 + width;
        }
        std::size_t unit = type == 0x6 ? 2 : 1;
        // The length counts units, so a UTF-16 string needs twice as many bytes. Once this test
        // passes, every index in the loop below lies inside the data.
        if (start > size || length > (size - start) / unit)
            continue;
        for (std::uint64_t k = 0; k < length; ++k) {
            std::size_t pos = start + static_cast<std::size_t>(k) * unit;
            // In UTF-16 one zero byte is ordinary, as in 00 41 for A, so both bytes of the unit
            // must be zero.
            if (bytes[pos] == 0 && (unit == 1 || bytes[pos + 1] == 0))
                return true;
        }
    }
    return false;
}

ZEQError corruptError(const std::string& name, const std::string& detail)
{
    std::string description = "The property list \u201c" + name
                              + "\u201d couldn\u2019t be read because it isn\u2019t in the correct format";
    description += detail.empty() ? "." : " (" + detail + ").";
    return ZEQError::make(ZEQCocoaErrorDomain, ZEQPropertyListReadCorruptError, description, {{"NSFilePath", name}});
}

// Copies a node and what lies under it into a value; nothing in the result refers to the tree
// afterwards. A missing node, an unhandled type or a node more than 512 levels below the root
// becomes a null value. XML never gets that deep, because ZEQPropertyListXMLCheck stops it at 256.
ZEQValue fromNode(plist_t node, int depth)
{
    if (!node || depth > 512)
        return {};
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return ZEQValue(b != 0);
    }
    case PLIST_UINT: {
        // A stored -1 arrives as 2^64 - 1, and the cast below turns it back into -1.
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
    case PLIST_STRING: {
        std::uint64_t length = 0;
        // This pointer belongs to the node, so the text is copied and the pointer not freed. The
        // key and data cases receive buffers of their own and must free them.
        const char* text = plist_get_string_ptr(node, &length);
        return ZEQValue(text ? std::string(text, length) : std::string());
    }
    case PLIST_KEY: {
        char* s = nullptr;
        plist_get_key_val(node, &s);
        std::string text = s ? s : "";
        std::free(s);
        return ZEQValue(std::move(text));
    }
    case PLIST_DATE:
        return ZEQValue(ZEQDate::fromSecondsSince2001(dateSecondsSince2001(node)));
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
            if (!key)
                break;
            dict[key] = fromNode(value, depth + 1);
            std::free(key);
        }
        free(it);
        return ZEQValue(std::move(dict));
    }
    default:
        return {};
    }
}

// Builds a node that the caller must take over: xmlData puts the root into a PlistPtr, and the
// append and set calls below hand children to their container. Null has no property list form and
// is written as a string, so it does not read back as null.
plist_t toNode(const ZEQValue& value)
{
    switch (value.type()) {
    case ZEQValue::Type::Null:
        return plist_new_string("");
    case ZEQValue::Type::Bool:
        return plist_new_bool(value.toBool());
    case ZEQValue::Type::Integer:
        return plist_new_uint(static_cast<std::uint64_t>(value.toInteger()));
    case ZEQValue::Type::Real:
        return plist_new_real(value.toDouble());
    case ZEQValue::Type::String:
        return plist_new_string(value.asString().c_str());
    case ZEQValue::Type::Date:
        return newDateNode(value.asDate()->secondsSince2001());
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
    if (data.empty())
        return corruptError(nameForErrors, "it is empty");
    // libplist takes 32-bit lengths, so the casts below would cut a longer input: 2^32 + 1 bytes
    // would be read as one.
    if (data.size() > UINT32_MAX)
        return corruptError(nameForErrors, "it is too large");
    const char* bytes = reinterpret_cast<const char*>(data.data());
    std::size_t size = data.size();
    plist_t root = nullptr;
    if (size >= kBinaryHeaderSize && std::memcmp(bytes, "bplist00", kBinaryHeaderSize) == 0) {
        if (binaryHoldsStringWithNUL(data.data(), size))
            return corruptError(nameForErrors, "a string holds a NUL character");
        plist_from_bin(bytes, static_cast<std::uint32_t>(size), &root);
    } else {
        // The byte-order mark is skipped for the check and for the parser alike. It holds no line
        // break, so reported lines still fit the file.
        if (size >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) {
            bytes += 3;
            size -= 3;
        }
        if (auto problem = ZEQPropertyListXMLCheck::check(bytes, size))
            return corruptError(nameForErrors, "line " + std::to_string(problem->line) + ": " + problem->message);
        plist_from_xml(bytes, static_cast<std::uint32_t>(size), &root);
    }
    // Takes ownership before the test, so the tree is freed on both ways out; fromNode has copied
    // what it needs by then.
    PlistPtr owner(root);
    if (!root)
        return corruptError(nameForErrors, {});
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
    ZEQData out(reinterpret_cast<std::uint8_t*>(xml), reinterpret_cast<std::uint8_t*>(xml) + length);
    plist_to_xml_free(xml);
    return out;
}

// The bytes are complete before the file is touched, so a value that can't be converted leaves the
// target as it was.
ZEQStatus writeFile(const ZEQValue& value, const std::string& path)
{
    auto data = xmlData(value);
    if (!data)
        return data.error();
    return ZEQFileIO::writeFileAtomically(path, data.value());
}

} // namespace ZEQPropertyList
