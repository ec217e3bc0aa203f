#pragma once

#include "ZEQAppEnvironment.h"

#include <functional>
#include <optional>
#include <string>

// Whether the private container can hold the game's data, checked once at start. A container
// that cannot be used ends the game with its reason shown to the player, not only in the log.
class ZEQContainerCheck {
public:
    // Makes the container's folders, then checks that each is a folder the game can write to.
    // Answers the reason when one is not ("<path> is not a folder", "<path> cannot be written to:
    // Read-only file system").
    static std::optional<std::string> problemWith(const ZEQAppEnvironment& environment);

    // The dialog's title and text for the problem.
    static std::string alertTitle();
    static std::string alertText(const std::string& containerPath, const std::string& reason);

    // Shows a dialog: the title and the text.
    using Presenter = std::function<void(const std::string& title, const std::string& text)>;
    // Logs the problem and, when a display exists, shows it through the presenter before the game
    // quits.
    static void report(const std::string& containerPath, const std::string& reason, bool displayExists, const Presenter& presenter);
    // Whether the Qt platform shows windows to someone (not "offscreen" or "minimal").
    static bool displayExists();
};
