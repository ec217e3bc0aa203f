#pragma once

// The card overlay of the recorded movie, drawn on the main thread and handed to the record chain.

#include "UIViewController.h"
#include "ZEQCardResult.h"
#include "ZEQGameStateHandler.h"
#include "ZEQVideoFrame.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ui {
class ImageView;
class Label;
}

// What the recorded movie shows of the round: the countdown numbers, the card's own image and the
// tint and icon of its outcome. The view lives in the key window beyond the visible area; after
// every change it draws itself into a picture (at one pixel per point) and hands the picture to
// its picture handler, which the game screen's recording passes on to the record chain; the
// chain draws it into the corner of each frame. Main thread only.
class ZEQVideoOverlayViewController : public ui::ViewController, public ZEQGameStateHandler {
public:
    static constexpr const char* kStoryboardName = "ZEQVideoOverlay";
    static constexpr const char* kStoryboardIdentifier = "ZEQVideoOverlayViewController";

    // Registers the overlay as the initial screen of the storyboard "ZEQVideoOverlay".
    static void registerScreens();

    struct Geometry {
        double width = 0;
        double height = 0;
    };
    // The overlay's size in points (= pixels of the snapshot) for a video `videoHeight` pixels
    // high: a share of the video's height (0.4 on a phone, 0.3 on a tablet; widescreen 0.5 and
    // 0.4, its height divided by the screen's long-to-short ratio), rounded to whole pixels so that
    // the snapshot's size is exact.
    static Geometry geometryForVideoHeight(int videoHeight, bool widescreen, ui::Size screenSize, bool tablet);
    // "GameCountDownVideo", then "Wide" in widescreen, then the number's decimal digits.
    static std::string countDownImageName(unsigned long number, bool widescreen);

    void loadView() override;
    void viewDidLoad() override;

    // Stores the flag, sizes the view and places it at x = twice the screen's width, then puts it
    // into the key window as its bottom-most subview.
    void adjustToVideoSize(ZEQPixelSize videoSize, bool widescreen);
    void gameStartCountDownTimerFired(unsigned long number);
    void updateCardTerm(const std::string& term, const ZEQImage& image);
    // The tint and icon of a card's outcome (or of the time up).
    void showGuessedState(ZEQGuessedState state);
    // Takes the view out of the window.
    void cleanUp();
    // Hears the overlay's picture, drawn after every change of what it shows.
    using PictureHandler = std::function<void(const ZEQImage& picture)>;
    void setPictureHandler(PictureHandler handler) { m_pictureHandler = std::move(handler); }
    // The overlay as the record chain draws it: not opaque, one pixel per point.
    ZEQImage snapshotImage();

    void startCountDownForGameState(const std::shared_ptr<const ZEQGameState>&) override {}
    void countDownFinishedForGameState(const std::shared_ptr<const ZEQGameState>&) override {}
    void finishGameForGameState(const std::shared_ptr<const ZEQGameState>& state) override;
    void endGameEarlyForGameState(const std::shared_ptr<const ZEQGameState>&) override {}
    void nextWordForGameState(const std::shared_ptr<const ZEQGameState>&) override {}
    void correctWordForGameState(const std::shared_ptr<const ZEQGameState>& state) override;
    void passWordForGameState(const std::shared_ptr<const ZEQGameState>& state) override;

    bool isWidescreen() const { return m_isWidescreen; }
    ui::View& cardOverlayView() { return *m_cardOverlayView; }
    ui::ImageView& cardView() { return *m_cardView; }
    ui::View& cardGameStateColorView() { return *m_cardGameStateColorView; }
    ui::ImageView& cardGameStateIconView() { return *m_cardGameStateIconView; }
    ui::Label& termView() { return *m_termView; }

private:
    void layoutCardArea();
    void handOverPicture();

    bool m_isWidescreen = false;
    PictureHandler m_pictureHandler;
    std::shared_ptr<ui::View> m_cardOverlayView;
    std::shared_ptr<ui::ImageView> m_cardView;
    std::shared_ptr<ui::View> m_cardGameStateColorView;
    std::shared_ptr<ui::ImageView> m_cardGameStateIconView;
    std::shared_ptr<ui::Label> m_termView;
};
