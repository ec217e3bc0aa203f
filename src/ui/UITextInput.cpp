/*
 * Turns key presses into edits of UTF-8 text and ends editing inside a view. Ranges count code
 * points, so they are converted to byte offsets before a string is cut. editForKey only describes
 * a change, as a range and its new text, and replacingCharacters can carry it out.
 */
#include "UITextInput.h"

#include "UITextField.h"
#include "UITextView.h"
#include "UIView.h"
#include "private/UIInternal.h"

namespace ui {

namespace {

// Bytes of the form 10xxxxxx continue a UTF-8 character, so counting the other bytes counts
// characters.
bool isContinuationByte(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The byte offset of a character position (the end for positions beyond it).
std::size_t byteOffset(const std::string& text, std::size_t characters)
{
    std::size_t offset = 0;
    while (offset < text.size() && characters > 0) {
        ++offset;
        while (offset < text.size() && isContinuationByte(static_cast<unsigned char>(text[offset])))
            ++offset;
        --characters;
    }
    return offset;
}

} // namespace

std::size_t characterCount(const std::string& text)
{
    std::size_t count = 0;
    for (unsigned char byte : text)
        count += !isContinuationByte(byte);
    return count;
}

std::string replacingCharacters(const std::string& text, TextRange range, const std::string& replacement)
{
    std::size_t start = byteOffset(text, range.location);
    // The length is measured from the start byte, which clips it: in "abc", location 2 and length
    // 5 give start 2 and end 3.
    std::size_t end = start + byteOffset(text.substr(start), range.length);
    return text.substr(0, start) + replacement + text.substr(end);
}

std::optional<std::pair<TextRange, std::string>> editForKey(const std::string& text, const KeyEvent& key, bool multiline)
{
    const std::size_t length = characterCount(text);
    switch (key.key) {
    case Key::Backspace:
        if (length == 0)
            return std::nullopt;
        return std::make_pair(TextRange{length - 1, 1}, std::string());
    case Key::Return:
        if (!multiline)
            return std::nullopt;
        return std::make_pair(TextRange{length, 0}, std::string("\n"));
    case Key::Escape:
    case Key::Tab:
    case Key::Up:
    case Key::Down:
    case Key::Left:
    case Key::Right:
        return std::nullopt;
    case Key::Space:
    case Key::Other:
        break;
    }
    std::string typed;
    // Control bytes and DEL are dropped, while bytes from 0x80 up pass, so characters of several
    // bytes stay whole.
    for (char c : key.text)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            typed += c;
    if (typed.empty())
        return std::nullopt;
    return std::make_pair(TextRange{length, 0}, typed);
}

bool endEditing(View& view, bool force)
{
    // A first responder that is no view gives null here and counts as nothing being edited.
    auto first = dynamic_cast<View*>(detail::firstResponder());
    if (!first || !first->isDescendantOfView(&view))
        return true;
    if (first->resignFirstResponder())
        return true;
    if (!force)
        return false;
    // A responder that refuses is made to give up anyway.
    if (auto field = dynamic_cast<TextField*>(first))
        return field->forceResignFirstResponder();
    if (auto textView = dynamic_cast<TextView*>(first))
        return textView->forceResignFirstResponder();
    return false;
}

} // namespace ui
