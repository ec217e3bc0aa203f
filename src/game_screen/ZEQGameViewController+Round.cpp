// The round's states on the game screen: what the tilt detector, the keys, the three-finger tap
// and the demonstration's script ask of the current state, and what each new state does to the
// parts of the round.

#include "ZEQGameViewController.h"

#include "UITapGestureRecognizer.h"
#include "UIWeakCall.h"
#include "ZEQCardResult.h"
#include "ZEQGameResults.h"
#include "ZEQInterfaceSounds.h"
#include "ZEQLog.h"
#include "ZEQVirtualMotionDevice.h"

#include <optional>

void ZEQGameViewController::flipDetector(ZEFlipDetector&, ZEFlipState, ZEFlipState to)
{
    if (!m_gameState)
        return;
    switch (to) {
    case ZEFlipStateFaceDown:
        m_gameState = m_gameState->handleFaceDownForGameView(*this);
        break;
    case ZEFlipStateFaceUp:
        m_gameState = m_gameState->handleFaceUpForGameView(*this);
        break;
    case ZEFlipStateForehead:
        m_gameState = m_gameState->handleForeheadForGameView(*this);
        break;
    case ZEFlipStateNone:
        break;
    }
}

void ZEQGameViewController::autoPlayState(AutoPlayStep step)
{
    if (!m_gameState)
        return;
    ZEFlipState position = ZEFlipStateNone;
    switch (step) {
    case AutoPlayStep::GameOver:
        m_gameState = m_gameState->handleGameFinishedForGameView(*this);
        return;
    case AutoPlayStep::FaceDown:
        position = ZEFlipStateFaceDown;
        break;
    case AutoPlayStep::Forehead:
        position = ZEFlipStateForehead;
        break;
    case AutoPlayStep::FaceUp:
        position = ZEFlipStateFaceUp;
        break;
    }
    if (m_flipDetector)
        flipDetector(*m_flipDetector, ZEFlipStateNone, position);
}

void ZEQGameViewController::threeFingerTap(ui::GestureRecognizer& recognizer)
{
    if (recognizer.state() == ui::GestureRecognizerState::Ended && m_gameState)
        m_gameState = m_gameState->handleGameFinishedForGameView(*this);
}

bool ZEQGameViewController::handleKey(int key)
{
    auto pressed = static_cast<ui::Key>(key);
    if (pressed == ui::Key::Escape) {
        // Like the three-finger tap: only while its recogniser is there.
        if (m_threeFingerTapRecognizer && m_gameState)
            m_gameState = m_gameState->handleGameFinishedForGameView(*this);
        return true;
    }
    std::optional<ZEQVirtualPosition> position;
    if (pressed == ui::Key::Down)
        position = ZEQVirtualPosition::FaceDown;
    else if (pressed == ui::Key::Up)
        position = ZEQVirtualPosition::FaceUp;
    else if (pressed == ui::Key::Space)
        position = ZEQVirtualPosition::Forehead;
    if (!position)
        return false;
    auto device = std::dynamic_pointer_cast<ZEQVirtualMotionDevice>(ZEQMotionSource::defaultSource());
    if (!device)
        device = ZEQVirtualMotionDevice::shared();
    device->setVirtualPosition(*position);
    return true;
}

bool ZEQGameViewController::countDownMayStart() const
{
    return !m_cleanedUp && dynamic_cast<const ZEQGameStateCountdownRunning*>(m_gameState.get());
}

void ZEQGameViewController::startCountDownForGameState(const std::shared_ptr<const ZEQGameState>&)
{
    m_recording.startRecording();
    m_clocks->startCountDown();
    preloadNextCard();
}

void ZEQGameViewController::countDownFinishedForGameState(const std::shared_ptr<const ZEQGameState>&)
{
    m_clocks->startRoundClock();
    m_threeFingerTapRecognizer = std::make_shared<ui::TapGestureRecognizer>(ui::weakCall(this, &ZEQGameViewController::threeFingerTap));
    m_threeFingerTapRecognizer->setNumberOfTouchesRequired(3);
    view().addGestureRecognizer(m_threeFingerTapRecognizer);
}

void ZEQGameViewController::vibrate()
{
    // A desktop has nothing to shake: the vibration is only noted, for the tests.
    ZEQLogDebug("Vibrate (no vibration on this device)");
}

void ZEQGameViewController::decideCard(ZEQGuessedState state)
{
    m_views.showGuessedState(state);
    m_recording.showGuessedState(state);
    if (state == ZEQGuessedStateCorrect)
        vibrate();
    ZEQInterfaceSounds::playSoundForKey(state == ZEQGuessedStateCorrect ? "SoundCorrect" : "SoundPass");
    if (m_gameResults)
        m_gameResults->storeResult(state, m_dealer->currentCard());
    m_dealer->stopRevealTermTimer();
}

void ZEQGameViewController::correctWordForGameState(const std::shared_ptr<const ZEQGameState>&)
{
    decideCard(ZEQGuessedStateCorrect);
}

void ZEQGameViewController::passWordForGameState(const std::shared_ptr<const ZEQGameState>&)
{
    decideCard(ZEQGuessedStatePass);
}

void ZEQGameViewController::nextWordForGameState(const std::shared_ptr<const ZEQGameState>&)
{
    prepareNextCard();
}

void ZEQGameViewController::cardInPlace(bool anotherDrawAsked)
{
    // While another card follows, the round stays between cards until that one is in place: the
    // card decided never comes back.
    if (m_gameState && !anotherDrawAsked)
        m_gameState = m_gameState->handleTransitioningWordFinishedForGameView(*this);
    // The colour and icon stay only on a card that was decided during its drop, until the next one
    // is drawn. A decision made while the first card still waited for its picture counted for no
    // card: that card lands without them.
    if (dynamic_cast<const ZEQGameStateDisplayingWord*>(m_gameState.get()) || !lastResultIsForCardInPlace())
        m_views.gameStateView->setHidden(true);
}

bool ZEQGameViewController::lastResultIsForCardInPlace() const
{
    if (!m_gameResults || m_gameResults->cardResults().empty())
        return false;
    return m_gameResults->cardResults().back()->card() == m_dealer->currentCard();
}
