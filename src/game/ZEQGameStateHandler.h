#pragma once

#include <memory>

class ZEQGameState;

// What a state of the round asks of whoever drives it: the game screen, and the recording's card
// overlay to which the screen forwards the correct, pass and finish callbacks. Each callback is
// given the state that fires it, which is still the caller's current state while the callback runs.
class ZEQGameStateHandler {
public:
    virtual ~ZEQGameStateHandler() = default;

    virtual void startCountDownForGameState(const std::shared_ptr<const ZEQGameState>& state) = 0;
    virtual void countDownFinishedForGameState(const std::shared_ptr<const ZEQGameState>& state) = 0;
    virtual void finishGameForGameState(const std::shared_ptr<const ZEQGameState>& state) = 0;
    virtual void endGameEarlyForGameState(const std::shared_ptr<const ZEQGameState>& state) = 0;
    virtual void nextWordForGameState(const std::shared_ptr<const ZEQGameState>& state) = 0;
    virtual void correctWordForGameState(const std::shared_ptr<const ZEQGameState>& state) = 0;
    virtual void passWordForGameState(const std::shared_ptr<const ZEQGameState>& state) = 0;
};
