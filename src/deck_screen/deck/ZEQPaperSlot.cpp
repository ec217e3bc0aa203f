/*
 * Moves one sheet of paper in and out of a clipped slot view by changing the slot's height and
 * keeping the sheet's bottom on the slot's bottom. Programmed moves go through
 * movePaperToPosition; a finger's pan goes through panPaperWithTranslation, which sets the height
 * directly and at the release starts a move, a tear-off or the screen's card closing.
 * m_currentPaperPosition records the last position asked for, even while its animation runs, and
 * late completions check it. m_tearingOff shuts out pans and further tear-offs until the sheet is
 * closed again. The screen's callbacks are optional and tested before use.
 */
#include "ZEQPaperSlot.h"

#include "UIPanGestureRecognizer.h"
#include "ZEQPrinterPaperViewController.h"
#include "ZEQQueue.h"
#include "ZEQRecordedMovieViewController.h"
#include "UIWeakCall.h"
#include "ZEQInterfaceSounds.h"

std::shared_ptr<ZEQPaperSlot> ZEQPaperSlot::make(std::shared_ptr<ui::View> slotView, std::shared_ptr<ui::View> deckView,
                                                 std::shared_ptr<ui::View> backButton)
{
    std::shared_ptr<ZEQPaperSlot> slot(new ZEQPaperSlot());
    // Read before slotView is moved from in the next statement. This top edge is the fixed point
    // from which applyOffset places the slot.
    slot->m_slotTop = slotView->frame().minY();
    slot->m_slotView = std::move(slotView);
    slot->m_deckView = deckView;
    slot->m_backButton = std::move(backButton);
    // Clipping is what makes the sheet seem to come out of a slot: the part above the slot's top
    // edge is cut off.
    slot->m_slotView->setClipsToBounds(true);
    slot->m_slotView->setHidden(true);
    return slot;
}

void ZEQPaperSlot::setCurrentPaper(std::shared_ptr<ZEQPrinterPaperViewController> paper)
{
    // The old sheet leaves the slot unless the same one is set again, in which case its view stays
    // and is only placed anew.
    if (auto view = currentPaperView(); view && (!paper || view != paper->viewPointer()))
        view->removeFromSuperview();
    m_currentPaper = std::move(paper);
    if (auto view = currentPaperView()) {
        m_slotView->addSubview(view);
        const double slotHeight = m_slotView->bounds().height();
        view->setFrame({0, slotHeight - view->bounds().height(), view->bounds().width(), view->bounds().height()});
    }
}

void ZEQPaperSlot::setMoviePaper(std::shared_ptr<ZEQRecordedMovieViewController> moviePaper)
{
    // The recognizer is taken off the previous movie paper first; otherwise that paper would go on
    // moving the slot.
    auto previous = m_moviePaper.lock();
    if (previous && m_moviePaperPanRecognizer)
        previous->view().removeGestureRecognizer(m_moviePaperPanRecognizer.get());
    m_moviePaper = moviePaper;
    m_moviePaperPanRecognizer.reset();
    if (!moviePaper)
        return;
    auto pan = [](ZEQPaperSlot& self, ui::GestureRecognizer& recognizer) {
        self.handlePaperPan(static_cast<ui::PanGestureRecognizer&>(recognizer));
    };
    m_moviePaperPanRecognizer = std::make_shared<ui::PanGestureRecognizer>(ui::weakCall(weak_from_this(), pan));
    moviePaper->view().addGestureRecognizer(m_moviePaperPanRecognizer);
}

bool ZEQPaperSlot::isMoviePaperCurrent() const
{
    auto movie = m_moviePaper.lock();
    // The test for a live movie matters: with neither a movie nor a current paper, comparing two
    // null pointers would answer true.
    return movie && m_currentPaper == std::static_pointer_cast<ZEQPrinterPaperViewController>(movie);
}

std::shared_ptr<ui::View> ZEQPaperSlot::currentPaperView() const
{
    return m_currentPaper ? m_currentPaper->viewPointer() : nullptr;
}

std::shared_ptr<ui::View> ZEQPaperSlot::currentPaperBottomView() const
{
    return m_currentPaper ? m_currentPaper->paperBottomView() : nullptr;
}

// The slot is always the offset plus the overlap high, with the sheet's bottom on its bottom.
void ZEQPaperSlot::applyOffset(double slotHeight)
{
    ui::Rect slot = m_slotView->frame();
    slot.origin.y = m_slotTop - m_paperLift;
    slot.size.height = slotHeight;
    m_slotView->setFrame(slot);
    if (auto view = currentPaperView()) {
        ui::Rect sheet = view->frame();
        // A sheet 215 high in a slot of 100 gets y = -115, so its lowest 100 points show.
        sheet.origin.y = slotHeight - sheet.height();
        view->setFrame(sheet);
    }
}

// Settings of the movie paper and the back button change at once, before any animation; only the
// slot's height is animated. Without animation the completion runs before this method returns, so
// callers must have their state ready.
void ZEQPaperSlot::movePaperToPosition(ZEQPaperPosition position, bool animated, double duration, ui::AnimationOptions options,
                                       Completion completion)
{
    const auto settings = ZEQPaperPositionSettingsFor(position, m_paperMaxPosition);
    if (auto movie = m_moviePaper.lock()) {
        movie->setEnableSharingInteraction(settings.movieSharingInteraction);
        movie->setMoviePlayerVolume(settings.movieVolume);
        if (settings.restartsMovie)
            movie->restartMoviePlayback();
    }
    if (m_backButton)
        m_backButton->setHidden(settings.backButtonHidden);
    // The sound belongs to a paper coming further out. The comparison needs the old position and
    // so stands before the assignment below.
    if (animated && position > m_currentPaperPosition)
        ZEQInterfaceSounds::playSoundForKey("ShortcutsDown");
    // The slot must be visible for any move, even one to closed, which hides it again at its end.
    m_slotView->setHidden(false);
    m_currentPaperPosition = position;
    if (position == ZEQPaperPositionClosed)
        m_paperLift = 0;

    std::weak_ptr<ZEQPaperSlot> weak = weak_from_this();
    auto end = [weak, position, completion = std::move(completion)](bool finished) {
        auto self = weak.lock();
        // A new move may have started while the closing animation ran. Hiding the slot then would
        // make the new paper vanish, so the position is checked again.
        if (self && position == ZEQPaperPositionClosed && self->m_currentPaperPosition == ZEQPaperPositionClosed)
            self->m_slotView->setHidden(true);
        if (completion)
            completion(finished);
    };
    // For the high peek this is 65 + 35 = 100, and for the low peek 35 + 35 = 70.
    const double slotHeight = settings.offset + ZEQPaperSlotOverlap;
    if (!animated) {
        applyOffset(slotHeight);
        end(true);
        return;
    }
    ui::View::animate(duration, 0, options, ui::weakCall(weak, [slotHeight](ZEQPaperSlot& self) { self.applyOffset(slotHeight); }), end);
}

// The paper comes out to the high peek and then settles back to the low one, the second move
// starting from the completion of the first.
void ZEQPaperSlot::showPaperWithPeeking()
{
    std::weak_ptr<ZEQPaperSlot> weak = weak_from_this();
    movePaperToPosition(ZEQPaperPositionPeekHigh, true, 0.3, ui::CurveEaseOut, [weak](bool) {
        // A paper sent elsewhere meanwhile (closed by the next round) stays there.
        if (auto self = weak.lock(); self && self->m_currentPaperPosition == ZEQPaperPositionPeekHigh)
            self->movePaperToPosition(ZEQPaperPositionPeekLow, true, 0.2, ui::CurveEaseInOut);
    });
}

void ZEQPaperSlot::handlePaperPan(ui::PanGestureRecognizer& recognizer)
{
    // Measured in the deck view, which stays still, because the sheet under the finger moves with
    // the pan.
    auto deckView = m_deckView.lock();
    panPaperWithTranslation(recognizer.translationInView(deckView.get()).y, recognizer.state());
}

void ZEQPaperSlot::panPaperWithTranslation(double translation, ui::GestureRecognizerState state)
{
    // A sheet being torn off belongs to its tear-off until that has finished.
    if (m_tearingOff || !m_currentPaper)
        return;
    ZEQPaperPanInput input;
    input.movieIsCurrent = isMoviePaperCurrent();
    input.currentPosition = m_currentPaperPosition;
    input.paperMaxPosition = m_paperMaxPosition;
    input.paperMaxPositionRecording = m_paperMaxPositionRecording;
    input.translation = translation;
    const ZEQPaperPan pan = ZEQPaperPanForTranslation(input);

    if (state == ui::GestureRecognizerState::Cancelled || state == ui::GestureRecognizerState::Failed) {
        // A pan the system called off puts the sheet back where it stood.
        const double slotHeight = ZEQPaperPositionSettingsFor(m_currentPaperPosition, m_paperMaxPosition).offset + ZEQPaperSlotOverlap;
        std::weak_ptr<ZEQPaperSlot> weak = weak_from_this();
        ui::View::animate(0.2, 0, ui::CurveEaseOut, ui::weakCall(weak, [slotHeight](ZEQPaperSlot& self) { self.applyOffset(slotHeight); }));
        return;
    }
    // The height is applied at the release as well, so the move that follows starts from where the
    // finger let go.
    applyOffset(pan.slotHeight);
    if (state != ui::GestureRecognizerState::Ended)
        return;

    std::weak_ptr<ZEQPaperSlot> weak = weak_from_this();
    switch (pan.release) {
    case ZEQPaperRelease::PullOff:
        // A card paper is not torn off: the screen's callback closes it, and the slot starts no
        // move of its own here.
        if (!input.movieIsCurrent) {
            if (closeCardSharing)
                closeCardSharing();
            return;
        }
        // If the movie paper is still the current one after the tear-off, it peeks out again, so
        // the movie remains within reach.
        tugOffPaperWithCompletion([weak](bool) {
            if (auto self = weak.lock(); self && self->isMoviePaperCurrent())
                self->showPaperWithPeeking();
        });
        // The top bar goes as soon as the tear-off has started, not when it has ended.
        if (popTopBar)
            popTopBar();
        return;
    case ZEQPaperRelease::BackToPeekLow:
        movePaperToPosition(ZEQPaperPositionPeekLow, true, 0.2, ui::CurveEaseInOut);
        return;
    case ZEQPaperRelease::ToMax:
        movePaperToPosition(ZEQPaperPositionMax, true, 0.2, ui::CurveEaseOut, [weak](bool finished) {
            auto self = weak.lock();
            // An interrupted move, or a paper replaced meanwhile, must not bring up the sharing
            // bar.
            if (!finished || !self || !self->isMoviePaperCurrent())
                return;
            if (self->pushShareMovieBarIfNeeded)
                self->pushShareMovieBarIfNeeded();
            if (auto movie = self->m_moviePaper.lock())
                movie->restartMoviePlayback();
        });
        return;
    }
}

// Runs in three steps: the strip falls for 0.5 seconds, the sheet withdraws for 0.3, then the slot
// closes without animation and the state is restored. The sheet itself is kept and can be shown
// again.
void ZEQPaperSlot::tugOffPaperWithCompletion(Completion completion)
{
    auto deckView = m_deckView.lock();
    auto sheet = currentPaperView();
    auto bottom = currentPaperBottomView();
    // One tear-off at a time: a second request while one runs is refused (not finished).
    if (m_tearingOff || !deckView || !sheet || !bottom) {
        // Refusal is reported through the main queue, so the completion does not run inside this
        // call.
        if (completion)
            ZEQQueue::main().async([completion] { completion(false); });
        return;
    }
    m_tearingOff = true;
    // The strip as drawn now falls away as a picture; the sheet itself loses it.
    auto strip = bottom->snapshotView(false);
    strip->setBackgroundColor(ZEQColor::clear());
    strip->setOpaque(false);
    // The picture goes into the deck view, because the slot would clip it as it falls. Its frame
    // is therefore converted to that view's coordinates.
    strip->setFrame(bottom->convertRect(bottom->bounds(), deckView.get()));
    deckView->addSubview(strip);
    bottom->setHidden(true);
    if (auto movie = m_moviePaper.lock())
        movie->setMoviePlayerVolume(0);
    ZEQInterfaceSounds::playSoundForKey("TearOff");
    // The movie paper's pan stays off until the closing step below enables it again.
    if (m_moviePaperPanRecognizer)
        m_moviePaperPanRecognizer->setEnabled(false);

    // The strip falls to the bottom edge of the deck screen.
    const double screenHeight = deckView->bounds().height();
    std::weak_ptr<ZEQPaperSlot> weak = weak_from_this();
    ui::View::animate(
        0.5, 0, ui::CurveEaseIn,
        [strip, screenHeight] {
            ui::Rect frame = strip->frame();
            frame.origin.y = screenHeight;
            strip->setFrame(frame);
        },
        [weak, strip, sheet, bottom, completion](bool) {
            strip->removeFromSuperview();
            ui::View::animate(
                0.3, 0, ui::CurveEaseIn,
                [sheet] {
                    ui::Rect frame = sheet->frame();
                    frame.origin.y -= ZEQPaperSlotOverlap;
                    sheet->setFrame(frame);
                },
                [weak, bottom, completion](bool) {
                    auto self = weak.lock();
                    if (!self)
                        return;
                    self->movePaperToPosition(ZEQPaperPositionClosed, false, 0, ui::AnimationOptionsNone,
                                              [weak, bottom, completion](bool finished) {
                                                  // The sheet gets its strip back while the slot is
                                                  // closed, ready for its next appearance.
                                                  bottom->setHidden(false);
                                                  if (auto self = weak.lock()) {
                                                      if (self->m_moviePaperPanRecognizer)
                                                          self->m_moviePaperPanRecognizer->setEnabled(true);
                                                      if (self->clearSelectedCard)
                                                          self->clearSelectedCard();
                                                      // Cleared before the completion is called, since
                                                      // that may bring the paper out again, and pans are
                                                      // ignored as long as the flag is set.
                                                      self->m_tearingOff = false;
                                                  }
                                                  if (completion)
                                                      completion(finished);
                                              });
                });
        });
}
