#pragma once

#include <optional>
#include <string>

// The developer's walk through the screens of one deck, with nobody at the keyboard:
//
//   brovix --tour-deck <deck identifier or deck name> --screenshots <folder>
//
// starts the game as usual and then clicks and presses through the real windows: the deck on the
// shelf, "Play!", a short round on the keys of the virtual motion device (forehead, one guess, the
// three-finger tap), the results and the movie paper, "Save", a second round, the way back to the
// shelf. Each step leaves a picture of the window in the folder and a line in the log ("Tour: ...");
// the game quits after the last step, or with status 1 when a step does not come about in time.
//
// `--rounds N` plays N rounds in place of two: each one after the second as the second is played
// (the paper is put away and "Play Again!" clicked), without pictures. After each round the log
// gives the process's resident memory ("Tour: round <n> over, resident memory <megabytes> MB").
// `--time-rate R` (1 to 10) runs the game's clock R times as fast as the wall clock, rounds and
// all, so that many rounds take little time; the keys' seconds are the game's.
//
// `--press-keys "1:space,12:down,..."` (as for --play-deck) replaces the keys of every round. Each card
// that comes to rest on the game screen leaves a picture too, and the log names where the card lies
// in that picture ("Tour: card <identifier> at <x> <y> <width> <height> in <picture>"), as it does for
// the cards of the results ("Tour: result <identifier> at ... in <picture>"). Rounds may have keys of
// their own: scripts separated by ";" serve the first round, the second, ..., the last one every
// round after it. Besides "<seconds>:<key>", an entry may be
//   "<from>-<to>:<key>"  the key held down from one moment to the other, auto-repeating as the X
//                        server repeats a held key (after 0.5 s, 18 times a second);
//   "<seconds>:picture"  a picture of the window ("3-round-at-<seconds>s", "8-second-round-at-...");
// and a moment may be "results+<seconds>": that long after the round's game screen has gone and
// the deck screen shows its results. The log says where each key press landed ("Tour: round 1's
// space at 12.0 s on the time-up card of round 1").
//
// `--update-words` (in Da Rud mode) first asks for the deck's word list as a player does: Control and
// the mouse button held for 2.5 seconds beside the deck screen's content, "Yes", and the list fetched
// ("Tour: the word list is in").
class ZEQDeckTourOption {
public:
    // None without --tour-deck.
    static std::optional<ZEQDeckTourOption> fromArguments(int argc, char** argv);

    // Before the application launches: no intro movie.
    void prepare() const;
    // After the launch: the walk, once the deck is on the shelf.
    void start() const;

private:
    std::string m_deck;
    std::string m_screenshots;
    std::string m_keyScripts;
    int m_rounds = 2;
    double m_timeRate = 1;
    bool m_updateWords = false;
};
