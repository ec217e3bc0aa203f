/*
 * Keeps the tint and icon names of each guessed state in one table, so that the three class
 * operations agree on which values are valid. Each asks the shared lookup first and turns its null
 * pointer into an empty answer.
 */
#include "ZEQCardResult.h"

#include "ZEQImageNamed.h"

namespace {

struct GuessedStateLook {
    ZEQColor color;
    const char* imageName;
    const char* videoImageName;
};

// The tints are fractions of 256, as the artwork was specified, with the same alpha for every state.
const GuessedStateLook* lookForGuessedState(ZEQGuessedState state)
{
    // Rows are indexed by the enum's value, 0 to 2, so their order has to follow ZEQGuessedState.
    // The table is static because callers receive a pointer into it.
    static const GuessedStateLook looks[] = {
        {{5.0 / 256, 196.0 / 256, 0, 0.66}, "GameStateCorrect", "GameStateCorrectVideo"},
        {{1.0, 126.0 / 256, 0, 0.66}, "GameStatePass", "GameStatePassVideo"},
        {{196.0 / 256, 0, 0, 0.66}, "GameStateTimeUp", "GameStateTimeUpVideo"},
    };
    int index = static_cast<int>(state);
    // A number cast to the enum, such as 3, stops here instead of reading past the table.
    if (index < 0 || index >= static_cast<int>(std::size(looks)))
        return nullptr;
    return &looks[index];
}

} // namespace

ZEQCardResult::ZEQCardResult(ZEQGuessedState state, std::shared_ptr<ZEQCard> card)
    : m_card(std::move(card))
    , m_state(state)
{
}

std::optional<ZEQColor> ZEQCardResult::colorForGuessedState(ZEQGuessedState state)
{
    const auto* look = lookForGuessedState(state);
    if (!look)
        return std::nullopt;
    return look->color;
}

ZEQImage ZEQCardResult::imageForGuessedState(ZEQGuessedState state)
{
    const auto* look = lookForGuessedState(state);
    return look ? ZEQImageNamed(look->imageName) : ZEQImage();
}

ZEQImage ZEQCardResult::videoImageForGuessedState(ZEQGuessedState state)
{
    const auto* look = lookForGuessedState(state);
    return look ? ZEQImageNamed(look->videoImageName) : ZEQImage();
}
