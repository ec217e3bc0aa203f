#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZEQDeck;

// The developer's way straight into a round, past the shelf's tap and the deck screen:
//
//   brovix --play-deck <deck identifier or deck name> [--press-keys "<seconds>:<key>,..."] [--time-rate R]
//
// starts the game as usual, waits until the deck is on the shelf, presents the game screen over it
// (as the deck screen does), logs the round's results when the game screen has gone ("Round over:
// ...") and quits. --press-keys presses keys of the virtual motion device (space, down, up,
// escape) through the window at the given seconds after the game screen appeared, so that a
// round can be played without a person at the keyboard. --time-rate R (1 to 10) runs the game's clock
// R times as fast as the wall clock (the keys' seconds are then the game's), as for the deck tour.
class ZEQPlayDeckOption {
public:
    struct KeyPress {
        double seconds = 0;
        std::string key;
    };

    // None without --play-deck.
    static std::optional<ZEQPlayDeckOption> fromArguments(int argc, char** argv);
    // "1.5:space,3:down" -> the presses; malformed entries are skipped with a log line.
    static std::vector<KeyPress> parseKeyPresses(const std::string& script);

    // Before the application launches: no intro movie over the round.
    void prepare() const;
    // After the launch: plays the round once the deck is loaded.
    void start() const;

    const std::string& deck() const { return m_deck; }

    // Shared with the deck tour: a deck by identifier or name, and a key of the virtual motion
    // device ("space", "down", "up", "escape") pressed through the screen's widget.
    static std::shared_ptr<ZEQDeck> findDeck(const std::string& name);
    static void pressKeyNamed(const std::string& key);
    static bool isKeyName(const std::string& key);
    // One event of a key held down: its press, its release, or an auto-repeat (the release and
    // press that the X server sends while a key is held, both marked as repeats, as Qt gets them).
    enum class KeyEvent { Press, AutoRepeat, Release };
    static void sendKeyNamed(const std::string& key, KeyEvent event);
    const std::vector<KeyPress>& keyPresses() const { return m_keyPresses; }

private:
    std::string m_deck;
    std::vector<KeyPress> m_keyPresses;
    double m_timeRate = 1;
};
