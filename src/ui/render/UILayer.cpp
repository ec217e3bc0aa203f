/*
 * Keeps a tree of layers, each with model values and a list of running animations, and works out
 * from both what shows at the current media time. Many setters announce a key path through
 * willChange before they write the model, then end in moved or changed, which raise a version
 * counter and ask for a redraw. Animations leave the model alone: presentation() lays them over a
 * copy, and advanceAnimations starts, ends and drops them as time passes. A layer shares ownership
 * of its sublayers, while the way back up is a plain pointer that must be cleared when the link
 * ends. Point conversion reads the model, so running animations do not shift it.
 */
#include "UILayer.h"

#include "UIView.h"
#include "ZEQQueue.h"
#include "private/UIInternal.h"
#include "private/UILayerKeyPaths.h"
#include "private/UIRenderPreparation.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace ui {

namespace {

// Shared by all layers, so the numbers follow the order in which animations were added anywhere.
// Each stop carries its number, which tells apart animations of different layers that end at the
// same time.
std::atomic<std::uint64_t> g_animationOrder{0};

// The bounding box of the four mapped corners. All four are needed, since a rotation or
// perspective can push any of them outermost: a 2 x 1 rectangle turned by a quarter comes back as
// 1 x 2.
template <typename Map>
Rect mapRect(const Rect& r, Map map)
{
    Point corners[4] = {{r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.minX(), r.maxY()}, {r.maxX(), r.maxY()}};
    Point first = map(corners[0]);
    // Seeded from the first corner rather than from zero, or the box would always reach to the
    // origin.
    double x0 = first.x, x1 = first.x, y0 = first.y, y1 = first.y;
    for (int i = 1; i < 4; ++i) {
        Point p = map(corners[i]);
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Whether the key path names where and how a layer is placed in its superlayer (not what it draws).
bool isPlacementKeyPath(const std::string& keyPath)
{
    // Matches at the start of the path only, so "transform" also covers longer paths beginning
    // with it, while "shadowOpacity" is not taken for "opacity".
    for (const char* key : {"position", "anchorPoint", "zPosition", "opacity", "transform"})
        if (keyPath.rfind(key, 0) == 0)
            return true;
    return false;
}

} // namespace

// The bounding box in the superlayer's coordinates. The origin of the bounds is left out, because
// it shifts the contents and not the layer. Size 100 x 50, anchor (0.5, 0.5), position (200, 100)
// and no transform: the corners lie 50 and 25 around the position, which gives (150, 75, 100, 50).
Rect LayerState::frame() const
{
    return mapRect(Rect{0, 0, bounds.size.width, bounds.size.height}, [this](Point corner) {
        Point local{corner.x - anchorPoint.x * bounds.size.width, corner.y - anchorPoint.y * bounds.size.height};
        Point p;
        // A corner behind the viewer has no projection; it keeps its untransformed place.
        if (!transform.projectPoint(local, &p))
            p = local;
        return Point{p.x + position.x, p.y + position.y};
    });
}

std::optional<AnimatableValue> LayerState::valueForKeyPath(const std::string& keyPath) const
{
    const detail::KeyPathAccess* access = detail::keyPathAccess(keyPath);
    if (!access)
        return std::nullopt;
    return access->get(*this);
}

bool LayerState::setValueForKeyPath(const std::string& keyPath, const AnimatableValue& value)
{
    // False for an unknown path as well as for a value the accessor refuses.
    const detail::KeyPathAccess* access = detail::keyPathAccess(keyPath);
    return access && access->set(*this, value);
}

Layer::Layer() = default;

Layer::~Layer()
{
    // Completions still get their call, with false, on a later turn of the main queue.
    for (auto& record : m_animations)
        stopRecord(record, false);
    // Sublayers that someone else still holds outlive this layer and must not keep a pointer to
    // it.
    for (auto& sublayer : m_sublayers)
        sublayer->m_superlayer = nullptr;
    // A screen that goes at the end of an animation lets go of all its images in that frame.
    detail::releaseContents(std::move(m_model.contents));
}

LayerState Layer::presentation() const
{
    if (m_animations.empty())
        return m_model;
    // Records are applied in the order they were added, so of two plain animations on one key path
    // the later one wins.
    LayerState state = m_model;
    double now = mediaTime();
    for (const auto& record : m_animations) {
        const Animation& animation = *record.animation;
        double elapsed = now - animation.beginTime;
        double active = animation.activeDuration();
        double fraction;
        // Not begun yet: the model value shows during the delay unless the fill mode reaches
        // backwards.
        if (elapsed < 0) {
            if (animation.fillMode != FillMode::Backwards && animation.fillMode != FillMode::Both)
                continue;
            fraction = animation.timingFunction.evaluate(0);
        } else if (elapsed >= active) {
            // Past its end, yet still listed, either because it is kept on completion or because
            // advanceAnimations has not run since.
            if (animation.fillMode != FillMode::Forwards && animation.fillMode != FillMode::Both)
                continue;
            double repeats = animation.repeatCount > 0 ? animation.repeatCount : 1;
            // The point where the last cycle stops. A count of 2.5 without reversing leaves 0.5,
            // halfway through; a whole count leaves 0, which means the end of the cycle, or its
            // start when the animation reverses.
            double partial = repeats - std::floor(repeats);
            double end = partial > 0 ? partial : (animation.autoreverses ? 0 : 1);
            fraction = animation.timingFunction.evaluate(end);
        } else {
            double duration = animation.duration;
            // With a duration of 0.5, 0.6 elapsed makes 1.2 cycles: index 1, local 0.2. When
            // reversing, odd cycles run backwards, so local becomes 0.8. Mirroring before the
            // timing function makes the way back retrace the same curve.
            double cycles = elapsed / duration;
            long index = static_cast<long>(std::floor(cycles));
            double local = cycles - index;
            if (animation.autoreverses && index % 2 == 1)
                local = 1 - local;
            fraction = animation.timingFunction.evaluate(local);
        }
        // Read from the model and not from the state, so what earlier records did does not leak
        // into this animation's own value.
        auto modelValue = m_model.valueForKeyPath(animation.keyPath);
        if (!modelValue)
            continue;
        auto value = animation.valueAtFraction(fraction, *modelValue);
        if (!value)
            continue;
        // Adds to what earlier records left in the state: two additive shifts of 10 on a model
        // value of 100 show 120.
        if (animation.additive)
            value = addValues(*state.valueForKeyPath(animation.keyPath), *value);
        state.setValueForKeyPath(animation.keyPath, *value);
    }
    return state;
}

// Must run before the model is written, while the old value can still be read. Layers without a
// view skip the hook.
void Layer::willChange(const char* keyPath)
{
    ZEQ_UI_ASSERT_MAIN_THREAD();
    if (m_view)
        detail::layerWillChange(*this, keyPath);
}

// For changes to what the layer draws or holds; moved() is the counterpart for where and how it is
// placed.
void Layer::changed()
{
    ZEQ_UI_ASSERT_MAIN_THREAD();
    ++m_contentVersion;
    detail::layerNeedsRedraw(*this);
}

// Also true when there are no animations at all.
bool Layer::animatesOnlyPlacement() const
{
    return std::all_of(m_animations.begin(), m_animations.end(), [](const Record& r) { return isPlacementKeyPath(r.animation->keyPath); });
}

// Counted apart from the content version, so that moving or fading a layer does not pass for new
// content.
void Layer::moved()
{
    ZEQ_UI_ASSERT_MAIN_THREAD();
    ++m_placementVersion;
    detail::layerNeedsRedraw(*this);
}

// The order matters: announce, write, then notify. There is no test for an equal value, so setting
// the same one again still raises the version and asks for a redraw.
#define ZEQ_LAYER_SETTER(name, member, key, type, notify) \
    void Layer::name(type value)                          \
    {                                                     \
        willChange(key);                                  \
        m_model.member = value;                           \
        notify();                                         \
    }

// The notify argument has to agree with isPlacementKeyPath, which makes the same choice for values
// set by key path.
ZEQ_LAYER_SETTER(setPosition, position, "position", Point, moved)
ZEQ_LAYER_SETTER(setAnchorPoint, anchorPoint, "anchorPoint", Point, moved)
ZEQ_LAYER_SETTER(setZPosition, zPosition, "zPosition", double, moved)
ZEQ_LAYER_SETTER(setOpacity, opacity, "opacity", double, moved)
ZEQ_LAYER_SETTER(setCornerRadius, cornerRadius, "cornerRadius", double, changed)
ZEQ_LAYER_SETTER(setBorderWidth, borderWidth, "borderWidth", double, changed)
ZEQ_LAYER_SETTER(setBorderColor, borderColor, "borderColor", ZEQColor, changed)
ZEQ_LAYER_SETTER(setShadowColor, shadowColor, "shadowColor", ZEQColor, changed)
ZEQ_LAYER_SETTER(setShadowOpacity, shadowOpacity, "shadowOpacity", double, changed)
ZEQ_LAYER_SETTER(setShadowOffset, shadowOffset, "shadowOffset", Size, changed)
ZEQ_LAYER_SETTER(setShadowRadius, shadowRadius, "shadowRadius", double, changed)
#undef ZEQ_LAYER_SETTER

void Layer::setBounds(const Rect& bounds)
{
    // Equal bounds stop here, so a view is not told of a change that did not happen.
    if (bounds == m_model.bounds)
        return;
    willChange("bounds");
    m_model.bounds = bounds;
    changed();
    // Comes after the write, so the view finds the new bounds in place.
    if (m_view)
        m_view->boundsDidChange();
}

void Layer::setTransform(const Transform3D& transform)
{
    willChange("transform");
    m_model.transform = transform;
    moved();
}

// Turns the frame into a position and a bounds size, keeping the bounds origin. Frame (10, 20,
// 100, 50) with anchor (0.5, 0.5) gives position (60, 45); without a transform, frame() then
// returns the same rectangle.
void Layer::setFrame(const Rect& frame)
{
    Rect f = frame.standardized();
    setPosition({f.origin.x + m_model.anchorPoint.x * f.size.width, f.origin.y + m_model.anchorPoint.y * f.size.height});
    setBounds({m_model.bounds.origin, f.size});
}

// Counts as placement: the content version stays as it is.
void Layer::setHidden(bool hidden)
{
    m_model.hidden = hidden;
    moved();
}

void Layer::setMasksToBounds(bool masks)
{
    m_model.masksToBounds = masks;
    changed();
}

void Layer::setBackgroundColor(std::optional<ZEQColor> color)
{
    willChange("backgroundColor");
    m_model.backgroundColor = color;
    changed();
}

void Layer::setShadowPath(std::optional<BezierPath> path)
{
    m_model.shadowPath = std::move(path);
    changed();
}

void Layer::setContents(ZEQImage image)
{
    m_model.contents = std::move(image);
    changed();
}

void Layer::setContentsGravity(ContentsGravity gravity)
{
    m_model.contentsGravity = gravity;
    changed();
}

bool Layer::setValueForKeyPath(const std::string& keyPath, const AnimatableValue& value)
{
    // An unknown path leaves before anything is announced or counted.
    if (!m_model.valueForKeyPath(keyPath))
        return false;
    willChange(keyPath.c_str());
    // Kept for comparison, since a key path may change the bounds without going through setBounds,
    // and the view has to hear of it either way.
    Rect before = m_model.bounds;
    bool done = m_model.setValueForKeyPath(keyPath, value);
    if (isPlacementKeyPath(keyPath))
        moved();
    else
        changed();
    if (m_view && before != m_model.bounds)
        m_view->boundsDidChange();
    return done;
}

void Layer::addSublayer(std::shared_ptr<Layer> layer)
{
    // Any index past the end will do, as insertSublayer clamps it.
    insertSublayer(std::move(layer), m_sublayers.size() + (1 << 30));
}

void Layer::insertSublayer(std::shared_ptr<Layer> layer, std::size_t index)
{
    ZEQ_UI_ASSERT_MAIN_THREAD();
    if (!layer || layer.get() == this)
        return;
    // Leaving the old superlayer first keeps a layer in one list at a time.
    if (layer->m_superlayer)
        layer->m_superlayer->removeSublayer(layer.get());
    // Clamped only now, because the removal may have shortened this very list. The index counts
    // without the layer itself: moving A to 2 in [A, B, C] gives [B, C, A].
    index = std::min(index, m_sublayers.size());
    layer->m_superlayer = this;
    m_sublayers.insert(m_sublayers.begin() + static_cast<long>(index), std::move(layer));
    changed();
}

void Layer::insertSublayerNextTo(std::shared_ptr<Layer> layer, const Layer* sibling, bool above)
{
    // A layer cannot be its own neighbour; going on would remove the sibling before looking for
    // it.
    if (!layer || layer.get() == sibling)
        return;
    // Taken out before the search, or the sibling's index would be one too high. Placing A above B
    // in [A, B, C]: the list becomes [B, C], B is at 0, and A goes in at 1, giving [B, A, C].
    if (layer->m_superlayer == this)
        removeSublayer(layer.get());
    auto it = std::find_if(m_sublayers.begin(), m_sublayers.end(), [&](const auto& l) { return l.get() == sibling; });
    // A sibling that is not a sublayer puts the layer at the bottom (below) or the top (above).
    std::size_t index = it == m_sublayers.end() ? (above ? m_sublayers.size() : 0)
                                                : static_cast<std::size_t>(it - m_sublayers.begin()) + (above ? 1 : 0);
    insertSublayer(std::move(layer), index);
}

void Layer::insertSublayerBelow(std::shared_ptr<Layer> layer, const Layer* sibling)
{
    insertSublayerNextTo(std::move(layer), sibling, false);
}

void Layer::insertSublayerAbove(std::shared_ptr<Layer> layer, const Layer* sibling)
{
    insertSublayerNextTo(std::move(layer), sibling, true);
}

void Layer::removeSublayer(const Layer* layer)
{
    // The back pointer is cleared before the erase, which may destroy the layer if the list was
    // its last owner.
    auto it = std::find_if(m_sublayers.begin(), m_sublayers.end(), [&](const auto& l) { return l.get() == layer; });
    if (it == m_sublayers.end())
        return;
    (*it)->m_superlayer = nullptr;
    m_sublayers.erase(it);
    changed();
}

void Layer::removeFromSuperlayer()
{
    if (m_superlayer) {
        // The superlayer may hold the last reference; without this one the layer could be
        // destroyed while its own method is still running. It requires the layer to be owned by a
        // shared pointer.
        auto keep = shared_from_this();
        m_superlayer->removeSublayer(this);
    }
}

bool Layer::isDescendantOf(const Layer* ancestor) const
{
    // Starts at the layer itself, which therefore counts as its own descendant. A null ancestor
    // gives false.
    for (const Layer* l = this; l; l = l->m_superlayer)
        if (l == ancestor)
            return true;
    return false;
}

Layer* Layer::rootLayer()
{
    Layer* l = this;
    while (l->m_superlayer)
        l = l->m_superlayer;
    return l;
}

void Layer::setNeedsDisplay()
{
    // Stays set from here on; the display version marks each request, on top of the content
    // version raised by changed().
    m_drawsContent = true;
    ++m_displayVersion;
    changed();
}

void Layer::drawInContext(GraphicsContext& context)
{
    if (m_view)
        m_view->draw(context, m_model.bounds);
}

void Layer::addAnimation(const Animation& animation, const std::string& key)
{
    ZEQ_UI_ASSERT_MAIN_THREAD();
    Record record;
    record.key = key;
    // A copy, so the layer can fill in the begin time and take the callbacks without touching the
    // caller's animation.
    record.animation = animation.clone();
    record.order = ++g_animationOrder;
    // Zero stands for "now" and has to be resolved here, since elapsed time is measured from this
    // value.
    if (record.animation->beginTime == 0)
        record.animation->beginTime = mediaTime();
    detail::trackAnimationInTransaction(*record.animation);
    // A new animation replaces the one under the same key, whose completion gets false. Animations
    // without a key never replace each other. The new record goes to the end of the list and so is
    // applied last.
    if (!key.empty()) {
        auto it = std::find_if(m_animations.begin(), m_animations.end(), [&](const Record& r) { return r.key == key; });
        if (it != m_animations.end()) {
            stopRecord(*it, false);
            m_animations.erase(it);
        }
    }
    m_animations.push_back(std::move(record));
    detail::layerNeedsRedraw(*this);
    detail::layerGotAnimation(*this);
}

// An animation still waiting for its begin time blocks too; one kept after its end no longer does.
bool Layer::blocksUserInteraction(double now) const
{
    return std::any_of(m_animations.begin(), m_animations.end(), [now](const Record& record) {
        const Animation& animation = *record.animation;
        return animation.blocksUserInteraction && now < animation.beginTime + animation.activeDuration();
    });
}

void Layer::stopRecord(Record& record, bool finished)
{
    auto didStop = std::move(record.animation->didStop);
    // Emptied explicitly, since a moved-from function has no specified state; this way a record
    // reports its stop once at most.
    record.animation->didStop = nullptr;
    if (!didStop)
        return;
    if (finished) {
        didStop(true);
        return;
    }
    // An interrupted animation reports on the next turn of the main queue, so that its completion
    // never runs inside the code that interrupted it.
    ZEQQueue::main().async([didStop = std::move(didStop)] { didStop(false); });
}

void Layer::removeAnimationForKey(const std::string& key)
{
    auto it = std::find_if(m_animations.begin(), m_animations.end(), [&](const Record& r) { return r.key == key; });
    if (it == m_animations.end())
        return;
    stopRecord(*it, false);
    m_animations.erase(it);
    detail::layerNeedsRedraw(*this);
}

void Layer::removeAllAnimations()
{
    if (m_animations.empty())
        return;
    // The list is detached first, so the layer already has no animations while the records are
    // being stopped.
    auto records = std::move(m_animations);
    m_animations.clear();
    for (auto& record : records)
        stopRecord(record, false);
    detail::layerNeedsRedraw(*this);
}

// An empty key finds nothing. The pointer belongs to the record and lasts only until that
// animation is removed or replaced.
const Animation* Layer::animationForKey(const std::string& key) const
{
    for (const auto& record : m_animations)
        if (!key.empty() && record.key == key)
            return record.animation.get();
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const
{
    std::vector<std::string> keys;
    for (const auto& record : m_animations)
        if (!record.key.empty())
            keys.push_back(record.key);
    return keys;
}

// Collects callbacks for the caller instead of running them, because one that added or removed
// animations here would upset the iteration.
void Layer::advanceAnimations(double now, std::vector<Stop>& stopped, std::vector<std::function<void()>>& started)
{
    bool any = false;
    for (auto it = m_animations.begin(); it != m_animations.end();) {
        Animation& animation = *it->animation;
        any = true;
        // Reported once per record. If a late frame passes both begin and end, the start and the
        // stop come out of the same call.
        if (!it->started && now >= animation.beginTime) {
            it->started = true;
            if (animation.didStart)
                started.push_back(animation.didStart);
        }
        double end = animation.beginTime + animation.activeDuration();
        if (now >= end) {
            if (animation.didStop) {
                // Carries the scheduled end rather than the current time, so stops gathered in one
                // frame still show which was due first.
                stopped.push_back({end, it->order, std::move(animation.didStop), true});
                animation.didStop = nullptr;
            }
            // A kept animation stays listed with its callback emptied, so later frames do not
            // report it again.
            if (animation.removedOnCompletion) {
                it = m_animations.erase(it);
                continue;
            }
        }
        ++it;
    }
    // Also true when the last record was just erased: one more redraw is needed to show the model
    // value.
    if (any)
        detail::layerNeedsRedraw(*this);
}

namespace {

// The chain of layers from the root down to `layer`.
std::vector<const Layer*> ancestry(const Layer* layer)
{
    std::vector<const Layer*> chain;
    for (const Layer* l = layer; l; l = l->superlayer())
        chain.push_back(l);
    // Collected upwards, but conversion downwards has to begin at the root.
    std::reverse(chain.begin(), chain.end());
    return chain;
}

// From the layer's own coordinates to its superlayer's. Unlike frame(), it takes off the bounds
// origin: with bounds (0, 100, 200, 200), a centred anchor and position (100, 100), the point (10,
// 110) becomes (-90, -90) around the anchor and (10, 10) outside.
Point toSuper(const LayerState& s, Point p)
{
    Point local{p.x - s.bounds.origin.x - s.anchorPoint.x * s.bounds.size.width,
                p.y - s.bounds.origin.y - s.anchorPoint.y * s.bounds.size.height};
    Point out = local;
    if (!s.transform.isIdentity() && !s.transform.projectPoint(local, &out))
        out = local;
    return {out.x + s.position.x, out.y + s.position.y};
}

// The inverse of toSuper: its steps undone in reverse order.
Point fromSuper(const LayerState& s, Point p)
{
    Point local{p.x - s.position.x, p.y - s.position.y};
    if (!s.transform.isIdentity()) {
        // Invert the plane's projective map.
        auto m = s.transform.projective2D();
        double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
        double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
        // A transform that flattens the plane, such as a scale of 0, has no inverse; the point
        // then passes as if there were no transform.
        if (std::abs(det) > 1e-12) {
            double ia = (e * i - f * h) / det, ib = (c * h - b * i) / det, ic = (b * f - c * e) / det;
            double id = (f * g - d * i) / det, ie = (a * i - c * g) / det, iff = (c * d - a * f) / det;
            double ig = (d * h - e * g) / det, ih = (b * g - a * h) / det, ii = (a * e - b * d) / det;
            // The inverse is applied to the row vector (x, y, 1), and dividing by w undoes
            // perspective. For a plain scale by 2, det is 4, ia is 2 / 4 = 0.5 and w is 1, so x is
            // halved.
            double w = local.x * ic + local.y * iff + ii;
            if (std::abs(w) > 1e-12)
                local = {(local.x * ia + local.y * id + ig) / w, (local.x * ib + local.y * ie + ih) / w};
        }
    }
    return {local.x + s.bounds.origin.x + s.anchorPoint.x * s.bounds.size.width,
            local.y + s.bounds.origin.y + s.anchorPoint.y * s.bounds.size.height};
}

} // namespace

Point Layer::convertPoint(Point p, const Layer* toLayer) const
{
    // Up to the space the root is placed in, then down to the target.
    for (const Layer* l = this; l; l = l->superlayer()) {
        // A target among the ancestors, or the layer itself, is reached on the way up and needs no
        // way down.
        if (l == toLayer)
            return p;
        p = toSuper(l->m_model, p);
    }
    // A null target means the space the root is placed in. Layers of separate trees also meet
    // there, their roots treated as sharing one space.
    if (!toLayer)
        return p;
    for (const Layer* l : ancestry(toLayer))
        p = fromSuper(l->m_model, p);
    return p;
}

Point Layer::convertPointFrom(Point p, const Layer* fromLayer) const
{
    // Mirrors convertPoint: a null source means the point is given in the space around the root.
    if (fromLayer)
        return fromLayer->convertPoint(p, this);
    for (const Layer* l : ancestry(this))
        p = fromSuper(l->m_model, p);
    return p;
}

// The bounding box of the converted corners, so it can be larger than the source when a layer on
// the way is rotated.
Rect Layer::convertRect(const Rect& r, const Layer* toLayer) const
{
    return mapRect(r, [&](Point p) { return convertPoint(p, toLayer); });
}

Rect Layer::convertRectFrom(const Rect& r, const Layer* fromLayer) const
{
    return mapRect(r, [&](Point p) { return convertPointFrom(p, fromLayer); });
}

} // namespace ui
