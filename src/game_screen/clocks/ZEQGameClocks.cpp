/*
 * Runs the timed phases of a round through one timer slot and one deadline. The start pictures
 * swap until startCountDown() ends that, waits a moment and asks countDownMayStart; the countdown
 * then ticks to countDownFinished, and startRoundClock() has to be called for the minute that ends
 * in roundTimeUp. Each tick reads the time left from the monotonic clock instead of counting
 * ticks, so a late tick does not lengthen the phase.
 */
#include "ZEQGameClocks.h"

#include "UIAnimation.h"
#include "UICircularProgressView.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UIWeakCall.h"
#include "ZEQClock.h"
#include "ZEQInterfaceSounds.h"
#include "ZEQTimer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const ZEQColor kStartForeheadColor{31.0 / 256, 194.0 / 256, 33.0 / 256, 1};

} // namespace

std::shared_ptr<ZEQGameClocks> ZEQGameClocks::make(const ZEQGameScreenViews& views, Events events)
{
    return std::make_shared<ZEQGameClocks>(Key{}, views, std::move(events));
}

ZEQGameClocks::ZEQGameClocks(Key, const ZEQGameScreenViews& views, Events events)
    : m_gameStartView(views.gameStartView)
    , m_gameStartImageViews{views.gameStartImageViews[0], views.gameStartImageViews[1], views.gameStartImageViews[2]}
    , m_countDownLabel(views.countDownLabel)
    , m_circularProgressView(views.circularProgressView)
    , m_gameTimeLabel(views.gameTimeLabel)
    , m_events(std::move(events))
{
}

ZEQGameClocks::~ZEQGameClocks()
{
    stop();
    // stop() leaves this reset pending, so a ring flashed on the last ticks still fades back after
    // the round; only destruction cancels it.
    if (m_clockFlashReset)
        m_clockFlashReset->cancel();
}

void ZEQGameClocks::scheduledGameTimerWithTimeInterval(double intervalSeconds, void (ZEQGameClocks::*selector)())
{
    // The slot is emptied before it is filled again, so starting one phase ends the ticks of the
    // previous one.
    stopGameTimer();
    m_gameTimer = ZEQTimer::scheduled(intervalSeconds, true, ZEQQueue::main(), ui::weakCall(weak_from_this(), selector));
}

void ZEQGameClocks::stopGameTimer()
{
    if (m_gameTimer)
        m_gameTimer->invalidate();
    m_gameTimer = nullptr;
}

void ZEQGameClocks::stop()
{
    stopGameTimer();
    // Without this, a countdown still in its short delay could start after the stop.
    if (m_countDownStart)
        m_countDownStart->cancel();
}

double ZEQGameClocks::secondsUntilCountDownDate() const
{
    // Whole milliseconds: a tick that fires on its second must not read a hair of time left.
    double x = m_countDownDate - ZEQClock::shared().monotonicSeconds();
    // For example, 0.0003 s left becomes 0 and ends the phase, where the raw value would cost one
    // more tick.
    return std::round(x * 1000) / 1000;
}

void ZEQGameClocks::setGameClockTransparency(double alpha)
{
    m_circularProgressView->setTrackTintColor(ZEQColor{0, 0, 0, alpha});
    m_circularProgressView->setProgressTintColor(ZEQColor{1, 1, 1, alpha});
}

void ZEQGameClocks::prepareRoundClock()
{
    m_circularProgressView->setClockwise(true);
    m_circularProgressView->setThicknessRatio(1.0);
    m_circularProgressView->setHidden(true);
    setGameClockTransparency(0.5);
}

void ZEQGameClocks::startSwappingStartImages()
{
    scheduledGameTimerWithTimeInterval(kStartImageSwapSeconds, &ZEQGameClocks::swapStartImagesTimerFired);
}

void ZEQGameClocks::swapStartImagesTimerFired()
{
    ui::ImageView* second = m_gameStartImageViews[1].get();
    ui::View::animate(0.3, 0, ui::CurveEaseIn, [second] { second->setAlpha(second->alpha() == 0 ? 1 : 0); });
}

void ZEQGameClocks::startCountDown()
{
    // A further swap tick would fade the second picture in again over the get-ready picture.
    stopGameTimer();
    ZEQInterfaceSounds::playSoundForKey("GetReady");
    m_gameStartView->setBackgroundColor(kStartForeheadColor);
    m_gameStartImageViews[0]->setAlpha(0);
    m_gameStartImageViews[1]->setAlpha(0);
    m_gameStartImageViews[2]->setAlpha(1);
    m_countDownStart = ZEQQueue::main().after(kCountDownDelaySeconds, ui::weakCall(weak_from_this(), &ZEQGameClocks::countDownDelayPassed));
}

void ZEQGameClocks::countDownDelayPassed()
{
    // Only a round still counting down goes on.
    if (m_events.countDownMayStart && !m_events.countDownMayStart())
        return;
    // The deadline is set after the delay, so the delay takes nothing from the countdown.
    m_countDownDate = ZEQClock::shared().monotonicSeconds() + kCountDownSeconds;
    scheduledGameTimerWithTimeInterval(1.0, &ZEQGameClocks::gameStartCountDownTimerFired);
}

void ZEQGameClocks::gameStartCountDownTimerFired()
{
    double x = secondsUntilCountDownDate();
    if (x > 0) {
        // Ticks a second apart read about 2.99, 1.99 and 0.99, which truncate to 2, 1 and 0 and
        // show 3, 2 and 1; the next reads -0.01 and finishes. The cap keeps the number at 3 or
        // below.
        auto number = static_cast<unsigned long>(std::min(x, 2.0)) + 1;
        char text[24];
        std::snprintf(text, sizeof text, "%lu", number);
        m_countDownLabel->setText(text);
        m_countDownLabel->setHidden(false);
        m_gameStartImageViews[2]->setAlpha(0);
        ZEQInterfaceSounds::playSoundForKey("SoundCountdown");
        if (m_events.countDownNumberShown)
            m_events.countDownNumberShown(number);
        return;
    }
    // The timer stops before countDownFinished runs: a handler that calls startRoundClock() puts a
    // new timer in the same slot, and stopping afterwards would end it.
    stopGameTimer();
    m_gameTimeLabel->setText("01:00");
    m_gameTimeLabel->setTextColor(ZEQColor::white());
    m_gameTimeLabel->setHidden(true);
    m_countDownLabel->setHidden(true);
    m_gameStartView->setHidden(true);
    if (m_events.countDownFinished)
        m_events.countDownFinished();
}

void ZEQGameClocks::startRoundClock()
{
    m_countDownDate = ZEQClock::shared().monotonicSeconds() + kRoundSeconds;
    scheduledGameTimerWithTimeInterval(1.0, &ZEQGameClocks::gameTimeCountDownTimerFired);
}

void ZEQGameClocks::gameTimeCountDownTimerFired()
{
    double x = secondsUntilCountDownDate();
    if (x <= 0) {
        stopGameTimer();
        m_circularProgressView->setProgress(0);
        m_circularProgressView->setHidden(true);
        if (m_events.roundTimeUp)
            m_events.roundTimeUp();
        return;
    }
    // Rounds to the nearest second, so a tick slightly late with 58.7 s left still shows 00:59.
    int remaining = static_cast<int>(x + 0.5);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", remaining / 60, remaining % 60);
    m_gameTimeLabel->setText(text);
    // In the last ten seconds each tick plays the sound and makes the ring opaque; the reset half
    // a second later falls before the next tick, so the ring blinks once a second.
    if (x <= 10) {
        ZEQInterfaceSounds::playSoundForKey("TimeLowLoop");
        setGameClockTransparency(1.0);
        m_clockFlashReset = ZEQQueue::main().after(
            0.5, ui::weakCall(weak_from_this(), [](ZEQGameClocks& self) { self.setGameClockTransparency(0.5); }));
    }
    m_circularProgressView->setHidden(false);
    // The share of the minute left: 45 s gives 0.75.
    m_circularProgressView->setProgress(x / kRoundSeconds);
}

void ZEQGameClocks::showTimeUp()
{
    m_gameTimeLabel->setText("0:00");
}
