#pragma once

#include <optional>
#include <string>

// The general pasteboard: the desktop's clipboard. Main thread only.
namespace ZEQPasteboard {

void setString(const std::string& text);
// The clipboard's text, or none when it holds no text.
std::optional<std::string> string();

} // namespace ZEQPasteboard
