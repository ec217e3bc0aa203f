#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZEQDeck;

// The application-wide choice of the deck language, which the deck manager hands to every deck
// it creates: "es" when the user default "Spanish Enabled" is set, else "en".
namespace ZEQDeckLanguage {

inline constexpr const char* kSpanishEnabledKey = "Spanish Enabled";

std::string selectedLocalization();
bool isSpanishLocalizationEnabled();
// When the flag differs from the stored one: stores it, writes the user defaults through, and
// moves every given deck to the new language (which drops its cards and tables) and reloads its
// string tables on the caller's thread. The same flag again does nothing.
void setSpanishLocalizationEnabled(bool enabled, const std::vector<std::shared_ptr<ZEQDeck>>& allDecks);
// The resources' "<language>.lproj" folder of the selected language; none when it is missing.
std::optional<std::string> selectedLocalizationBundle();

} // namespace ZEQDeckLanguage
