#include "ZEQGameResults.h"

#include "ZEQLocalization.h"
#include "ZEQLog.h"

void ZEQGameResults::storeResult(ZEQGuessedState state, std::shared_ptr<ZEQCard> card)
{
    if (!card) {
        // A tilt decided before the first card was on the screen: there is nothing to store.
        ZEQLogf("%s: Error currently no card to store as result.", ZEQ_FUNCTION_NAME.c_str());
        return;
    }
    if (state == ZEQGuessedStateCorrect)
        ++m_correctCards;
    else if (state == ZEQGuessedStatePass)
        ++m_passedCards;
    m_cardResults.push_back(std::make_shared<ZEQCardResult>(state, std::move(card)));
}

std::string ZEQGameResults::cardsGuessedWithExclamation(bool exclamation) const
{
    std::string text;
    if (m_correctCards == 0) {
        text = ZEQLocalizedString("ResultHeaderNoPicsGuessed", "No pictures guessed");
    } else if (m_correctCards == 1) {
        text = ZEQLocalizedString("ResultHeaderOnePicGuessed", "1 picture guessed");
    } else {
        // The translated text is not trusted as a printf format: only its "%u" is filled in.
        text = ZEQLocalizedString("ResultHeaderManyPicsGuessed", "%u pictures guessed");
        auto placeholder = text.find("%u");
        if (placeholder != std::string::npos)
            text.replace(placeholder, 2, std::to_string(m_correctCards));
    }
    return exclamation ? text + "!" : text;
}

std::optional<std::string> ZEQGameResults::recordedMovieURL() const
{
    return m_recordedMovie ? std::optional<std::string>(m_recordedMovie->path()) : std::nullopt;
}
