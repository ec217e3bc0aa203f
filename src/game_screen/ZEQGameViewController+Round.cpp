// The card flow of the game screen (preloading, drawing and dropping the next card) and every way
// a round ends (time up, the swipe away, the application going to the background), with the
// clean-up.

#include "ZEQGameViewController.h"
#include "ZEQAudioSession.h"

#include "UIAnimation.h"
#include "UIApplication.h"
#include "UIImage+ZEQAdditions.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UIPanGestureRecognizer.h"
#include "UITapGestureRecognizer.h"
#include "ZEQCard.h"
#include "ZEQCardResult.h"
#include "ZEQDeck.h"
#include "ZEQGameResults.h"
#include "ZEQGameSounds.h"
#include "ZEQGameState.h"
#include "ZEQIdleTimer.h"
#include "ZEQLog.h"
#include "ZEQMovieWriter.h"
#include "ZEQTimer.h"
#include "ZEQVideoOverlayViewController.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <utility>

namespace {

bool removeMovieFile(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return false;
    std::filesystem::remove(path, error);
    ZEQLog("Removing video file: " + path + " - error: " + (error ? error.message() : std::string("(null)")));
    return true;
}

} // namespace

// --- Cards ---

void ZEQGameViewController::preloadNextCard()
{
    // One card is held ahead at most: a second preload would skip the card already held.
    if (m_cleanedUp || m_nextCard || m_isPreloadingImage || !m_deck)
        return;
    m_isPreloadingImage = true;
    ZEQCardSet stack = m_deck->cardsShuffled().value_or(ZEQCardSet{});
    std::uint64_t index = m_deck->cardLastIndex();
    if (index >= stack.size()) {
        stack = m_deck->shuffleCards();
        m_deck->setCardLastIndex(0);
        index = 0;
    }
    if (stack.empty()) {
        // No cards at all (their loading failed): the round runs on the clock alone.
        m_isPreloadingImage = false;
        return;
    }
    auto card = stack[index];
    m_nextCard = card;
    m_nextCardTerm = card->localizedTerm();
    auto weak = weakSelf();
    card->loadImageWithCompletionHandler([weak, card](ZEQImage image, std::optional<ZEQError>) {
        auto self = weak.lock();
        if (!self || self->m_cleanedUp || !self->m_deck)
            return;
        self->m_deck->loadBackgroundImageForCard(card, [weak, card, image](ZEQImage background, ZEQEdgeInsets insets) {
            auto self = weak.lock();
            if (!self || self->m_cleanedUp || self->m_nextCard != card)
                return;
            ZEQImage face = image;
            if (!background.isNull()) {
                std::optional<ZEQAttributedText> term;
                if (self->m_isShowingTermBackedIntoImage) {
                    ZEQAttributedText text;
                    text.text = card->localizedTerm();
                    if (auto font = self->m_deck->cardCopyFont())
                        text.font = *font;
                    text.alignment = ZEQTextAlignment::Center;
                    term = text;
                }
                ui::Size screen = ui::Screen::main().bounds().size;
                ZEQSize size{std::max(screen.width, screen.height), std::min(screen.width, screen.height)};
                face = UIImage::resizeImageToSize(background, size, insets, image, term);
            }
            bool noInsets = insets == ZEQEdgeInsets{};
            auto mode = noInsets ? ui::ContentMode::ScaleAspectFill : ui::ContentMode::ScaleToFill;
            self->m_currentCardImageView->setContentMode(mode);
            self->m_nextCardImageView->setContentMode(mode);
            self->m_nextCardImage = face;
            self->m_nextCardImageOriginal = image;
            self->m_isPreloadingImage = false;
        });
    });
    m_deck->setCardLastIndex(index + 1);
}

void ZEQGameViewController::prepareNextCard()
{
    if (m_cleanedUp)
        return;
    // One draw at a time: a draw asked for while one waits or drops would show a blank card, so it
    // waits for the card on its way to be in place.
    if (m_isDrawingCard) {
        m_drawAskedDuringDrop = true;
        return;
    }
    if (m_isPreloadingImage) {
        ZEQLog("Waiting for image to be loaded.");
        // The card waited for is the one on its way: a decision meanwhile (possible only for the
        // first card, which the countdown's end draws at once) counts for it.
        m_currentCard = m_nextCard;
        m_isDrawingCard = true;
        auto weak = weakSelf();
        m_demoSteps.push_back(ZEQQueue::main().after(kImageRetrySeconds, [weak] {
            auto self = weak.lock();
            if (!self || self->m_cleanedUp)
                return;
            self->m_isDrawingCard = false;
            self->prepareNextCard();
        }));
        return;
    }
    if (!m_nextCard)
        return;
    m_isDrawingCard = true;
    m_currentCard = m_nextCard;

    ui::Rect place = m_currentCardView->frame();
    m_nextCardView->setFrame({place.minX(), -place.height(), place.width(), place.height()});
    m_nextCardView->setHidden(false);
    m_nextCardImageView->setImage(m_nextCardImage);
    m_nextCardTermLabel->setText(m_nextCardTerm);
    if (m_isShowingTermOnWhiteBanner) {
        m_nextCardTermBorderView->setTransform(ui::AffineTransform::identity());
        m_nextCardTermBorderView->setHidden(false);
        m_currentTermBorderView->setHidden(false);
        m_currentTermBubbleView->setHidden(false);
    } else {
        m_nextCardTermBorderView->setHidden(true);
        m_currentTermBorderView->setHidden(true);
        m_currentTermBubbleView->setHidden(true);
    }
    if (m_revealTermTimer)
        m_revealTermTimer->invalidate();
    if (m_videoOverlayViewController)
        m_videoOverlayViewController->updateCardTerm(m_nextCardTerm, m_nextCardImageOriginal);
    refreshOverlay();
    ZEQGameSounds::playSoundForKey("DrawNewCard");

    auto weak = weakSelf();
    ui::View::animate(kCardDropSeconds, 0, ui::CurveEaseOut, [this, place] { m_nextCardView->setFrame(place); }, [weak](bool) {
        auto self = weak.lock();
        if (!self || self->m_cleanedUp)
            return;
        self->m_currentCardImageView->setImage(self->m_nextCardImage);
        self->m_currentCardView->setHidden(false);
        self->m_nextCardView->setHidden(true);
        self->m_termLabel->setAlpha(1);
        self->m_termLabel->setText(self->m_nextCardTerm);
        // The first card can be decided while it drops in (the countdown's end shows it at once).
        // When the device came back to the forehead too, the card it asked for follows now, and the
        // state stays transitioning until that one is in place: the card decided never comes back.
        const bool drawAsked = std::exchange(self->m_drawAskedDuringDrop, false);
        if (self->m_gameState && !drawAsked)
            self->m_gameState = self->m_gameState->handleTransitioningWordFinishedForGameView(*self);
        // A card decided during its drop keeps its colour and icon until the next one is drawn.
        if (dynamic_cast<const ZEQGameStateDisplayingWord*>(self->m_gameState.get()))
            self->m_gameStateView->setHidden(true);
        self->m_nextCardTerm.clear();
        self->m_nextCardImage = {};
        self->m_nextCard = nullptr;
        self->m_isDrawingCard = false;
        ZEQQueue::main().async([weak, drawAsked] {
            auto self = weak.lock();
            if (!self)
                return;
            self->preloadNextCard();
            if (drawAsked)
                self->prepareNextCard();
        });
    });
}

void ZEQGameViewController::startRevealTermTimer()
{
    if (m_revealTermTimer)
        m_revealTermTimer->invalidate();
    auto weak = weakSelf();
    m_revealTermTimer = ZEQTimer::scheduled(2.0, false, ZEQQueue::main(), [weak] {
        if (auto self = weak.lock())
            self->relvealTermTimerFired();
    });
}

void ZEQGameViewController::relvealTermTimerFired()
{
    ui::View::animate(0.3, [this] {
        m_currentCardBorderView->setTransform(ui::AffineTransform::identity());
        m_currentTermBorderView->setTransform(ui::AffineTransform::makeTranslation(0, 44));
        m_termLabel->setAlpha(1);
    });
}

// --- The end of a round ---

void ZEQGameViewController::finishGameForGameState(const std::shared_ptr<const ZEQGameState>& state)
{
    showGuessedState(ZEQGuessedStateTimeUp);
    // The icon wiggles until the screen goes.
    constexpr double kWiggle = 0.0872664626;
    m_gameStateImageView->layer().setTransform(ui::Transform3D::makeRotation(kWiggle, 0, 0, 1));
    ui::BasicAnimation wiggle("transform");
    wiggle.fromValue = ui::Transform3D::makeRotation(kWiggle, 0, 0, 1);
    wiggle.toValue = ui::Transform3D::makeRotation(-kWiggle, 0, 0, 1);
    wiggle.duration = 0.1;
    wiggle.autoreverses = true;
    wiggle.repeatCount = std::numeric_limits<double>::infinity();
    m_gameStateImageView->layer().addAnimation(wiggle, "wiggle");

    if (m_videoOverlayViewController)
        m_videoOverlayViewController->finishGameForGameState(state);
    refreshOverlay();
    if (m_gameResults) {
        if (state && state->isDisplayingWord())
            m_gameResults->storeResult(ZEQGuessedStateTimeUp, m_currentCard);
        m_gameResults->setShowedTerms(m_isShowingTerms);
    }
    gameCleanUp();
    m_gameTimeLabel->setText("0:00");
    ZEQGameSounds::playSoundForKey("SoundFinished");
    auto weak = weakSelf();
    m_dismissTimer = ZEQTimer::scheduled(kDismissDelaySeconds, false, ZEQQueue::main(), [weak] {
        if (auto self = weak.lock())
            self->dismissTimerFired();
    });
}

void ZEQGameViewController::finishRecording(std::function<void(std::optional<std::string> moviePath)> completion)
{
    if (!m_recorder) {
        completion(std::nullopt);
        return;
    }
    auto recorder = m_recorder;
    std::string path = recorder->movieURL();
    recorder->finishRecordingWithCompletionHandler([recorder, path, completion = std::move(completion)](std::optional<ZEQError> error) {
        // Only a finished movie whose file is there is kept; anything else is removed.
        std::error_code ignored;
        bool exists = std::filesystem::exists(path, ignored);
        bool ok = !error && exists;
        if (error)
            ZEQLogf("%s:%d - Error: %s", "-[ZEQGameViewController finishRecording]", __LINE__, error->description().c_str());
        if (!ok && exists)
            std::filesystem::remove(path, ignored);
        ZEQQueue::main().async([completion, ok, path] { completion(ok ? std::optional<std::string>(path) : std::nullopt); });
    });
}

void ZEQGameViewController::dismissTimerFired()
{
    auto weak = weakSelf();
    auto leave = [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        if (self->m_videoOverlayViewController)
            self->m_videoOverlayViewController->cleanUp();
        ZEQAudioSession::sharedInstance().setCategory(ZEQAudioSessionCategorySoloAmbient);
        ZEQGameSounds::playSoundForKey("ScoreCard");
        self->transitionToDeckViewWithDuration(0.5, ui::CurveEaseIn, ZEQPutAwayGesture::DirectionUp);
    };
    finishRecording([weak, leave](std::optional<std::string> moviePath) {
        auto self = weak.lock();
        if (!self)
            return;
        if (self->m_gameResults)
            self->m_gameResults->setRecordedMovieURL(moviePath);
        leave();
    });
}

void ZEQGameViewController::transitionToDeckViewWithDuration(double duration, unsigned options, ZEQPutAwayGesture::Direction direction)
{
    ui::Rect bounds = view().bounds();
    m_blurryBackgroundImageView->setAlpha(0);
    m_blurryBackgroundImageView->setHidden(false);
    ui::Point by;
    switch (direction) {
    case ZEQPutAwayGesture::DirectionUp:
        by = {0, -bounds.height()};
        break;
    case ZEQPutAwayGesture::DirectionDown:
        by = {0, bounds.height()};
        break;
    case ZEQPutAwayGesture::DirectionRight:
        by = {bounds.width(), 0};
        break;
    case ZEQPutAwayGesture::DirectionLeft:
        by = {-bounds.width(), 0};
        break;
    }
    auto weak = weakSelf();
    ui::View::animate(duration, 0, static_cast<ui::AnimationOptions>(options), [this, by] {
        m_blurryBackgroundImageView->setAlpha(1);
        m_gameContainerView->setTransform(ui::AffineTransform::makeTranslation(by.x, by.y));
    }, [weak](bool) {
        if (auto self = weak.lock())
            self->dismissViewControllerAnimated(false);
    });
}

void ZEQGameViewController::removeMovieFileLater()
{
    // The file goes once the writer has let it go, whether or not the screen is still there.
    if (!m_recorder)
        return;
    m_recorder->finishRecordingWithCompletionHandler([path = m_recorder->movieURL()](std::optional<ZEQError>) {
        ZEQQueue::main().async([path] { removeMovieFile(path); });
    });
}

void ZEQGameViewController::handleGameCardsPan(ui::GestureRecognizer& recognizer)
{
    auto* pan = dynamic_cast<ui::PanGestureRecognizer*>(&recognizer);
    if (!pan || m_cleanedUp)
        return;
    ui::Rect bounds = view().bounds();
    auto move = ZEQPutAwayGesture::step(pan->translationInView(&view()), bounds.width(), bounds.height(), m_lockedPutAwayDirection);
    m_lockedPutAwayDirection = move.lock;
    m_gameContainerView->setTransform(ui::AffineTransform::makeTranslation(move.offset.x, move.offset.y));
    auto state = recognizer.state();
    if (state != ui::GestureRecognizerState::Ended && state != ui::GestureRecognizerState::Cancelled)
        return;
    m_lockedPutAwayDirection = ZEQPutAwayGesture::AxisNone;
    if (state == ui::GestureRecognizerState::Ended && move.released) {
        m_gameResults = nullptr;
        m_gameCanceled = true;
        removeMovieFileLater();
        gameCleanUp();
        ZEQGameSounds::playSoundForKey("DeckSlideIntoBox");
        transitionToDeckViewWithDuration(move.slideDurationSeconds(), ui::CurveLinear, move.direction);
        return;
    }
    ui::View::animate(0.2, [this] { m_gameContainerView->setTransform(ui::AffineTransform::identity()); });
}

void ZEQGameViewController::handleGameDidEnterBackground(const ZEQNotification&)
{
    if (m_cleanedUp)
        return;
    m_gameResults = nullptr;
    removeMovieFileLater();
    gameCleanUp();
    dismissViewControllerAnimated(true);
}

void ZEQGameViewController::gameCleanUp()
{
    if (m_cleanedUp)
        return;
    m_cleanedUp = true;
    m_backgroundObserver = {};
    m_observingBackground = false;
    if (m_flipDetector)
        m_flipDetector->stop();
    stopGameTimer();
    if (m_revealTermTimer)
        m_revealTermTimer->invalidate();
    // The demonstration's steps, the countdown's start and the image retries end with the round.
    for (auto& step : m_demoSteps)
        step->cancel();
    m_demoSteps.clear();
    ZEQIdleTimer::setIdleTimerDisabled(false);
    if (m_threeFingerTapRecognizer)
        view().removeGestureRecognizer(m_threeFingerTapRecognizer.get());
    m_threeFingerTapRecognizer = nullptr;
    if (m_gameCardsPanRecognizer)
        m_gameContainerView->removeGestureRecognizer(m_gameCardsPanRecognizer.get());
    m_isDrawingCard = false;
    m_drawAskedDuringDrop = false;
    if (m_deck)
        m_deck->saveWithCompletionHandler([](std::optional<ZEQError>) {});
}

void ZEQGameViewController::cleanUpRecordedMovie()
{
    if (!m_recorder)
        return;
    removeMovieFile(m_recorder->movieURL());
}
