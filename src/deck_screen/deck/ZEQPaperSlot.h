#pragma once

// The paper mechanics of the deck screen: the slot region below its content out of which the
// current sheet (the card paper or the movie paper) slides, stops at its positions, is pulled
// with a finger, peeks out and is torn off. The deck screen owns one, hands it its views and
// answers what the mechanics need of it through the hooks. Main thread only.

#include "UIGestureRecognizer.h"
#include "UIView.h"
#include "ZEQPaperPosition.h"

#include <functional>
#include <memory>

class ZEQPrinterPaperViewController;
class ZEQRecordedMovieViewController;
namespace ui {
class PanGestureRecognizer;
}

class ZEQPaperSlot : public std::enable_shared_from_this<ZEQPaperSlot> {
public:
    using Completion = std::function<void(bool finished)>;

    // `slotView`: the slot region (holds the current sheet as its only subview); `deckView`: the
    // deck screen's view; `backButton`: hidden while the paper is out.
    static std::shared_ptr<ZEQPaperSlot> make(std::shared_ptr<ui::View> slotView, std::shared_ptr<ui::View> deckView,
                                              std::shared_ptr<ui::View> backButton);

    // What the mechanics ask of the deck screen.
    std::function<void()> closeCardSharing;          // a card paper was pulled off
    std::function<void()> pushShareMovieBarIfNeeded; // the movie paper came fully out by hand
    std::function<void()> popTopBar;                 // the movie paper was torn off by hand
    std::function<void()> clearSelectedCard;         // after each tear-off

    // The sheet shown now (its view becomes the slot's only subview), and the movie paper, which
    // takes the volume and sharing settings of every position whichever sheet is current.
    void setCurrentPaper(std::shared_ptr<ZEQPrinterPaperViewController> paper);
    const std::shared_ptr<ZEQPrinterPaperViewController>& currentPaper() const { return m_currentPaper; }
    void setMoviePaper(std::shared_ptr<ZEQRecordedMovieViewController> moviePaper);
    bool isMoviePaperCurrent() const;
    ZEQPaperPosition currentPaperPosition() const { return m_currentPaperPosition; }
    double paperMaxPosition() const { return m_paperMaxPosition; }
    void setPaperMaxPosition(double offset) { m_paperMaxPosition = offset; }
    double paperMaxPositionRecording() const { return m_paperMaxPositionRecording; }
    void setPaperMaxPositionRecording(double offset) { m_paperMaxPositionRecording = offset; }
    // The pan on the movie paper's view (off while a tear-off runs).
    const std::shared_ptr<ui::PanGestureRecognizer>& moviePaperPanRecognizer() const { return m_moviePaperPanRecognizer; }
    bool isTearingOff() const { return m_tearingOff; }

    void movePaperToPosition(ZEQPaperPosition position, bool animated, double duration, ui::AnimationOptions options,
                             Completion completion = {});
    void showPaperWithPeeking();
    void handlePaperPan(ui::PanGestureRecognizer& recognizer);
    // The pan's work, from its vertical translation in the deck screen's view.
    void panPaperWithTranslation(double translation, ui::GestureRecognizerState state);
    void tugOffPaperWithCompletion(Completion completion = {});
    // Raises the slot region, and the sheet in it, this many points above its place from the next
    // move of the paper on (the move takes it there). Closing the paper puts it back.
    void setPaperLiftOfNextMove(double points) { m_paperLift = points; }
    double paperLift() const { return m_paperLift; }
    // The top of the slot region in its place, in the deck screen's view.
    double slotTop() const { return m_slotTop; }

private:
    ZEQPaperSlot() = default;
    void applyOffset(double slotHeight);
    std::shared_ptr<ui::View> currentPaperView() const;
    std::shared_ptr<ui::View> currentPaperBottomView() const;

    std::shared_ptr<ui::View> m_slotView;
    std::weak_ptr<ui::View> m_deckView;
    std::shared_ptr<ui::View> m_backButton;
    std::shared_ptr<ZEQPrinterPaperViewController> m_currentPaper;
    std::weak_ptr<ZEQRecordedMovieViewController> m_moviePaper;
    std::shared_ptr<ui::PanGestureRecognizer> m_moviePaperPanRecognizer;
    ZEQPaperPosition m_currentPaperPosition = ZEQPaperPositionClosed;
    double m_paperMaxPosition = 0;
    double m_paperMaxPositionRecording = 146;
    double m_slotTop = 0;
    double m_paperLift = 0;
    bool m_tearingOff = false;
};
