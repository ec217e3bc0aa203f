#pragma once

// The deck screen's ten three-button bars and the stack they are pushed on: which bar is in front,
// the slide of one bar in and the other out, and the actions that only run on the bar in front.
// The deck screen makes one when its view loads and hands it to its round and editing flows.
// Main thread only.

#include "ZEQDeckTypes.h"
#include "ZEQThreeButtons.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ZEQDeck;
namespace ui {
class View;
}

// What the bars' buttons do; the deck screen fills it with its own actions.
struct ZEQDeckBarActions {
    std::function<void()> back;
    std::function<void()> download;
    std::function<void()> learnMore;
    std::function<void()> play;
    std::function<void()> captureNewCard;
    std::function<void()> switchToCardCollection;
    std::function<void()> closeRecordedMovieSharing;
    std::function<void()> saveRecordedMovie;
    std::function<void()> closeCardSharing;
    std::function<void()> saveDeck;
    std::function<void()> removeCard;
    std::function<void()> closeCardCapturing;
    std::function<void()> captureNewCardButton;
    std::function<void()> captureCardButton;
    std::function<void()> closeCoverCapturing;
    std::function<void()> captureCoverButton;
    std::function<void()> showImagePickerForCard;
    std::function<void()> showImagePickerForCover;
};

class ZEQDeckBarStack : public std::enable_shared_from_this<ZEQDeckBarStack> {
    struct Key {};

public:
    using BarCompletion = std::function<void(bool finished)>;
    static constexpr double kBarExchangeSeconds = 0.2;

    // `buttonsView`: the strip at the bottom of the screen the bars slide through. The bars are
    // made and wired to `actions` at once; the play bar's buttons depend on the deck's type.
    static std::shared_ptr<ZEQDeckBarStack> make(std::shared_ptr<ui::View> buttonsView, ZEQDeckType deckType, ZEQDeckBarActions actions);
    ZEQDeckBarStack(Key, std::shared_ptr<ui::View> buttonsView, ZEQDeckBarActions actions);

    const std::shared_ptr<ui::View>& buttonsView() const { return m_buttonsView; }

    // --- The ten bars ---
    const std::shared_ptr<ZEQThreeButtons>& playButtonsView() const { return m_playButtonsView; }
    const std::shared_ptr<ZEQThreeButtons>& downloadButtonsView() const { return m_downloadButtonsView; }
    const std::shared_ptr<ZEQThreeButtons>& learnMoreButtonsView() const { return m_learnMoreButtonsView; }
    const std::shared_ptr<ZEQThreeButtons>& shareMovieButtonsView() const { return m_shareMovieButtonsView; }
    const std::shared_ptr<ZEQThreeButtons>& sharedMovieButtonsView() const { return m_sharedMovieButtonsView; }
    const std::shared_ptr<ZEQThreeButtons>& shareDeckButtonsView() const { return m_shareDeckButtonsView; }
    const std::shared_ptr<ZEQThreeButtons>& sharedDeckButtonsView() const { return m_sharedDeckButtonsView; }
    const std::shared_ptr<ZEQThreeButtons>& captureNewCardButtonsView() const { return m_captureNewCardButtonsView; }
    const std::shared_ptr<ZEQThreeButtons>& captureCardButtonsView() const { return m_captureCardButtonsView; }
    const std::shared_ptr<ZEQThreeButtons>& captureCoverButtonsView() const { return m_captureCoverButtonsView; }

    // --- The stack: its last element is the bar in front ---
    const std::vector<std::shared_ptr<ZEQThreeButtons>>& bars() const { return m_stack; }
    std::shared_ptr<ZEQThreeButtons> frontBar() const { return m_stack.empty() ? nullptr : m_stack.back(); }
    bool isFront(const std::shared_ptr<ZEQThreeButtons>& bar) const { return !m_stack.empty() && m_stack.back() == bar; }
    void push(std::shared_ptr<ZEQThreeButtons> bar, BarCompletion completion = {});
    // The bottom bar stays: popping a stack of one bar does nothing.
    void pop(BarCompletion completion = {});
    // Changes the bar shown in front without touching the stack; the same bar, or none, does nothing.
    void exchangeWith(std::shared_ptr<ZEQThreeButtons> bar, BarCompletion completion = {});
    bool isExchangingBars() const { return m_exchangingBars > 0; }
    // Whether `bar` is the one on screen, with no exchange under way.
    bool isBarInFront(const ZEQThreeButtons& bar) const;

    // The first bar of a deck not yet obtained: download, or buy where there is nothing to download.
    void installFirstButtonForObtainableDeck(const std::shared_ptr<ZEQDeck>& deck);
    // The bottom bar of a deck that is not obtainable.
    void installPlayBar();
    // The play bar's middle button for the deck as it is now; `afterRound`: a round has results.
    void updatePlayButton(const ZEQDeck& deck, bool afterRound);
    // The play button's title once a round has results.
    static std::string playAgainTitle();

    // A bar's action that runs only while that bar is in front and no exchange is under way.
    ZEQThreeButtons::Action barAction(const std::shared_ptr<ZEQThreeButtons>& bar, std::function<void()> action);

private:
    std::shared_ptr<ZEQThreeButtons> makeBar() const;
    void configureBars(ZEQDeckType deckType);
    void configureCaptureBars();

    std::shared_ptr<ui::View> m_buttonsView;
    ZEQDeckBarActions m_actions;
    std::shared_ptr<ZEQThreeButtons> m_playButtonsView;
    std::shared_ptr<ZEQThreeButtons> m_downloadButtonsView;
    std::shared_ptr<ZEQThreeButtons> m_learnMoreButtonsView;
    std::shared_ptr<ZEQThreeButtons> m_shareMovieButtonsView;
    std::shared_ptr<ZEQThreeButtons> m_sharedMovieButtonsView;
    std::shared_ptr<ZEQThreeButtons> m_shareDeckButtonsView;
    std::shared_ptr<ZEQThreeButtons> m_sharedDeckButtonsView;
    std::shared_ptr<ZEQThreeButtons> m_captureNewCardButtonsView;
    std::shared_ptr<ZEQThreeButtons> m_captureCardButtonsView;
    std::shared_ptr<ZEQThreeButtons> m_captureCoverButtonsView;
    std::vector<std::shared_ptr<ZEQThreeButtons>> m_stack;
    int m_exchangingBars = 0;
};
