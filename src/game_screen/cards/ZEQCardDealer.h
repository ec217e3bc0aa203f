#pragma once

// The cards of a round on the game screen: holds one card ahead with its picture loaded (the
// preload), draws it (the next card drops in over the current one) and hands the round each card
// as it is drawn and once it is in place. Main thread only; the pictures load on other threads
// and come back on the main queue.

#include "ZEQGameScreenViews.h"
#include "ZEQImage.h"
#include "ZEQQueue.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class ZEQCard;
class ZEQDeck;
class ZEQTimer;

class ZEQCardDealer : public std::enable_shared_from_this<ZEQCardDealer> {
public:
    static constexpr double kCardDropSeconds = 0.3;
    static constexpr double kImageRetrySeconds = 0.1;

    // Where the term of a card shows: on the white banner beneath the picture, or drawn into the
    // card's face (for decks with their own card font); or nowhere.
    struct TermOptions {
        bool onWhiteBanner = false;
        bool bakedIntoImage = false;
    };

    struct Events {
        // A card starts to drop in: its term and its own picture (without the deck's background).
        std::function<void(const std::string& term, const ZEQImage& picture)> cardDrawn;
        // The card is in place. `anotherDrawAsked`: a draw was asked for while it dropped, and
        // follows at once; the round stays between cards until that one is in place.
        std::function<void(bool anotherDrawAsked)> cardInPlace;
    };

    // Where the next card stands. A draw asked for while one drops is remembered in
    // "DroppingThenDrawAgain" and runs once the card on its way is in place; one asked for while a
    // draw waits for its picture is that same draw, and is ignored.
    enum class State {
        Empty,             // no card held: the next preload picks one
        Loading,           // a card held, its picture on the way
        Ready,             // a card held with its picture
        WaitingForPicture, // a draw waits for the held card's picture, looking again shortly
        Dropping,          // the held card drops in over the current one
        DroppingThenDrawAgain,
        Stopped, // the round is over: nothing more is loaded or drawn
    };

    static std::shared_ptr<ZEQCardDealer> make(std::shared_ptr<ZEQDeck> deck, const ZEQGameScreenViews& views, TermOptions terms,
                                               Events events);

    // Picks the deck's next card and loads its picture; one card is held ahead at most.
    void preloadNextCard();
    // Draws the card held: it drops in, or the draw waits for its picture.
    void prepareNextCard();
    // The round is over: waiting draws and the pictures on their way are dropped.
    void stop();

    // Offered for a round that reveals the term a while after the card: nothing starts it; the
    // round only invalidates it (after a decision, when a card is drawn and when it ends).
    void startRevealTermTimer();
    void relvealTermTimerFired();
    void stopRevealTermTimer();

    State state() const { return m_state; }
    const TermOptions& termOptions() const { return m_terms; }
    // The card on the screen, from the moment it starts to drop in: none before the first card's
    // picture is there, so a decision while it waits has no card to count for.
    const std::shared_ptr<ZEQCard>& currentCard() const { return m_currentCard; }
    const std::shared_ptr<ZEQCard>& nextCard() const { return m_nextCard; }
    bool isPreloadingImage() const;
    // A card is being drawn: waiting for its picture or dropping in.
    bool isDrawingCard() const;

private:
    struct Key {};

public:
    ZEQCardDealer(Key, std::shared_ptr<ZEQDeck> deck, const ZEQGameScreenViews& views, TermOptions terms, Events events);
    ~ZEQCardDealer();

private:
    void pictureLoaded(const std::shared_ptr<ZEQCard>& card, const ZEQImage& picture);
    void backgroundLoaded(const std::shared_ptr<ZEQCard>& card, const ZEQImage& picture, const ZEQImage& background, ZEQEdgeInsets insets);
    void waitForPicture();
    void pictureRetryFired();
    void dropNextCard();
    void nextCardDropped();

    std::shared_ptr<ZEQDeck> m_deck;
    ZEQGameScreenViews::Card m_currentCardViews;
    ZEQGameScreenViews::Card m_nextCardViews;
    TermOptions m_terms;
    Events m_events;
    State m_state = State::Empty;
    std::shared_ptr<ZEQCard> m_currentCard;
    std::shared_ptr<ZEQCard> m_nextCard;
    // The next card's face as the screen shows it and its own picture, once loaded.
    struct Face {
        ZEQImage shown;
        ZEQImage picture;
    };
    std::optional<Face> m_nextFace;
    std::string m_nextCardTerm;
    ZEQCancelToken m_pictureRetry;
    std::shared_ptr<ZEQTimer> m_revealTermTimer;
};
