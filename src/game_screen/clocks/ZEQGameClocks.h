#pragma once

// The clocks of the game screen: the start pictures that take turns while the round waits for the
// forehead, the 3-2-1 countdown and the round's minute with its ring and its last ten seconds.
// One repeating timer runs at a time. Main thread only.

#include "ZEQGameScreenViews.h"
#include "ZEQQueue.h"

#include <functional>
#include <memory>

class ZEQTimer;

class ZEQGameClocks : public std::enable_shared_from_this<ZEQGameClocks> {
public:
    static constexpr double kStartImageSwapSeconds = 2.0;
    static constexpr double kCountDownDelaySeconds = 0.4;
    static constexpr double kCountDownSeconds = 3.99;
    static constexpr double kRoundSeconds = 60.0;

    struct Events {
        // Whether the countdown may still start once its short delay has passed.
        std::function<bool()> countDownMayStart;
        // A number of the countdown is shown (3, 2, 1).
        std::function<void(unsigned long number)> countDownNumberShown;
        std::function<void()> countDownFinished;
        std::function<void()> roundTimeUp;
    };

    static std::shared_ptr<ZEQGameClocks> make(const ZEQGameScreenViews& views, Events events);

    // The ring's look before the round: hidden, half transparent.
    void prepareRoundClock();
    void startSwappingStartImages();
    // The forehead start: the swap ends, and a moment later the countdown runs.
    void startCountDown();
    void startRoundClock();
    // Every timer of the round ends.
    void stop();
    void showTimeUp();

    void swapStartImagesTimerFired();
    void gameStartCountDownTimerFired();
    void gameTimeCountDownTimerFired();
    void setGameClockTransparency(double alpha);
    // The seconds from now until the running countdown or clock runs out.
    double secondsUntilCountDownDate() const;
    bool hasGameTimer() const { return m_gameTimer != nullptr; }

private:
    struct Key {};

public:
    ZEQGameClocks(Key, const ZEQGameScreenViews& views, Events events);
    ~ZEQGameClocks();

private:
    void scheduledGameTimerWithTimeInterval(double intervalSeconds, void (ZEQGameClocks::*selector)());
    void stopGameTimer();
    void countDownDelayPassed();

    std::shared_ptr<ui::View> m_gameStartView;
    std::shared_ptr<ui::ImageView> m_gameStartImageViews[3];
    std::shared_ptr<ui::Label> m_countDownLabel;
    std::shared_ptr<ui::CircularProgressView> m_circularProgressView;
    std::shared_ptr<ui::Label> m_gameTimeLabel;
    Events m_events;
    std::shared_ptr<ZEQTimer> m_gameTimer;
    double m_countDownDate = 0; // on the monotonic clock
    ZEQCancelToken m_countDownStart;
    ZEQCancelToken m_clockFlashReset;
};
