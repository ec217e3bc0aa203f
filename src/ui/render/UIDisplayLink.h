#pragma once

#include <functional>
#include <memory>

namespace ui {

// A timer that calls back once per screen frame, on the main queue, in step with the animations.
// A started link keeps itself alive until it is invalidated.
class DisplayLink : public std::enable_shared_from_this<DisplayLink> {
public:
    using Callback = std::function<void(DisplayLink&)>;
    static std::shared_ptr<DisplayLink> make(Callback callback);
    explicit DisplayLink(Callback callback);

    // Starts the calls (the platform's adding to the main run loop).
    void start();
    void invalidate();
    bool isValid() const { return m_valid; }
    bool isPaused() const { return m_paused; }
    void setPaused(bool paused) { m_paused = paused; }
    // The media time of the frame being handled, and the time between frames.
    double timestamp() const { return m_timestamp; }
    double duration() const;

    // Called by the animation driver.
    void fire(double now);

private:
    Callback m_callback;
    double m_timestamp = 0;
    bool m_valid = true;
    bool m_paused = false;
    bool m_started = false;
};

// The one tick that moves every animation and display link. On screen it runs from a timer at
// the frame rate while anything moves; tests run it themselves (see UITesting.h).
class AnimationDriver {
public:
    static AnimationDriver& shared();
    static constexpr double kFrameSeconds = 1.0 / 60.0;

    // Advances every animation to the current media time, reports the ones that started and
    // ended (in the order of their end times), then calls the display links.
    void tick();
    bool isIdle() const;
    // Whether a timer drives the ticks (on by default; tests that step time may turn it off).
    void setTimerEnabled(bool enabled);

    void addLayer(const std::shared_ptr<class Layer>& layer);
    void addDisplayLink(const std::shared_ptr<DisplayLink>& link);
    void removeDisplayLink(const DisplayLink* link);

private:
    AnimationDriver();
    void ensureTimer();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace ui
