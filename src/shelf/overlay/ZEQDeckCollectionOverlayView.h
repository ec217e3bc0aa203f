#pragma once

#include "UIButton.h"
#include "UIScrollView.h"
#include "UIView.h"

#include <memory>

class ZEQDeckCollectionOverlayView;

enum ZEQDeckCollectionOverlayState : int {
    ZEQDeckCollectionOverlayStateClosed = 1,
    ZEQDeckCollectionOverlayStateAnimating = 2,
    ZEQDeckCollectionOverlayStateOpen = 3,
};

// What the overlay asks of the shelf.
class ZEQDeckCollectionOverlayViewDelegate {
public:
    virtual ~ZEQDeckCollectionOverlayViewDelegate() = default;
    virtual void deckCollectionOverlayViewTappedIntroMoviewButton(ZEQDeckCollectionOverlayView& overlay, ui::Button& button) = 0;
    virtual void deckCollectionOverlayViewTappedFacebookButton(ZEQDeckCollectionOverlayView& overlay, ui::Button& button) = 0;
};

// The pull-down shortcut overlay of the shelf. It lies over the shelf's collection view as one of
// its subviews and reaches 180 points above the top of the content. Pulling the shelf down past
// its top dims the shelf behind a black layer and swings two shortcut cards into view; a pull
// deep enough holds the shelf open at 110 points until the next press outside the cards. The left
// card plays the intro movie; the right one is an empty card that only takes touches.
//
// The overlay drives the pull through the scroll view's top content inset and its bouncing; the
// shelf passes it every scroll and the end of every drag. Main thread only.
class ZEQDeckCollectionOverlayView : public ui::View {
    struct PrivateKey {};

public:
    // How far the shelf is held open, and the pull at which the overlay opens when released.
    static constexpr double kOpenPull = 110;

    ZEQDeckCollectionOverlayView(PrivateKey, const ui::Rect& frame);
    // Makes the overlay and sets it up (the cards in their closed pose).
    static std::shared_ptr<ZEQDeckCollectionOverlayView> make(const ui::Rect& frame);

    std::shared_ptr<ZEQDeckCollectionOverlayViewDelegate> delegate() const { return m_delegate.lock(); }
    // Held weakly.
    void setDelegate(std::weak_ptr<ZEQDeckCollectionOverlayViewDelegate> delegate) { m_delegate = std::move(delegate); }

    ZEQDeckCollectionOverlayState state() const { return m_state; }
    ui::Layer& backgroundLayer() const { return *m_backgroundLayer; }
    // The dimming of the shelf, always within 0...1.
    double backgroundOpacity() const { return m_backgroundLayer->opacity(); }
    const std::shared_ptr<ui::Button>& leftShortcutButton() const { return m_leftShortcutButton; }
    const std::shared_ptr<ui::Button>& rightShortcutButton() const { return m_rightShortcutButton; }
    ui::Point leftStartCenter() const { return m_leftStartCenter; }
    ui::Point rightStartCenter() const { return m_rightStartCenter; }
    bool shortcutPullThresholdReached() const { return m_shortcutPullThresholdReached; }

    // Called by the shelf for every scroll and at the end of every drag of its collection view.
    void containingScrollViewDidScroll(ui::ScrollView& scrollView);
    void containingScrollViewDidEndDragging(ui::ScrollView& scrollView);

    void updateOverlayOpacity();
    void updateButtonTransform();
    void setShortcutPullThresholdReached(bool reached, bool animated, bool force);
    void setShortcutPullThresholdReached(bool reached) { setShortcutPullThresholdReached(reached, true, false); }
    // Closes at once, without animation or sound; the shelf goes back to its top.
    void collapse();

    void showIntroMovieAction(ui::Button& button);
    void openFacebookAction(ui::Button& button);

    // The containing scroll view: the superview when it is one.
    ui::ScrollView* scrollView() const;
    double contentOffsetY() const;
    double contentInsetTop() const;

    // The overlay takes a point on either card, and every point while it is not closed; closed,
    // the points outside the cards reach the shelf. Asking changes nothing.
    bool pointInside(ui::Point point) const override;
    // A press outside the cards while the overlay is open closes it; the overlay keeps every touch
    // it takes for itself, so that a press that closes it never selects a deck below.
    void touchesBegan(const std::vector<ui::Touch>& touches) override;
    void touchesMoved(const std::vector<ui::Touch>& touches) override {}
    void touchesEnded(const std::vector<ui::Touch>& touches) override {}
    void touchesCancelled(const std::vector<ui::Touch>& touches) override {}
    void layoutSubviews() override;

private:
    void setUp();
    bool isOnCard(ui::Point point) const;
    void close();

    std::weak_ptr<ZEQDeckCollectionOverlayViewDelegate> m_delegate;
    ZEQDeckCollectionOverlayState m_state = ZEQDeckCollectionOverlayStateClosed;
    std::shared_ptr<ui::View> m_backgroundView;
    std::shared_ptr<ui::Layer> m_backgroundLayer;
    std::shared_ptr<ui::Button> m_leftShortcutButton;
    std::shared_ptr<ui::Button> m_rightShortcutButton;
    ui::Point m_leftStartCenter;
    ui::Point m_rightStartCenter;
    bool m_shortcutPullThresholdReached = false;
    double m_laidOutWidth = 0;
};
