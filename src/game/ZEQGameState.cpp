/*
 * The rules of a round, written as transitions: the base class answers events by staying put, and
 * each state overrides only those it reacts to. A round goes from Initial through CountdownRunning
 * to DisplayingWord, then loops through CorrectWord or PassWord and TransitioningWord back to
 * DisplayingWord until the game-finished event leads to GameFinished. The order of play is kept
 * here, while the work belongs to the handler's callbacks. As the states hold no data, everything
 * a round remembers lives in the handler.
 */
#include "ZEQGameState.h"

using Pointer = ZEQGameState::Pointer;

// The state must be owned by a shared_ptr, because self() relies on shared_from_this(), which
// throws on an object that has no such owner.
Pointer ZEQGameState::initialState()
{
    return std::make_shared<const ZEQGameStateInitial>();
}

// By default an event does not fit the state: it is ignored by answering with the state itself.
Pointer ZEQGameState::handleForeheadForGameView(ZEQGameStateHandler&) const
{
    return self();
}
Pointer ZEQGameState::handleFaceDownForGameView(ZEQGameStateHandler&) const
{
    return self();
}
Pointer ZEQGameState::handleFaceUpForGameView(ZEQGameStateHandler&) const
{
    return self();
}
Pointer ZEQGameState::handleCountdownFinishedForGameView(ZEQGameStateHandler&) const
{
    return self();
}
Pointer ZEQGameState::handleGameFinishedForGameView(ZEQGameStateHandler&) const
{
    return self();
}
Pointer ZEQGameState::handleTransitioningWordFinishedForGameView(ZEQGameStateHandler&) const
{
    return self();
}

// GameFinished inherits this too, so an early end sent after a normal finish still calls the
// handler and replaces the state.
Pointer ZEQGameState::handleGameEndedEarlyForGameView(ZEQGameStateHandler& gameView) const
{
    return transition<ZEQGameStateGameEndedEarly>(gameView, &ZEQGameStateHandler::endGameEarlyForGameState);
}

// CountdownRunning does not override this event, so holding the device to the forehead again
// cannot start a second countdown.
Pointer ZEQGameStateInitial::handleForeheadForGameView(ZEQGameStateHandler& gameView) const
{
    return transition<ZEQGameStateCountdownRunning>(gameView, &ZEQGameStateHandler::startCountDownForGameState);
}

// Neither this state nor Initial answers the game-finished event: a round can be finished only
// once its first card is due.
Pointer ZEQGameStateCountdownRunning::handleCountdownFinishedForGameView(ZEQGameStateHandler& gameView) const
{
    return transition<ZEQGameStateDisplayingWord>(gameView, &ZEQGameStateHandler::countDownFinishedForGameState);
}

// CorrectWord and PassWord ignore both tilts, so a card is decided once: tilting down and then
// straight on to face up still counts as correct.
Pointer ZEQGameStateDisplayingWord::handleFaceDownForGameView(ZEQGameStateHandler& gameView) const
{
    return transition<ZEQGameStateCorrectWord>(gameView, &ZEQGameStateHandler::correctWordForGameState);
}

Pointer ZEQGameStateDisplayingWord::handleFaceUpForGameView(ZEQGameStateHandler& gameView) const
{
    return transition<ZEQGameStatePassWord>(gameView, &ZEQGameStateHandler::passWordForGameState);
}

// The callback receives this state, whose isDisplayingWord() is true; that is how the screen knows
// that an undecided card is still on show.
Pointer ZEQGameStateDisplayingWord::handleGameFinishedForGameView(ZEQGameStateHandler& gameView) const
{
    return transition<ZEQGameStateGameFinished>(gameView, &ZEQGameStateHandler::finishGameForGameState);
}

// The next card is asked for only when the device is back at the forehead, so the decided card
// stays until then.
Pointer ZEQGameStateCorrectWord::handleForeheadForGameView(ZEQGameStateHandler& gameView) const
{
    return transition<ZEQGameStateTransitioningWord>(gameView, &ZEQGameStateHandler::nextWordForGameState);
}

Pointer ZEQGameStateCorrectWord::handleGameFinishedForGameView(ZEQGameStateHandler& gameView) const
{
    return transition<ZEQGameStateGameFinished>(gameView, &ZEQGameStateHandler::finishGameForGameState);
}

Pointer ZEQGameStatePassWord::handleForeheadForGameView(ZEQGameStateHandler& gameView) const
{
    return transition<ZEQGameStateTransitioningWord>(gameView, &ZEQGameStateHandler::nextWordForGameState);
}

Pointer ZEQGameStatePassWord::handleGameFinishedForGameView(ZEQGameStateHandler& gameView) const
{
    return transition<ZEQGameStateGameFinished>(gameView, &ZEQGameStateHandler::finishGameForGameState);
}

// Tilts are ignored in this state, so a card cannot be decided before it is in place.
Pointer ZEQGameStateTransitioningWord::handleTransitioningWordFinishedForGameView(ZEQGameStateHandler& gameView) const
{
    // The card has dropped in: no callback, the round simply shows it.
    return transition<ZEQGameStateDisplayingWord>(gameView, nullptr);
}

Pointer ZEQGameStateTransitioningWord::handleGameFinishedForGameView(ZEQGameStateHandler& gameView) const
{
    return transition<ZEQGameStateGameFinished>(gameView, &ZEQGameStateHandler::finishGameForGameState);
}

// Without this override the inherited version would call endGameEarlyForGameState again for a
// round that has already ended early.
Pointer ZEQGameStateGameEndedEarly::handleGameEndedEarlyForGameView(ZEQGameStateHandler&) const
{
    return self();
}
