/*
 * Reads string tables kept as binary property lists, XML property lists or text entries of the
 * form key = value; and writes them as XML. Reading runs through readDictionaryData: a binary
 * property list goes straight to ZEQPropertyList, other input is turned into UTF-8 and validated,
 * and its first visible character then decides between XML and the text parser. The dictionary
 * functions hand back values of whatever type was stored, while readData and readFile keep the
 * entries that are strings. The text parser holds its position and line in the object and stops at
 * the first error.
 */
#include "ZEQStringsFile.h"

#include "ZEQFileIO.h"
#include "ZEQPropertyList.h"

#include <cstring>
#include <optional>

namespace ZEQStringsFile {

namespace {

// Messages are literals, so that a parse error costs no allocation until it is reported.
struct ParseError {
    int line;
    const char* message;
    // The second half of the message, as in "expected " and "a key". Both halves are bare
    // pointers, so they must point at text that outlives the error, such as literals.
    const char* detail = "";
};

ZEQError parseError(const std::string& name, int line, const std::string& message)
{
    std::string description = "The string table \u201c" + name + "\u201d couldn\u2019t be read: line " + std::to_string(line) + ": "
                              + message + ".";
    return ZEQError::make(ZEQCocoaErrorDomain, ZEQPropertyListReadCorruptError, description, {{"NSFilePath", name}, {"lineNumber", line}});
}

// U+20AC lies below 0x10000 and takes three bytes: E2, 82, AC. Surrogates are not tested here; the
// callers replace lone ones by U+FFFD first.
void appendUTF8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isHighSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// UTF-16 code units to UTF-8; a lone surrogate becomes U+FFFD.
std::string utf16ToUTF8(const std::string& bytes, std::size_t start, bool bigEndian)
{
    std::string out;
    out.reserve((bytes.size() - start) / 2);
    auto unitAt = [&](std::size_t i) -> char32_t {
        auto a = static_cast<unsigned char>(bytes[i]);
        auto b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    for (std::size_t i = start; i + 1 < bytes.size(); i += 2) {
        char32_t unit = unitAt(i);
        if (isHighSurrogate(unit) && i + 3 < bytes.size() && isLowSurrogate(unitAt(i + 2))) {
            // For D83D DE00 this is 0x10000 + 0xF400 + 0x200 = U+1F600. The extra step of 2 passes
            // over the low half.
            appendUTF8(out, 0x10000 + ((unit - 0xD800) << 10) + (unitAt(i + 2) - 0xDC00));
            i += 2;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            appendUTF8(out, 0xFFFD);
        } else {
            appendUTF8(out, unit);
        }
    }
    return out;
}

// Without a byte-order mark, UTF-16 shows itself by NUL bytes, which UTF-8 text never holds:
// ASCII characters have their zero byte second in little-endian and first in big-endian order.
std::optional<bool> guessUTF16BigEndian(const std::string& bytes)
{
    std::size_t zerosAtEven = 0, zerosAtOdd = 0;
    std::size_t limit = std::min<std::size_t>(bytes.size(), 4096);
    for (std::size_t i = 0; i < limit; ++i)
        if (bytes[i] == '\0')
            (i % 2 == 0 ? zerosAtEven : zerosAtOdd)++;
    if (zerosAtEven == 0 && zerosAtOdd == 0)
        return std::nullopt;
    // Equal counts are taken as little-endian. For the text a= the bytes 61 00 3D 00 have two
    // zeros at odd places and none at even ones, so the answer is false.
    return zerosAtEven > zerosAtOdd;
}

// The line of the first byte that is not valid UTF-8, if any.
std::optional<int> firstInvalidUTF8Line(const std::string& text)
{
    int line = 1;
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n')
            ++line;
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return line;
        char32_t code = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return line;
            code = (code << 6) | (next & 0x3F);
        }
        // Indexed by length, the least code that needs so many bytes. C0 AF decodes to 0x2F, below
        // 0x80, and is refused as an overlong form; surrogates and codes past 0x10FFFF fail too.
        static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return line;
        i += length;
    }
    return std::nullopt;
}

// Characters of a word without quotes. The slash is one of them, so a comment can start before a
// word but not within it: two slashes after a letter just continue the word.
bool isWordCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '+' || c == '/'
           || c == ':' || c == '.' || c == '-';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The text form, over UTF-8 text.
class TextParser {
public:
    explicit TextParser(const std::string& text)
        : m_text(text)
    {
    }

    // Reads entries until the text ends between two of them; the semicolon is required after the
    // last one too. On an error the table holds the entries read so far, and readDictionaryData
    // drops it.
    std::optional<ParseError> parse(ZEQDictionary& table)
    {
        for (;;) {
            if (auto error = skipSpaceAndComments())
                return error;
            if (atEnd())
                return std::nullopt;
            std::string key, value;
            if (auto error = token(key, "a key"))
                return error;
            if (auto error = expect('=', "\u201c=\u201d after the key"))
                return error;
            if (auto error = skipSpaceAndComments())
                return error;
            if (auto error = token(value, "a value"))
                return error;
            if (auto error = expect(';', "\u201c;\u201d after the value"))
                return error;
            // A key that comes again replaces the earlier value.
            table[key] = ZEQValue(std::move(value));
        }
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    // Past the end this gives '\0', which equals none of the characters tested for, so looking
    // ahead needs no bounds check of its own.
    char peek(std::size_t ahead = 0) const { return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : '\0'; }

    void step()
    {
        if (m_text[m_pos] == '\n')
            ++m_line;
        ++m_pos;
    }

    std::optional<ParseError> skipSpaceAndComments()
    {
        while (!atEnd()) {
            char c = peek();
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
                step();
            } else if (c == '/' && peek(1) == '/') {
                while (!atEnd() && peek() != '\n')
                    step();
            } else if (c == '/' && peek(1) == '*') {
                int startLine = m_line;
                // Skipping both characters at once keeps the opening star from also serving as the
                // closing one. Neither is a line break, so m_line stays right.
                m_pos += 2;
                while (!atEnd() && !(peek() == '*' && peek(1) == '/'))
                    step();
                if (atEnd())
                    return ParseError{startLine, "a comment is not closed"};
                m_pos += 2;
            } else {
                break;
            }
        }
        return std::nullopt;
    }

    std::optional<ParseError> expect(char c, const char* what)
    {
        // A missing separator is reported on the line of what it should follow, not on the
        // line where the next entry begins.
        int line = m_line;
        if (auto error = skipSpaceAndComments())
            return error;
        if (peek() != c || atEnd())
            return ParseError{line, "expected ", what};
        step();
        return std::nullopt;
    }

    std::optional<ParseError> token(std::string& out, const char* what)
    {
        if (peek() == '"' && !atEnd())
            return quoted(out);
        std::size_t start = m_pos;
        while (!atEnd() && isWordCharacter(peek()))
            step();
        if (m_pos == start)
            return ParseError{m_line, "expected ", what};
        out.assign(m_text, start, m_pos - start);
        return std::nullopt;
    }

    std::optional<ParseError> quoted(std::string& out)
    {
        // An unclosed string is noticed at the end of the text, so the line of its opening quote
        // is kept for the message.
        int startLine = m_line;
        step();                   // the opening quote
        char32_t pendingHigh = 0; // a high surrogate waiting for its low half, or 0
        // Called before anything else is added, so the replacement character lands where the lone
        // half stood.
        auto flushPending = [&] {
            if (pendingHigh)
                appendUTF8(out, 0xFFFD);
            pendingHigh = 0;
        };
        while (!atEnd()) {
            char c = peek();
            if (c == '"') {
                flushPending();
                step();
                return std::nullopt;
            }
            if (c != '\\') {
                flushPending();
                // Bytes are copied as they come, line breaks included. Stopping at a quote or
                // backslash can't split a character, because UTF-8 uses no ASCII bytes inside
                // longer sequences.
                out += c;
                step();
                continue;
            }
            step();
            if (atEnd())
                break;
            char escaped = peek();
            step();
            if (escaped == 'U' || escaped == 'u') {
                char32_t unit = 0;
                int digits = 0;
                // One to four digits are taken: \U41 before the closing quote gives A, and a fifth
                // digit is ordinary text.
                while (digits < 4 && !atEnd() && hexValue(peek()) >= 0) {
                    unit = unit * 16 + static_cast<char32_t>(hexValue(peek()));
                    step();
                    ++digits;
                }
                if (digits == 0)
                    return ParseError{m_line, "\\U must be followed by hexadecimal digits"};
                if (pendingHigh && isLowSurrogate(unit)) {
                    appendUTF8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00));
                    pendingHigh = 0;
                } else {
                    flushPending();
                    if (isHighSurrogate(unit))
                        pendingHigh = unit;
                    else
                        appendUTF8(out, isLowSurrogate(unit) ? 0xFFFD : unit);
                }
                continue;
            }
            flushPending();
            switch (escaped) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            // Gives the character itself, as for an escaped quote or backslash; with other
            // characters the backslash simply disappears.
            default:
                out += escaped;
                break;
            }
        }
        return ParseError{startLine, "a quoted string is not closed"};
    }

    const std::string& m_text;
    std::size_t m_pos = 0;
    int m_line = 1;
};

ZEQResult<ZEQDictionary> fromPropertyList(const std::string& bytes, const std::string& name)
{
    auto value = ZEQPropertyList::readData(ZEQData(bytes.begin(), bytes.end()), name);
    if (!value)
        return value.error();
    if (!value.value().isDictionary())
        return parseError(name, 1, "the property list is not a dictionary");
    return ZEQDictionary(value.value().asDictionary());
}

// Numbers, arrays, dictionaries and other values that aren't strings are left out without an
// error. This concerns property lists, since the text form yields strings alone.
Table stringsOnly(const ZEQDictionary& dictionary)
{
    Table table;
    for (const auto& [key, value] : dictionary)
        if (value.isString())
            table.emplace(key, value.asString());
    return table;
}

} // namespace

ZEQResult<ZEQDictionary> readDictionaryData(const std::string& bytes, const std::string& nameForErrors)
{
    // Tested first, because zero bytes in a binary property list would pass for UTF-16 further
    // down.
    if (bytes.size() >= 8 && bytes.compare(0, 8, "bplist00") == 0)
        return fromPropertyList(bytes, nameForErrors);

    std::string text;
    if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0)
        text = utf16ToUTF8(bytes, 2, false);
    else if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFE\xFF") == 0)
        text = utf16ToUTF8(bytes, 2, true);
    else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text = bytes.substr(3);
    else if (auto bigEndian = guessUTF16BigEndian(bytes))
        text = utf16ToUTF8(bytes, 0, *bigEndian);
    else
        text = bytes;
    if (auto line = firstInvalidUTF8Line(text))
        return parseError(nameForErrors, *line, "the text is neither UTF-8 nor UTF-16");

    // No entry of the text form can begin with '<', so it marks XML. Text that is empty or blank
    // goes to the parser and gives an empty table.
    std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && text[first] == '<')
        return fromPropertyList(text, nameForErrors);

    ZEQDictionary table;
    if (auto error = TextParser(text).parse(table))
        return parseError(nameForErrors, error->line, std::string(error->message) + error->detail);
    return table;
}

ZEQResult<ZEQDictionary> readDictionaryFile(const std::string& path)
{
    auto data = ZEQFileIO::readFile(path);
    if (!data)
        return data.error();
    return readDictionaryData(std::string(data.value().begin(), data.value().end()), path);
}

ZEQResult<Table> readData(const std::string& bytes, const std::string& nameForErrors)
{
    auto dictionary = readDictionaryData(bytes, nameForErrors);
    if (!dictionary)
        return dictionary.error();
    return stringsOnly(dictionary.value());
}

ZEQResult<Table> readFile(const std::string& path)
{
    auto dictionary = readDictionaryFile(path);
    if (!dictionary)
        return dictionary.error();
    return stringsOnly(dictionary.value());
}

// Writes an XML property list whatever form the table was read from; readFile recognizes it by its
// first '<'.
ZEQStatus writeFile(const Table& table, const std::string& path)
{
    ZEQDictionary dictionary;
    for (const auto& [key, value] : table)
        dictionary.emplace(key, ZEQValue(value));
    return ZEQPropertyList::writeFile(ZEQValue(std::move(dictionary)), path);
}

} // namespace ZEQStringsFile
