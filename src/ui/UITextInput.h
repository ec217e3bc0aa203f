#pragma once

#include "UIResponder.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace ui {

class View;

// A stretch of a text, counted in characters (Unicode code points) of its UTF-8 form.
struct TextRange {
    std::size_t location = 0;
    std::size_t length = 0;
    bool operator==(const TextRange&) const = default;
};

// The number of characters of a UTF-8 text.
std::size_t characterCount(const std::string& text);
// The text with the range (clipped to the text) replaced.
std::string replacingCharacters(const std::string& text, TextRange range, const std::string& replacement);

// What a key typed at the end of the text does to it: the range it replaces and the text that
// takes its place. Backspace removes the last character; Return types a line feed only in a
// text of several lines. None for keys that change nothing.
std::optional<std::pair<TextRange, std::string>> editForKey(const std::string& text, const KeyEvent& key, bool multiline);

// Ends editing in the view: the first responder gives up its status when it is the view or lies
// inside it (unless it refuses and `force` is off). Answers whether nothing inside edits any more.
bool endEditing(View& view, bool force);

} // namespace ui
