/*
 * Moves layer animations and per-frame callbacks from one shared tick. Layers and started links
 * register with the driver, which starts its timer when something is added and stops it after a
 * tick that leaves nothing to move. A tick reads the time once, advances the layers, reports
 * starts and then stops, and fires the links last, so a link's callback runs after the animations
 * have reached its frame.
 */
#include "UIDisplayLink.h"

#include "UILayer.h"
#include "ZEQQueue.h"
#include "private/UIInternal.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace ui {

std::shared_ptr<DisplayLink> DisplayLink::make(Callback callback)
{
    return std::make_shared<DisplayLink>(std::move(callback));
}

DisplayLink::DisplayLink(Callback callback)
    : m_callback(std::move(callback))
{
}

void DisplayLink::start()
{
    // A second start would list the link twice, and an invalidated link cannot be revived.
    if (!m_valid || m_started)
        return;
    m_started = true;
    // A link started from a tick's own callbacks is listed before that tick fires its links. With
    // the start time recorded here, fire() turns down a frame time that is not later, so the first
    // call waits for a later frame.
    m_timestamp = mediaTime();
    AnimationDriver::shared().addDisplayLink(shared_from_this());
}

void DisplayLink::invalidate()
{
    if (!m_valid)
        return;
    m_valid = false;
    m_callback = nullptr;
    AnimationDriver::shared().removeDisplayLink(this);
}

double DisplayLink::duration() const
{
    return AnimationDriver::kFrameSeconds;
}

void DisplayLink::fire(double now)
{
    if (!m_valid || now <= m_timestamp)
        return;
    // A paused link lets its frames pass: once it runs again, it waits for the next one.
    m_timestamp = now;
    if (m_paused)
        return;
    // The callback may drop the other references to this link; this one holds the object until the
    // call returns.
    auto keep = shared_from_this();
    if (m_callback)
        m_callback(*this);
}

struct AnimationDriver::Impl {
    // Weak, so being listed does not keep a layer alive; dead and finished layers are dropped at
    // the next tick.
    std::vector<std::weak_ptr<Layer>> layers;
    // Strong, which is what keeps a started link alive. Removed entries stay as null until a tick
    // erases them.
    std::vector<std::shared_ptr<DisplayLink>> links;
    QTimer* timer = nullptr;
    bool timerEnabled = true;
    bool ticking = false;
};

AnimationDriver::AnimationDriver()
    : m_impl(std::make_unique<Impl>())
{
}

AnimationDriver& AnimationDriver::shared()
{
    // Never deleted, so the driver stays usable while other static objects are destroyed at exit.
    static AnimationDriver* driver = new AnimationDriver();
    return *driver;
}

void AnimationDriver::addLayer(const std::shared_ptr<Layer>& layer)
{
    // A layer whose last animation ended may still be listed while the timer is already stopped:
    // its new animation must start the timer all the same.
    if (std::none_of(m_impl->layers.begin(), m_impl->layers.end(), [&](const auto& weak) { return weak.lock() == layer; }))
        m_impl->layers.push_back(layer);
    ensureTimer();
}

void AnimationDriver::addDisplayLink(const std::shared_ptr<DisplayLink>& link)
{
    m_impl->links.push_back(link);
    ensureTimer();
}

void AnimationDriver::removeDisplayLink(const DisplayLink* link)
{
    // Removed lazily: the list may be walked by a tick right now.
    for (auto& l : m_impl->links)
        if (l.get() == link)
            l = nullptr;
}

// A paused link still counts as work, so the timer keeps running and the link can resume without
// being added again.
bool AnimationDriver::isIdle() const
{
    bool layers = std::any_of(m_impl->layers.begin(), m_impl->layers.end(), [](const auto& weak) {
        auto layer = weak.lock();
        return layer && layer->hasAnimations();
    });
    bool links = std::any_of(m_impl->links.begin(), m_impl->links.end(), [](const auto& l) { return l && l->isValid(); });
    return !layers && !links;
}

void AnimationDriver::setTimerEnabled(bool enabled)
{
    m_impl->timerEnabled = enabled;
    if (!enabled && m_impl->timer)
        m_impl->timer->stop();
    if (enabled)
        ensureTimer();
}

void AnimationDriver::ensureTimer()
{
    // When a condition fails, the layer or link stays listed but no timer starts; tick() can still
    // be called by hand.
    if (!m_impl->timerEnabled || !QCoreApplication::instance() || !ZEQQueue::isMainThread())
        return;
    if (!m_impl->timer) {
        m_impl->timer = new QTimer(QCoreApplication::instance());
        m_impl->timer->setTimerType(Qt::PreciseTimer);
        // The cast cuts 16.67 down to 16 whole milliseconds.
        m_impl->timer->setInterval(static_cast<int>(kFrameSeconds * 1000));
        QObject::connect(m_impl->timer, &QTimer::timeout, [this] { tick(); });
    }
    if (!m_impl->timer->isActive())
        m_impl->timer->start();
}

void AnimationDriver::tick()
{
    if (m_impl->ticking)
        return;
    m_impl->ticking = true;
    double now = mediaTime();

    std::vector<Layer::Stop> stopped;
    std::vector<std::function<void()>> started;
    std::vector<std::shared_ptr<Layer>> live;
    for (const auto& weak : m_impl->layers)
        if (auto layer = weak.lock(); layer && layer->hasAnimations())
            live.push_back(layer);
    // The list is rewritten before anything advances, and the loop below walks the strong copies,
    // so layers added meanwhile do not disturb it.
    m_impl->layers.assign(live.begin(), live.end());
    for (const auto& layer : live)
        layer->advanceAnimations(now, stopped, started);
    live.clear();

    // Stops ending at 1.0 s and 1.2 s are reported in that order even if their layers were
    // advanced the other way round; equal times fall back to `order`.
    std::stable_sort(stopped.begin(), stopped.end(), [](const Layer::Stop& a, const Layer::Stop& b) {
        return a.endTime != b.endTime ? a.endTime < b.endTime : a.order < b.order;
    });
    // Cleared before the callbacks, so the guard covers only the advancing of layers and a
    // callback may itself run a tick.
    m_impl->ticking = false;
    for (auto& start : started)
        start();
    for (auto& stop : stopped)
        stop.didStop(stop.finished);

    // A callback may start another link, which would reallocate the list being walked; the copy
    // also keeps the links alive meanwhile.
    auto links = m_impl->links;
    for (const auto& link : links)
        if (link)
            link->fire(now);
    m_impl->links.erase(std::remove_if(m_impl->links.begin(), m_impl->links.end(), [](const auto& l) { return !l || !l->isValid(); }),
                        m_impl->links.end());

    // Checked last, so animations and links added by the callbacks above keep the timer running.
    if (isIdle() && m_impl->timer)
        m_impl->timer->stop();
}

namespace detail {

void layerGotAnimation(Layer& layer)
{
    if (auto strong = layer.weak_from_this().lock())
        AnimationDriver::shared().addLayer(strong);
}

} // namespace detail

} // namespace ui
