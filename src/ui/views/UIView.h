#pragma once

#include "UIGeometry.h"
#include "UILayer.h"
#include "UIResponder.h"
#include "ZEQColor.h"
#include "ZEQImage.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class GestureRecognizer;
class GraphicsContext;
class MotionEffect;
class ViewController;
class Window;

namespace detail {
// The gesture recognizers of a view (UIGestureRecognizer.h); when the view goes, they forget it.
struct GestureRecognizerList {
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
    GestureRecognizerList() = default;
    GestureRecognizerList(const GestureRecognizerList&) = delete;
    GestureRecognizerList& operator=(const GestureRecognizerList&) = delete;
    ~GestureRecognizerList();
};
} // namespace detail

// How a view's subview follows a change of the view's size.
enum Autoresizing : unsigned {
    AutoresizingNone = 0,
    FlexibleLeftMargin = 1 << 0,
    FlexibleWidth = 1 << 1,
    FlexibleRightMargin = 1 << 2,
    FlexibleTopMargin = 1 << 3,
    FlexibleHeight = 1 << 4,
    FlexibleBottomMargin = 1 << 5,
};

enum class ContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Redraw,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight
};

// Options of the view animations.
enum AnimationOptions : unsigned {
    AnimationOptionsNone = 0,
    // The animated views take touches while they move (otherwise they take none until the end).
    AllowUserInteraction = 1 << 1,
    // A property that is already animating starts from where it is shown now (the in-flight
    // animation is taken over where it has got to, with or without this option).
    BeginFromCurrentState = 1 << 2,
    // Forever (unless a repeat count is set in the block), and there and back again each time.
    Repeat = 1 << 3,
    Autoreverse = 1 << 4,
    CurveEaseInOut = 0 << 16,
    CurveEaseIn = 1 << 16,
    CurveEaseOut = 2 << 16,
    CurveLinear = 3 << 16,
};
constexpr AnimationOptions operator|(AnimationOptions a, AnimationOptions b)
{
    return static_cast<AnimationOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

// A rectangle of the interface: it owns its subviews and its layer. A subview points back to its
// superview without owning it. Views are held by std::shared_ptr.
class View : public Responder, public std::enable_shared_from_this<View> {
public:
    explicit View(const Rect& frame = {});
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    static std::shared_ptr<View> make(const Rect& frame = {}) { return std::make_shared<View>(frame); }

    Layer& layer() const { return *m_layer; }
    const std::shared_ptr<Layer>& layerPointer() const { return m_layer; }

    // Geometry (model values; see `Layer::presentation` for what is on screen during animations).
    Rect frame() const { return m_layer->frame(); }
    virtual void setFrame(const Rect& frame);
    Rect bounds() const { return m_layer->bounds(); }
    void setBounds(const Rect& bounds) { m_layer->setBounds(bounds); }
    Point center() const { return m_layer->position(); }
    void setCenter(Point center) { m_layer->setPosition(center); }
    AffineTransform transform() const { return m_layer->affineTransform(); }
    virtual void setTransform(const AffineTransform& transform) { m_layer->setAffineTransform(transform); }

    double alpha() const { return m_layer->opacity(); }
    void setAlpha(double alpha) { m_layer->setOpacity(alpha); }
    bool isHidden() const { return m_layer->isHidden(); }
    virtual void setHidden(bool hidden) { m_layer->setHidden(hidden); }
    bool clipsToBounds() const { return m_layer->masksToBounds(); }
    void setClipsToBounds(bool clips) { m_layer->setMasksToBounds(clips); }
    std::optional<ZEQColor> backgroundColor() const { return m_layer->backgroundColor(); }
    void setBackgroundColor(std::optional<ZEQColor> color) { m_layer->setBackgroundColor(color); }
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
    ContentMode contentMode() const { return m_contentMode; }
    virtual void setContentMode(ContentMode mode) { m_contentMode = mode; }
    unsigned autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(unsigned mask) { m_autoresizingMask = mask; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool autoresizes) { m_autoresizesSubviews = autoresizes; }

    // The tree.
    View* superview() const { return m_superview; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    void addSubview(std::shared_ptr<View> view);
    void insertSubview(std::shared_ptr<View> view, std::size_t index);
    void insertSubviewBelow(std::shared_ptr<View> view, const View* sibling);
    void insertSubviewAbove(std::shared_ptr<View> view, const View* sibling);
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void removeFromSuperview();
    bool isDescendantOfView(const View* view) const;
    View* viewWithTag(int tag);
    // The window the view is in, if any.
    Window* window() const;

    // Tree changes, as the platform reports them.
    virtual void willMoveToSuperview(View* newSuperview) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window* newWindow) {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View* subview) {}
    virtual void willRemoveSubview(View* subview) {}

    // Layout: `setNeedsLayout` asks for `layoutSubviews` on a later turn of the main queue (or at
    // once with `layoutIfNeeded`, and always before the view is drawn).
    void setNeedsLayout();
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    virtual Size sizeThatFits(Size size) const { return bounds().size; }
    void sizeToFit();

    // Drawn contents: a view that draws itself calls `setNeedsDisplay` whenever what it draws
    // changes, and `draw` is called before the view is shown next.
    void setNeedsDisplay() { m_layer->setNeedsDisplay(); }
    virtual void draw(GraphicsContext& context, const Rect& rect) {}

    // Gesture recognizers (UIGestureRecognizer.h): the view owns them, and they see the touches
    // that begin in the view or in any of its descendants.
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return m_gestureRecognizers.recognizers; }

    // Motion effects (UIMotionEffect.h): kept, and without a tilt to follow, never applied.
    void addMotionEffect(std::shared_ptr<MotionEffect> effect);
    void removeMotionEffect(const MotionEffect* effect);
    const std::vector<std::shared_ptr<MotionEffect>>& motionEffects() const { return m_motionEffects; }

    // Hit-testing: the deepest visible, interactive view under the point (in the receiver's
    // coordinates), later subviews first.
    virtual View* hitTest(Point point);
    virtual bool pointInside(Point point) const;

    Point convertPoint(Point point, const View* toView) const;
    Point convertPointFrom(Point point, const View* fromView) const;
    Rect convertRect(const Rect& rect, const View* toView) const;
    Rect convertRectFrom(const Rect& rect, const View* fromView) const;

    // The screen whose root view this is, if any.
    ViewController* viewController() const { return m_viewController; }
    Responder* nextResponder() const override;

    // Animations of view properties: the changes made inside `animations` to frame, bounds,
    // centre, transform, alpha and background colour (and the animatable layer properties of
    // these views) move from what is on screen now to their new values. `completion` runs once,
    // with finished = false when one of the animations was interrupted. With neither a duration
    // nor a delay the changes happen at once and the completion runs on the next turn of the main
    // queue.
    static void animate(double duration, const std::function<void()>& animations, std::function<void(bool finished)> completion = {});
    static void animate(double duration, double delay, AnimationOptions options, const std::function<void()>& animations,
                        std::function<void(bool finished)> completion = {});
    // The same with a spring (damping ratio, initial velocity in distances per second).
    static void animateWithSpring(double duration, double delay, double dampingRatio, double initialVelocity, AnimationOptions options,
                                  const std::function<void()>& animations, std::function<void(bool finished)> completion = {});
    static void performWithoutAnimation(const std::function<void()>& changes);
    // Inside an animation block: how often its animations run (0: once, or forever with the
    // Repeat option; fractions end part-way), and whether each run goes back again.
    static void setAnimationRepeatCount(double count);
    static void setAnimationRepeatAutoreverses(bool autoreverses);

    // The view's hierarchy drawn into an image of its bounds' size (as shown now, animations
    // included). Scale 0 is the screen's scale. With `afterScreenUpdates`, pending layout runs
    // first.
    ZEQImage renderImage(bool opaque, double scale, bool afterScreenUpdates = false);
    // A new view showing that image, sized like the receiver.
    std::shared_ptr<View> snapshotView(bool afterScreenUpdates);
    // Readies the hierarchy to be drawn turned in perspective soon (a flip about to begin): the
    // memory its picture takes at its size now is made on a background queue, so that the first
    // turned frame does not wait for fresh memory.
    void prepareToDrawTurned();

protected:
    View(const Rect& frame, std::shared_ptr<Layer> layer);
    // Called by the layer when the bounds changed: resizes the subviews and asks for layout.
    virtual void boundsDidChange(const Rect& oldBounds);

private:
    friend class Layer;
    friend class ViewController;
    void boundsDidChange();
    void moveToWindow(Window* oldWindow, Window* newWindow);
    void resizeSubview(View& subview, Size oldSize, Size newSize);
    void layoutTree();

    std::shared_ptr<Layer> m_layer;
    Rect m_lastBounds;
    View* m_superview = nullptr;
    std::vector<std::shared_ptr<View>> m_subviews;
    ViewController* m_viewController = nullptr;
    bool m_opaque = false;
    bool m_userInteractionEnabled = true;
    bool m_autoresizesSubviews = true;
    bool m_needsLayout = true;
    int m_tag = 0;
    unsigned m_autoresizingMask = AutoresizingNone;
    ContentMode m_contentMode = ContentMode::ScaleToFill;
    detail::GestureRecognizerList m_gestureRecognizers;
    std::vector<std::shared_ptr<MotionEffect>> m_motionEffects;
};

} // namespace ui
