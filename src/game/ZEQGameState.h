#pragma once

#include "ZEQGameStateHandler.h"

#include <memory>

// One state of a round. States hold no data and never change: an event either returns the very
// object it was sent to (the event does not fit and is ignored, silently) or calls one callback on
// the handler and then returns a new state object, which the caller stores in place of the old one.
// Events are sent, and callbacks run, on the main thread.
class ZEQGameState : public std::enable_shared_from_this<ZEQGameState> {
public:
    using Pointer = std::shared_ptr<const ZEQGameState>;

    virtual ~ZEQGameState() = default;

    // A new round's first state, before the countdown.
    static Pointer initialState();

    // The device was held upright at the forehead.
    virtual Pointer handleForeheadForGameView(ZEQGameStateHandler& gameView) const;
    // The device was tilted face down: the card was guessed.
    virtual Pointer handleFaceDownForGameView(ZEQGameStateHandler& gameView) const;
    // The device was tilted face up: the card is passed.
    virtual Pointer handleFaceUpForGameView(ZEQGameStateHandler& gameView) const;
    virtual Pointer handleCountdownFinishedForGameView(ZEQGameStateHandler& gameView) const;
    virtual Pointer handleGameFinishedForGameView(ZEQGameStateHandler& gameView) const;
    // Every state but the early end answers this one; nothing in the game sends it.
    virtual Pointer handleGameEndedEarlyForGameView(ZEQGameStateHandler& gameView) const;
    // The next card has finished sliding in.
    virtual Pointer handleTransitioningWordFinishedForGameView(ZEQGameStateHandler& gameView) const;

    virtual bool isDisplayingWord() const { return false; }
    virtual bool isGameFinished() const { return false; }
    virtual bool didGameEndEarly() const { return false; }

protected:
    ZEQGameState() = default;

    Pointer self() const { return shared_from_this(); }

    // Runs the callback while this state is still the caller's current one, and only then makes
    // the next state, so that a callback reading the handler's state sees the one that fired it.
    template <typename Next>
    Pointer transition(ZEQGameStateHandler& gameView, void (ZEQGameStateHandler::*callback)(const Pointer&)) const
    {
        if (callback)
            (gameView.*callback)(self());
        return std::make_shared<const Next>();
    }
};

class ZEQGameStateInitial : public ZEQGameState {
public:
    Pointer handleForeheadForGameView(ZEQGameStateHandler& gameView) const override;
};

class ZEQGameStateCountdownRunning : public ZEQGameState {
public:
    Pointer handleCountdownFinishedForGameView(ZEQGameStateHandler& gameView) const override;
};

class ZEQGameStateDisplayingWord : public ZEQGameState {
public:
    Pointer handleFaceDownForGameView(ZEQGameStateHandler& gameView) const override;
    Pointer handleFaceUpForGameView(ZEQGameStateHandler& gameView) const override;
    Pointer handleGameFinishedForGameView(ZEQGameStateHandler& gameView) const override;
    bool isDisplayingWord() const override { return true; }
};

class ZEQGameStateCorrectWord : public ZEQGameState {
public:
    Pointer handleForeheadForGameView(ZEQGameStateHandler& gameView) const override;
    Pointer handleGameFinishedForGameView(ZEQGameStateHandler& gameView) const override;
};

class ZEQGameStatePassWord : public ZEQGameState {
public:
    Pointer handleForeheadForGameView(ZEQGameStateHandler& gameView) const override;
    Pointer handleGameFinishedForGameView(ZEQGameStateHandler& gameView) const override;
};

class ZEQGameStateTransitioningWord : public ZEQGameState {
public:
    Pointer handleTransitioningWordFinishedForGameView(ZEQGameStateHandler& gameView) const override;
    Pointer handleGameFinishedForGameView(ZEQGameStateHandler& gameView) const override;
};

class ZEQGameStateGameFinished : public ZEQGameState {
public:
    bool isGameFinished() const override { return true; }
};

class ZEQGameStateGameEndedEarly : public ZEQGameStateGameFinished {
public:
    Pointer handleGameEndedEarlyForGameView(ZEQGameStateHandler& gameView) const override;
    bool didGameEndEarly() const override { return true; }
};
