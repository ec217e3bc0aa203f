#pragma once

#include "ZEQCardResult.h"
#include "ZEQRecordedMovie.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZEQCard;
class ZEQDeck;

// The outcome of one round: the decided cards in the order they were decided, the counts of
// guessed and passed cards, and the recorded movie. The game screen fills it on the main thread
// and hands it to the deck screen, which owns it from then on.
class ZEQGameResults {
public:
    ZEQGameResults() = default;

    // Stores the card's result at the end of the list. Without a card nothing is stored and the
    // mistake is logged. A time-up result is listed but counts neither as guessed nor as passed.
    void storeResult(ZEQGuessedState state, std::shared_ptr<ZEQCard> card);

    // The round's header by the number of guessed cards ("1 picture guessed"), followed by "!"
    // when asked for; from the application's localisation.
    std::string cardsGuessedWithExclamation(bool exclamation) const;

    const std::shared_ptr<ZEQDeck>& deck() const { return m_deck; }
    void setDeck(std::shared_ptr<ZEQDeck> deck) { m_deck = std::move(deck); }
    const std::vector<std::shared_ptr<ZEQCardResult>>& cardResults() const { return m_cardResults; }
    std::uint64_t correctCards() const { return m_correctCards; }
    void setCorrectCards(std::uint64_t count) { m_correctCards = count; }
    std::uint64_t passedCards() const { return m_passedCards; }
    void setPassedCards(std::uint64_t count) { m_passedCards = count; }
    bool showedTerms() const { return m_showedTerms; }
    void setShowedTerms(bool showed) { m_showedTerms = showed; }
    // The round's recorded movie, which travels with the results; none without a recording. The
    // results take the movie's one owner, made when the writer has finished the file, and never
    // make another from its path: two owners of one file would each copy it and each remove it.
    const std::shared_ptr<ZEQRecordedMovie>& recordedMovie() const { return m_recordedMovie; }
    void setRecordedMovie(std::shared_ptr<ZEQRecordedMovie> movie) { m_recordedMovie = std::move(movie); }
    // The recorded movie's file path; none without a recording.
    std::optional<std::string> recordedMovieURL() const;
    // Whether the movie was saved to the photo album.
    bool wasShared() const { return m_wasShared; }
    void setWasShared(bool shared) { m_wasShared = shared; }

private:
    std::shared_ptr<ZEQDeck> m_deck;
    std::vector<std::shared_ptr<ZEQCardResult>> m_cardResults;
    std::uint64_t m_correctCards = 0;
    std::uint64_t m_passedCards = 0;
    bool m_showedTerms = false;
    std::shared_ptr<ZEQRecordedMovie> m_recordedMovie;
    bool m_wasShared = false;
};
