#include "ZEQCardDealer.h"

#include "UIAnimation.h"
#include "UIImage+ZEQAdditions.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UIScreen.h"
#include "UIWeakCall.h"
#include "ZEQCard.h"
#include "ZEQDeck.h"
#include "ZEQInterfaceSounds.h"
#include "ZEQLog.h"
#include "ZEQTimer.h"

#include <algorithm>

std::shared_ptr<ZEQCardDealer> ZEQCardDealer::make(std::shared_ptr<ZEQDeck> deck, const ZEQGameScreenViews& views, TermOptions terms,
                                                   Events events)
{
    return std::make_shared<ZEQCardDealer>(Key{}, std::move(deck), views, terms, std::move(events));
}

ZEQCardDealer::ZEQCardDealer(Key, std::shared_ptr<ZEQDeck> deck, const ZEQGameScreenViews& views, TermOptions terms, Events events)
    : m_deck(std::move(deck))
    , m_currentCardViews(views.currentCard)
    , m_nextCardViews(views.nextCard)
    , m_terms(terms)
    , m_events(std::move(events))
{
}

ZEQCardDealer::~ZEQCardDealer()
{
    stopRevealTermTimer();
    if (m_pictureRetry)
        m_pictureRetry->cancel();
}

bool ZEQCardDealer::isPreloadingImage() const
{
    return m_state == State::Loading || (m_state == State::WaitingForPicture && !m_nextFace);
}

bool ZEQCardDealer::isDrawingCard() const
{
    return m_state == State::WaitingForPicture || m_state == State::Dropping || m_state == State::DroppingThenDrawAgain;
}

void ZEQCardDealer::preloadNextCard()
{
    // One card is held ahead at most: a second preload would skip the card already held.
    if (m_state != State::Empty || !m_deck)
        return;
    ZEQCardSet stack = m_deck->cardsShuffled().value_or(ZEQCardSet{});
    std::uint64_t index = m_deck->cardLastIndex();
    if (index >= stack.size()) {
        stack = m_deck->shuffleCards();
        m_deck->setCardLastIndex(0);
        index = 0;
    }
    // No cards at all (their loading failed): the round runs on the clock alone.
    if (stack.empty())
        return;
    auto card = stack[index];
    m_state = State::Loading;
    m_nextCard = card;
    m_nextFace.reset();
    m_nextCardTerm = card->localizedTerm();
    card->loadImageWithCompletionHandler(ui::weakCall(
        weak_from_this(), [card](ZEQCardDealer& self, ZEQImage picture, std::optional<ZEQError>) { self.pictureLoaded(card, picture); }));
    m_deck->setCardLastIndex(index + 1);
}

void ZEQCardDealer::pictureLoaded(const std::shared_ptr<ZEQCard>& card, const ZEQImage& picture)
{
    if (m_state == State::Stopped)
        return;
    m_deck->loadBackgroundImageForCard(
        card, ui::weakCall(weak_from_this(), [card, picture](ZEQCardDealer& self, ZEQImage background, ZEQEdgeInsets insets) {
            self.backgroundLoaded(card, picture, background, insets);
        }));
}

void ZEQCardDealer::backgroundLoaded(const std::shared_ptr<ZEQCard>& card, const ZEQImage& picture, const ZEQImage& background,
                                     ZEQEdgeInsets insets)
{
    if (m_state == State::Stopped || m_nextCard != card)
        return;
    ZEQImage face = picture;
    if (!background.isNull()) {
        std::optional<ZEQAttributedText> term;
        if (m_terms.bakedIntoImage) {
            ZEQAttributedText text;
            text.text = card->localizedTerm();
            if (auto font = m_deck->cardCopyFont())
                text.font = *font;
            text.alignment = ZEQTextAlignment::Center;
            term = text;
        }
        ui::Size screen = ui::Screen::main().bounds().size;
        ZEQSize size{std::max(screen.width, screen.height), std::min(screen.width, screen.height)};
        face = UIImage::resizeImageToSize(background, size, insets, picture, term);
    }
    auto mode = insets == ZEQEdgeInsets{} ? ui::ContentMode::ScaleAspectFill : ui::ContentMode::ScaleToFill;
    m_currentCardViews.imageView->setContentMode(mode);
    m_nextCardViews.imageView->setContentMode(mode);
    m_nextFace = Face{face, picture};
    // A draw waiting for the picture finds it when it looks again.
    if (m_state == State::Loading)
        m_state = State::Ready;
}

void ZEQCardDealer::prepareNextCard()
{
    switch (m_state) {
    case State::Stopped:
    case State::Empty:
        return;
    // One draw waits at a time. Only the first card's draw can be waiting when another is asked
    // for (the countdown's end draws it at once, and the round answers tilts meanwhile): the card
    // asked for is the one waited for, so the waiting draw shows it and this one is dropped.
    case State::WaitingForPicture:
        return;
    // A draw asked for while a card drops would show a blank card: it follows once that card is in
    // place, and only once.
    case State::Dropping:
        m_state = State::DroppingThenDrawAgain;
        return;
    case State::DroppingThenDrawAgain:
        return;
    case State::Loading:
        waitForPicture();
        return;
    case State::Ready:
        dropNextCard();
        return;
    }
}

void ZEQCardDealer::waitForPicture()
{
    ZEQLog("Waiting for image to be loaded.");
    // The card on the screen stays the current one until the card waited for starts to drop in.
    m_state = State::WaitingForPicture;
    m_pictureRetry = ZEQQueue::main().after(kImageRetrySeconds, ui::weakCall(weak_from_this(), &ZEQCardDealer::pictureRetryFired));
}

void ZEQCardDealer::pictureRetryFired()
{
    if (m_state != State::WaitingForPicture)
        return;
    if (m_nextFace)
        dropNextCard();
    else
        waitForPicture();
}

void ZEQCardDealer::dropNextCard()
{
    m_state = State::Dropping;
    m_currentCard = m_nextCard;
    const Face face = m_nextFace.value_or(Face{});

    ui::Rect place = m_currentCardViews.view->frame();
    m_nextCardViews.view->setFrame({place.minX(), -place.height(), place.width(), place.height()});
    m_nextCardViews.view->setHidden(false);
    m_nextCardViews.imageView->setImage(face.shown);
    m_nextCardViews.termLabel->setText(m_nextCardTerm);
    const bool banner = m_terms.onWhiteBanner;
    if (banner)
        m_nextCardViews.termBorderView->setTransform(ui::AffineTransform::identity());
    m_nextCardViews.termBorderView->setHidden(!banner);
    m_currentCardViews.termBorderView->setHidden(!banner);
    m_currentCardViews.termBubbleView->setHidden(!banner);
    stopRevealTermTimer();
    if (m_events.cardDrawn)
        m_events.cardDrawn(m_nextCardTerm, face.picture);
    ZEQInterfaceSounds::playSoundForKey("DrawNewCard");

    auto nextView = m_nextCardViews.view;
    ui::View::animate(
        kCardDropSeconds, 0, ui::CurveEaseOut, [nextView, place] { nextView->setFrame(place); },
        ui::weakCall(weak_from_this(), [](ZEQCardDealer& self, bool) { self.nextCardDropped(); }));
}

void ZEQCardDealer::nextCardDropped()
{
    if (m_state == State::Stopped)
        return;
    m_currentCardViews.imageView->setImage(m_nextFace ? m_nextFace->shown : ZEQImage());
    m_currentCardViews.view->setHidden(false);
    m_nextCardViews.view->setHidden(true);
    m_currentCardViews.termLabel->setAlpha(1);
    m_currentCardViews.termLabel->setText(m_nextCardTerm);
    // The first card can be decided while it drops in (the countdown's end shows it at once). When
    // the device came back to the forehead too, the card it asked for follows now.
    const bool drawAgain = m_state == State::DroppingThenDrawAgain;
    if (m_events.cardInPlace)
        m_events.cardInPlace(drawAgain);
    if (m_state == State::Stopped)
        return;
    m_nextCardTerm.clear();
    m_nextFace.reset();
    m_nextCard = nullptr;
    m_state = State::Empty;
    ZEQQueue::main().async(ui::weakCall(weak_from_this(), [drawAgain](ZEQCardDealer& self) {
        self.preloadNextCard();
        if (drawAgain)
            self.prepareNextCard();
    }));
}

void ZEQCardDealer::stop()
{
    m_state = State::Stopped;
    stopRevealTermTimer();
    if (m_pictureRetry)
        m_pictureRetry->cancel();
}

void ZEQCardDealer::startRevealTermTimer()
{
    stopRevealTermTimer();
    m_revealTermTimer = ZEQTimer::scheduled(2.0, false, ZEQQueue::main(),
                                            ui::weakCall(weak_from_this(), &ZEQCardDealer::relvealTermTimerFired));
}

void ZEQCardDealer::relvealTermTimerFired()
{
    auto card = m_currentCardViews;
    ui::View::animate(0.3, [card] {
        card.borderView->setTransform(ui::AffineTransform::identity());
        card.termBorderView->setTransform(ui::AffineTransform::makeTranslation(0, 44));
        card.termLabel->setAlpha(1);
    });
}

void ZEQCardDealer::stopRevealTermTimer()
{
    if (m_revealTermTimer)
        m_revealTermTimer->invalidate();
}
