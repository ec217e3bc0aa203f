#pragma once

#include <optional>
#include <string>

namespace ui {

// The desktop's clipboard, for plain text. Main thread only.
class Pasteboard {
public:
    static Pasteboard& general();

    // The text on the clipboard, none when it holds no text.
    std::optional<std::string> string() const;
    void setString(const std::string& text);

private:
    Pasteboard() = default;
};

} // namespace ui
