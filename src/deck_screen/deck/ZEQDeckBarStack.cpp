/*
 * Builds the deck screen's bars once, wires their buttons, and slides one bar in as another goes
 * out. Two records are kept: m_stack holds the order of bars to go back through, while the top
 * subview of m_buttonsView is what is on screen. push and pop change m_stack and then let
 * exchangeWith move the views; exchangeWith called alone changes the screen only, so the two can
 * differ for a while. m_exchangingBars counts the slides under way, and taps routed through
 * barAction are dropped until it is back to zero.
 */
#include "ZEQDeckBarStack.h"

#include "UIButton.h"
#include "UILabel.h"
#include "UIWeakCall.h"
#include "ZEQDeck.h"
#include "ZEQLocalization.h"

#include <cstdio>

namespace {

constexpr const char* kSavedBarText = "         Saved to Camera Roll!";

} // namespace

// Works in two steps because barAction calls weak_from_this(), which is empty until a shared_ptr
// owns the object. Configuring the bars in the constructor would wire buttons that can't reach the
// stack.
std::shared_ptr<ZEQDeckBarStack> ZEQDeckBarStack::make(std::shared_ptr<ui::View> buttonsView, ZEQDeckType deckType,
                                                       ZEQDeckBarActions actions)
{
    auto stack = std::make_shared<ZEQDeckBarStack>(Key{}, std::move(buttonsView), std::move(actions));
    stack->configureBars(deckType);
    return stack;
}

ZEQDeckBarStack::ZEQDeckBarStack(Key, std::shared_ptr<ui::View> buttonsView, ZEQDeckBarActions actions)
    : m_buttonsView(std::move(buttonsView))
    , m_actions(std::move(actions))
{
}

std::shared_ptr<ZEQThreeButtons> ZEQDeckBarStack::makeBar() const
{
    // The first bar installed keeps this frame, since it never slides in; exchangeWith sets the
    // frame of later bars again from the strip's bounds at that moment.
    return ZEQThreeButtons::makeWithFrame(m_buttonsView->bounds());
}

// A double tap, or a tap on a bar that is leaving, does nothing.
ZEQThreeButtons::Action ZEQDeckBarStack::barAction(const std::shared_ptr<ZEQThreeButtons>& bar, std::function<void()> action)
{
    // The bar itself holds this action, so a strong pointer here would form a cycle and keep the
    // bar alive for good.
    std::weak_ptr<ZEQThreeButtons> weakBar = bar;
    return ui::weakCall(weak_from_this(), [weakBar, action = std::move(action)](ZEQDeckBarStack& self, ui::Button&) {
        auto bar = weakBar.lock();
        if (bar && action && self.isBarInFront(*bar))
            action();
    });
}

// Asks the view and not m_stack. While the saved-deck bar is shown through exchangeWith, the share
// bar is still last in m_stack, so isFront says true for it and this says false.
bool ZEQDeckBarStack::isBarInFront(const ZEQThreeButtons& bar) const
{
    if (m_exchangingBars > 0 || !m_buttonsView || m_buttonsView->subviews().empty())
        return false;
    return m_buttonsView->subviews().back().get() == &bar;
}

void ZEQDeckBarStack::configureBars(ZEQDeckType deckType)
{
    const auto green = ZEQThreeButtonsColorSchemeGreen;
    const auto blue = ZEQThreeButtonsColorSchemeBlue;
    // Each bar must be made before its barAction calls: they take a weak pointer from the member,
    // and from a null member the buttons would never run anything.
    m_playButtonsView = makeBar();
    const std::string playTitle = ZEQLocalizedString("DeckViewMittleButtonTitlePlay", "Play!");
    if (deckType == ZEQDeckTypeCustom) {
        m_playButtonsView->configureThreeButtonsWithTarget(
            this, blue, barAction(m_playButtonsView, m_actions.back), barAction(m_playButtonsView, m_actions.play), playTitle,
            barAction(m_playButtonsView, m_actions.captureNewCard), ZEQThreeButtonsRightButtonIconCamera);
    } else {
        m_playButtonsView->configureTwoButtonsWithTarget(this, blue, barAction(m_playButtonsView, m_actions.back),
                                                         barAction(m_playButtonsView, m_actions.play), playTitle);
    }
    m_downloadButtonsView = makeBar();
    m_downloadButtonsView->configureTwoButtonsWithTarget(this, blue, barAction(m_downloadButtonsView, m_actions.back),
                                                         barAction(m_downloadButtonsView, m_actions.download),
                                                         ZEQLocalizedString("DeckViewMittleButtonTitleDownload", "Download"));
    m_learnMoreButtonsView = makeBar();
    // The title is left empty here because the strikethrough call below sets it.
    m_learnMoreButtonsView->configureTwoButtonsWithTarget(this, blue, barAction(m_learnMoreButtonsView, m_actions.back),
                                                          barAction(m_learnMoreButtonsView, m_actions.learnMore), "");
    m_learnMoreButtonsView->setMiddleButtonTextWithStrikethrough(ZEQLocalizedString("DeckViewMittleButtonTitleLearnMore", "Buy Deck"));
    m_shareMovieButtonsView = makeBar();
    m_shareMovieButtonsView->configureTwoButtonsWithTarget(this, green,
                                                           barAction(m_shareMovieButtonsView, m_actions.closeRecordedMovieSharing),
                                                           barAction(m_shareMovieButtonsView, m_actions.saveRecordedMovie),
                                                           ZEQLocalizedString("DeckViewMittleButtonTitleSaveAndShare", "Save"));
    m_sharedMovieButtonsView = makeBar();
    m_sharedMovieButtonsView->configureTwoButtonsWithTarget(
        this, green, barAction(m_sharedMovieButtonsView, m_actions.closeRecordedMovieSharing), {}, kSavedBarText);
    m_shareDeckButtonsView = makeBar();
    m_shareDeckButtonsView->configureThreeButtonsWithTarget(
        this, green, barAction(m_shareDeckButtonsView, m_actions.closeCardSharing), barAction(m_shareDeckButtonsView, m_actions.saveDeck),
        ZEQLocalizedString("DeckViewMittleButtonTitleShare", "Save"), barAction(m_shareDeckButtonsView, m_actions.removeCard),
        ZEQThreeButtonsRightButtonIconTrashcan);
    m_sharedDeckButtonsView = makeBar();
    m_sharedDeckButtonsView->configureTwoButtonsWithTarget(this, green, {}, {}, kSavedBarText);
    for (const auto& saved : {m_sharedMovieButtonsView, m_sharedDeckButtonsView}) {
        // The saved bars are messages and take no taps; the deck's one is left by a timer in
        // ZEQDeckEditingFlow::deckSaved.
        saved->setUserInteractionEnabled(false);
        if (auto middle = saved->middleButton())
            middle->titleLabel().setFont(middle->titleLabel().font().withSize(17));
    }
    configureCaptureBars();
}

void ZEQDeckBarStack::configureCaptureBars()
{
    // Takes the bar member by reference and fills it before barAction reads it. The last-photo
    // icon given here is also what push looks for to refresh the thumbnail.
    auto captureBar = [this](std::shared_ptr<ZEQThreeButtons>& bar, const std::function<void()>& close,
                             const std::function<void()>& capture, const std::string& title, const std::function<void()>& picker) {
        bar = makeBar();
        bar->configureThreeButtonsWithTarget(this, ZEQThreeButtonsColorSchemeGreen, barAction(bar, close), barAction(bar, capture), title,
                                             barAction(bar, picker), ZEQThreeButtonsRightButtonIconLastPhoto);
        bar->setupMiddleButtonToCameraIcon();
    };
    const std::string captureTitle = ZEQLocalizedString("DeckViewMittleButtonTitleCapture", "Capture");
    captureBar(m_captureNewCardButtonsView, m_actions.closeCardCapturing, m_actions.captureNewCardButton, captureTitle,
               m_actions.showImagePickerForCard);
    captureBar(m_captureCardButtonsView, m_actions.closeCardCapturing, m_actions.captureCardButton, "", m_actions.showImagePickerForCard);
    captureBar(m_captureCoverButtonsView, m_actions.closeCoverCapturing, m_actions.captureCoverButton, captureTitle,
               m_actions.showImagePickerForCover);
}

void ZEQDeckBarStack::installFirstButtonForObtainableDeck(const std::shared_ptr<ZEQDeck>& deck)
{
    m_stack.clear();
    // A custom deck counts as downloadable even without a contents URL; a null deck gets the
    // learn-more bar.
    const bool downloadable = deck && (deck->downloadContentsURL() || deck->isCustomDeck());
    auto bar = downloadable ? m_downloadButtonsView : m_learnMoreButtonsView;
    // A download that failed while the screen showed its progress gives the button back.
    if (downloadable && !deck->isUpdating())
        m_downloadButtonsView->setEnabledForMiddleButton(true);
    // Adding the view before push makes exchangeWith find this bar already on top and return, so
    // the first bar appears without a slide.
    m_buttonsView->addSubview(bar);
    push(bar);
}

void ZEQDeckBarStack::installPlayBar()
{
    m_buttonsView->addSubview(m_playButtonsView);
    push(m_playButtonsView);
}

void ZEQDeckBarStack::updatePlayButton(const ZEQDeck& deck, bool afterRound)
{
    auto& bar = *m_playButtonsView;
    // Undoes the small font of the scavenger-hunt case, which would otherwise stay once the deck
    // has become playable.
    bar.setMiddleButtonTextFont(ZEQThreeButtonsMiddleTitleFont());
    // Photos make a custom or scavenger-hunt deck playable. An installed deck of the other kinds
    // always has cards (installation refuses one without), so its state alone decides.
    const bool photoDeck = deck.deckType() == ZEQDeckTypeCustom || deck.deckType() == ZEQDeckTypeScavengerHunt;
    // For example, a custom deck in the playable state but without a photo gives true && (false ||
    // false), so it is not playable and gets the camera button.
    const bool playable = deck.deckState() == ZEQDeckStatePlayable && (!photoDeck || deck.hasAnyImage());
    const std::string playTitle = afterRound ? playAgainTitle() : ZEQLocalizedString("DeckViewMittleButtonTitlePlay", "Play!");
    auto play = barAction(m_playButtonsView, m_actions.play);
    switch (deck.deckType()) {
    case ZEQDeckTypeCustom:
        if (!playable) {
            // The middle button now takes the photo, which is what the right camera button does,
            // so the right one is hidden.
            bar.setupMiddleButtonToCameraIcon();
            bar.hideRightButton();
            bar.configureMiddleButtonTarget(this, barAction(m_playButtonsView, m_actions.captureNewCard), "");
        } else {
            // Reverses what the unplayable case set up, as the same bar is reused when the first
            // photo arrives.
            bar.removeMiddleButtonIcon();
            // After a round with results the camera button stays away.
            if (!afterRound)
                bar.showRightButton();
            bar.configureMiddleButtonTarget(this, play, playTitle);
        }
        break;
    case ZEQDeckTypeScavengerHunt:
        if (!playable) {
            char title[256];
            // The buffer leaves 248 bytes for the translated text after seven spaces and the
            // terminator; a longer one is cut.
            std::snprintf(title, sizeof title, "       %s",
                          ZEQLocalizedString("DeckViewMittleButtonTitleAddCardsToPlay", "Add Cards to Play").c_str());
            bar.configureMiddleButtonTarget(this, barAction(m_playButtonsView, m_actions.switchToCardCollection), title);
            bar.setMiddleButtonTextFont(ZEQThreeButtonsMiddleTitleSmallFont());
        } else {
            bar.configureMiddleButtonTarget(this, play, playTitle);
        }
        break;
    default:
        // These decks keep the title and action from configureBars; the button is only switched on
        // or off.
        bar.setEnabledForMiddleButton(playable);
        if (playable && isFront(m_downloadButtonsView)) {
            // Swaps the top entry by hand: pop() refuses a stack of one bar, and push() would
            // leave the download bar underneath. [download] becomes [play] with a single slide. If
            // another bar is in front, nothing is swapped.
            m_stack.pop_back();
            m_stack.push_back(m_playButtonsView);
            exchangeWith(m_playButtonsView);
        }
        break;
    }
}

std::string ZEQDeckBarStack::playAgainTitle()
{
    return ZEQLocalizedString("DeckViewMittleButtonTitlePlayAgain", "Play Again!");
}

void ZEQDeckBarStack::push(std::shared_ptr<ZEQThreeButtons> bar, BarCompletion completion)
{
    if (!bar)
        return;
    // The thumbnail is read again on each push, as photos may have been added since the bar was
    // last shown.
    if (bar->rightButtonIcon() == ZEQThreeButtonsRightButtonIconLastPhoto)
        bar->updateRightButtonWithLastPhotorollImage();
    m_stack.push_back(bar);
    exchangeWith(std::move(bar), std::move(completion));
}

void ZEQDeckBarStack::pop(BarCompletion completion)
{
    if (m_stack.size() < 2)
        return;
    m_stack.pop_back();
    // The bar uncovered slides in from above just like a new one. With [play, capture, share],
    // share is dropped and capture comes in.
    exchangeWith(m_stack.back(), std::move(completion));
}

// The new bar starts one strip height above and moves down while the old one leaves below: at
// height 60 the new one goes from -60 to 0 and the old one from 0 to 60. When it returns early for
// a null bar, no strip or a bar already on top, completion is not called.
void ZEQDeckBarStack::exchangeWith(std::shared_ptr<ZEQThreeButtons> bar, BarCompletion completion)
{
    if (!bar || !m_buttonsView)
        return;
    std::shared_ptr<ui::View> old = m_buttonsView->subviews().empty() ? nullptr : m_buttonsView->subviews().back();
    if (old == bar)
        return;
    const ui::Rect area = m_buttonsView->bounds();
    bar->setFrame({0, -area.height(), area.width(), area.height()});
    m_buttonsView->addSubview(bar);
    // A count and not a flag, because a second exchange may start before the first ends; taps stay
    // blocked until the last one is done.
    ++m_exchangingBars;
    std::weak_ptr<ZEQDeckBarStack> weak = weak_from_this();
    ui::View::animate(
        kBarExchangeSeconds, 0, ui::CurveEaseOut,
        [bar, old, area] {
            bar->setFrame(area);
            if (old)
                old->setFrame({0, area.height(), area.width(), area.height()});
        },
        [weak, bar, old, area, completion = std::move(completion)](bool finished) {
            if (auto self = weak.lock()) {
                // Counted down before completion runs, so a completion that starts another
                // exchange or tests isBarInFront sees this one as over.
                --self->m_exchangingBars;
                // A bar that came back to the front meanwhile stays.
                const auto& shown = self->m_buttonsView->subviews();
                if (old && (shown.empty() || shown.back() != old))
                    old->removeFromSuperview();
            }
            // Settles the bar in place even when the slide was cut short or the stack is gone;
            // completion runs in those cases too.
            bar->setFrame(area);
            if (completion)
                completion(finished);
        });
}
