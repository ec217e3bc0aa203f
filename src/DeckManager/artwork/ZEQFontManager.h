#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

// The one registry of the font files that decks ship in their "Additions" folders. A deck
// registers a font file when its font is asked for and unregisters it when the deck screen closes
// or new contents arrive. Called from the main thread and from decks' update queues: the table is
// guarded by a lock, so calls may come from any thread.
class ZEQFontManager {
public:
    static ZEQFontManager& sharedManager();

    // Font file path to the name by which text drawing finds the font (ZEQFont::name), for every
    // font registered through this manager. A snapshot.
    std::map<std::string, std::string> fontNamesDictionary() const;

    // Registers the font file, or finds it registered already, and hands back its font name.
    // False (logged) when the file cannot be read or holds no usable font.
    bool loadFontWithURL(const std::string& fontURL, std::string* fontName);
    // Removes the registration of a font file registered through loadFontWithURL. False for a
    // file never registered (nothing happens), and false (logged) when the drawing layer refuses;
    // the record is gone in both cases.
    bool unloadFontWithURL(const std::string& fontURL);

private:
    ZEQFontManager() = default;

    struct Registration {
        std::string fontName;
        int handle = -1;
    };

    mutable std::mutex m_mutex;
    std::map<std::string, Registration> m_registrations;
};
