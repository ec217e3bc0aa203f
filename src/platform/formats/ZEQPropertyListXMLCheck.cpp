/*
 * Checks the structure of an XML property list in one pass, without building a tree or judging the
 * contents of leaf elements. The scanner alternates between the text before the next tag and the
 * tag itself, and keeps a stack of the open elements. An opening tag is judged against the top
 * frame, which is its parent; a closing tag must match that frame and find it complete. The first
 * problem ends the scan and is reported with a line, so the position has to move through advance,
 * which counts the lines.
 */
#include "ZEQPropertyListXMLCheck.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace ZEQPropertyListXMLCheck {

namespace {

// Deeper nesting than this is refused: no deck file comes near it, and libplist reads recursively.
constexpr std::size_t kMaximumDepth = 256;

// Document is the frame at the bottom of the stack and stands for the whole text. Leaf covers key
// as well as string, true and the other elements without children.
enum class Kind { Document, Plist, Dictionary, Array, Leaf };

struct Frame {
    Kind kind;
    std::string_view name;
    int values = 0;          // values seen directly inside (plist and document)
    bool keyPending = false; // a dictionary's key still waits for its value
    int keyLine = 0;
};

bool isValueName(std::string_view name)
{
    static constexpr std::string_view names[] = {"string", "integer", "real", "date", "data", "true", "false", "array", "dict"};
    for (auto n : names)
        if (name == n)
            return true;
    return false;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Made for one run over bytes that must outlive it, since the text and the frame names are views.
// The stack is never empty, because closeTag refuses to close the Document frame.
class Scanner {
public:
    Scanner(const char* bytes, std::size_t size)
        : m_text(bytes, size)
    {
        m_frames.push_back({Kind::Document, {}});
    }

    // Each round either moves past a piece of markup or ends the scan, so the loop terminates.
    // Afterwards just the Document frame may be left, with one value in it; blank text, or text
    // with nothing but comments, leaves its count at 0.
    std::optional<Problem> run()
    {
        while (m_pos < m_text.size()) {
            auto open = m_text.find('<', m_pos);
            auto textEnd = open == std::string_view::npos ? m_text.size() : open;
            if (auto problem = text(m_text.substr(m_pos, textEnd - m_pos)))
                return problem;
            if (open == std::string_view::npos)
                break;
            m_pos = open;
            if (auto problem = markup())
                return problem;
        }
        const Frame& top = m_frames.back();
        if (top.kind != Kind::Document)
            return fail("the document ends inside <" + std::string(top.name) + ">");
        if (top.values != 1)
            return fail("the document holds no property list");
        return std::nullopt;
    }

private:
    Problem fail(std::string message, int line = 0) const { return {line > 0 ? line : m_line, std::move(message)}; }

    // Moves forward to `to` and counts the line breaks passed over, so that m_line is the line of
    // m_pos. A failure raised before the call is thus reported on the line where the construct
    // starts.
    void advance(std::size_t to)
    {
        for (std::size_t i = m_pos; i < to && i < m_text.size(); ++i)
            if (m_text[i] == '\n')
                ++m_line;
        m_pos = to;
    }

    std::optional<Problem> text(std::string_view chunk)
    {
        bool blank = true;
        for (char c : chunk)
            blank = blank && isSpace(c);
        if (!blank && m_frames.back().kind != Kind::Leaf)
            return fail("text outside a value");
        advance(m_pos + chunk.size());
        return std::nullopt;
    }

    // Skips to just past `terminator`, or fails when it never comes.
    std::optional<Problem> skipPast(std::string_view terminator, const char* what)
    {
        auto end = m_text.find(terminator, m_pos);
        if (end == std::string_view::npos)
            return fail(std::string("unterminated ") + what);
        advance(end + terminator.size());
        return std::nullopt;
    }

    std::optional<Problem> markup()
    {
        std::string_view rest = m_text.substr(m_pos);
        if (rest.starts_with("<?"))
            return skipPast("?>", "processing instruction");
        // Comments and CDATA sections begin like a declaration and must be tested before it, or
        // declaration could end them at a '>' in their text.
        if (rest.starts_with("<!--"))
            return skipPast("-->", "comment");
        if (rest.starts_with("<![CDATA[")) {
            if (m_frames.back().kind != Kind::Leaf)
                return fail("text outside a value");
            return skipPast("]]>", "CDATA section");
        }
        if (rest.starts_with("<!"))
            return declaration();
        if (rest.starts_with("</"))
            return closeTag();
        return openTag();
    }

    // <!DOCTYPE ...> with an optional internal subset in brackets.
    std::optional<Problem> declaration()
    {
        // A '>' between the brackets closes an inner declaration at depth 1 and is passed over;
        // the one after the ']' is met at depth 0 and ends the whole.
        int brackets = 0;
        for (std::size_t i = m_pos + 2; i < m_text.size(); ++i) {
            char c = m_text[i];
            if (c == '[')
                ++brackets;
            else if (c == ']')
                --brackets;
            else if (c == '>' && brackets <= 0) {
                advance(i + 1);
                return std::nullopt;
            }
        }
        return fail("unterminated declaration");
    }

    std::string_view readName(std::size_t& i) const
    {
        std::size_t start = i;
        while (i < m_text.size() && !isSpace(m_text[i]) && m_text[i] != '>' && m_text[i] != '/')
            ++i;
        return m_text.substr(start, i - start);
    }

    std::optional<Problem> closeTag()
    {
        std::size_t i = m_pos + 2;
        std::string_view name = readName(i);
        while (i < m_text.size() && isSpace(m_text[i]))
            ++i;
        if (i >= m_text.size() || m_text[i] != '>')
            return fail("malformed closing tag </" + std::string(name) + ">");
        Frame& top = m_frames.back();
        if (top.kind == Kind::Document || top.name != name)
            return fail("</" + std::string(name) + "> closes nothing that is open");
        // Must run before the pop, which ends the life of the frame that top refers to, and before
        // advance, so that fail still sees the closing tag's line.
        if (auto problem = finish(top))
            return problem;
        m_frames.pop_back();
        advance(i + 1);
        return std::nullopt;
    }

    std::optional<Problem> finish(const Frame& frame) const
    {
        if (frame.kind == Kind::Dictionary && frame.keyPending)
            return fail("a dictionary key has no value", frame.keyLine);
        if (frame.kind == Kind::Plist && frame.values != 1)
            return fail("<plist> must hold exactly one value");
        return std::nullopt;
    }

    std::optional<Problem> openTag()
    {
        std::size_t i = m_pos + 1;
        std::string_view name = readName(i);
        if (name.empty())
            return fail("malformed tag");
        // Attributes are skipped; quoted values may hold '>' and '/'.
        char quote = 0;
        for (; i < m_text.size(); ++i) {
            char c = m_text[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (i >= m_text.size())
            return fail("unterminated tag <" + std::string(name) + ">");
        bool selfClosing = m_text[i - 1] == '/';
        // Comes before the push, while the top frame is still the parent. Self-closed elements
        // pass through here too, so a self-closed true uses up a waiting key.
        if (auto problem = place(name))
            return problem;
        Kind kind = name == "plist" ? Kind::Plist : name == "dict" ? Kind::Dictionary : name == "array" ? Kind::Array : Kind::Leaf;
        if (!selfClosing) {
            // The Document frame counts as well: with it and 256 open elements the size is 257,
            // and the next opening tag is refused. Self-closed elements take no frame.
            if (m_frames.size() > kMaximumDepth)
                return fail("values are nested too deeply");
            m_frames.push_back({kind, name});
        } else if (kind == Kind::Plist) {
            // No closing tag will follow to make finish count the values, so an empty plist is
            // refused here.
            return fail("<plist> must hold exactly one value");
        }
        advance(i + 1);
        return std::nullopt;
    }

    // Checks that an element named `name` may stand where it opens, and records it in its parent.
    std::optional<Problem> place(std::string_view name)
    {
        Frame& parent = m_frames.back();
        bool isKey = name == "key";
        if (!isKey && name != "plist" && !isValueName(name))
            return fail("unknown element <" + std::string(name) + ">");
        switch (parent.kind) {
        case Kind::Document:
            // The root may be plist or a bare value such as dict; a key is refused.
            if (isKey)
                return fail("a key outside a dictionary");
            if (parent.values++ > 0)
                return fail("more than one root element");
            return std::nullopt;
        case Kind::Plist:
            if (isKey || name == "plist")
                return fail("<" + std::string(name) + "> cannot stand directly in <plist>");
            if (parent.values++ > 0)
                return fail("<plist> must hold exactly one value");
            return std::nullopt;
        case Kind::Dictionary:
            if (isKey) {
                if (parent.keyPending)
                    return fail("a dictionary key has no value", parent.keyLine);
                parent.keyPending = true;
                parent.keyLine = m_line;
                return std::nullopt;
            }
            if (name == "plist")
                return fail("<plist> inside a dictionary");
            // Keys and values have to alternate: a key sets keyPending, its value clears it, and a
            // second value in a row finds it cleared and fails here.
            if (!parent.keyPending)
                return fail("a dictionary value has no key");
            parent.keyPending = false;
            return std::nullopt;
        case Kind::Array:
            if (isKey || name == "plist")
                return fail("<" + std::string(name) + "> cannot stand in an array");
            return std::nullopt;
        case Kind::Leaf:
            return fail("<" + std::string(name) + "> inside <" + std::string(parent.name) + ">");
        }
        return std::nullopt;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    int m_line = 1;
    std::vector<Frame> m_frames;
};

} // namespace

std::optional<Problem> check(const char* bytes, std::size_t size)
{
    // XML text never holds a NUL byte, and libplist would cut or trip over one.
    if (const void* nul = std::memchr(bytes, '\0', size)) {
        auto at = static_cast<std::size_t>(static_cast<const char*>(nul) - bytes);
        return Problem{1 + static_cast<int>(std::count(bytes, bytes + at, '\n')), "a NUL byte in the text"};
    }
    return Scanner(bytes, size).run();
}

} // namespace ZEQPropertyListXMLCheck
