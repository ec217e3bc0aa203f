#pragma once

#include "ZEQColor.h"
#include "ZEQImage.h"

#include <memory>
#include <optional>

class ZEQCard;

// How a card of a round was decided.
enum ZEQGuessedState : int {
    ZEQGuessedStateCorrect = 0, // guessed: the device was tilted face down
    ZEQGuessedStatePass = 1,    // passed: the device was tilted face up
    ZEQGuessedStateTimeUp = 2,  // still on the screen, undecided, when the round ended
};

// One decided card of a round. Its class operations give every screen, and the recording, the
// tint and the icons of a guessed state.
class ZEQCardResult {
public:
    ZEQCardResult(ZEQGuessedState state, std::shared_ptr<ZEQCard> card);

    const std::shared_ptr<ZEQCard>& card() const { return m_card; }
    void setCard(std::shared_ptr<ZEQCard> card) { m_card = std::move(card); }
    ZEQGuessedState state() const { return m_state; }
    void setState(ZEQGuessedState state) { m_state = state; }

    // No colour, and the null image, for a value that is not a guessed state.
    static std::optional<ZEQColor> colorForGuessedState(ZEQGuessedState state);
    static ZEQImage imageForGuessedState(ZEQGuessedState state);
    // The icon drawn into the recorded movie.
    static ZEQImage videoImageForGuessedState(ZEQGuessedState state);

private:
    std::shared_ptr<ZEQCard> m_card;
    ZEQGuessedState m_state;
};
