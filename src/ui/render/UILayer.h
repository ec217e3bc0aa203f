#pragma once

#include "UIAnimation.h"
#include "UIBezierPath.h"
#include "UIGeometry.h"
#include "ZEQColor.h"
#include "ZEQImage.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class GraphicsContext;
class View;
namespace detail {
struct RenderAccess;
}

// How a layer's contents image fills its bounds.
enum class ContentsGravity {
    Resize,
    ResizeAspect,
    ResizeAspectFill,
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

// Everything a layer draws with. The model state is what code sets and reads; the presentation
// state is the model with the running animations applied, and is what is drawn.
struct LayerState {
    Rect bounds;
    Point position;
    Point anchorPoint{0.5, 0.5};
    double zPosition = 0;
    Transform3D transform;
    double opacity = 1;
    bool hidden = false;
    bool masksToBounds = false;
    std::optional<ZEQColor> backgroundColor;
    double cornerRadius = 0;
    double borderWidth = 0;
    ZEQColor borderColor = ZEQColor::black();
    ZEQColor shadowColor = ZEQColor::black();
    double shadowOpacity = 0;
    Size shadowOffset{0, -3};
    double shadowRadius = 3;
    std::optional<BezierPath> shadowPath;
    ZEQImage contents;
    ContentsGravity contentsGravity = ContentsGravity::Resize;

    // The rectangle that the bounds cover in the superlayer (the bounding box when transformed).
    Rect frame() const;
    // The value of an animatable key path ("position", "bounds.size.width", "transform.rotation.z",
    // "opacity", ...); none for an unknown key path.
    std::optional<AnimatableValue> valueForKeyPath(const std::string& keyPath) const;
    // Sets an animatable key path; false for an unknown key path or a value of the wrong kind.
    bool setValueForKeyPath(const std::string& keyPath, const AnimatableValue& value);
};

// A node of the drawing tree: geometry, appearance, sublayers and animations. Every view has one;
// layers can also be used alone. Layers never animate implicitly: only added animations (and the
// view animations, which add them) move them.
class Layer : public std::enable_shared_from_this<Layer> {
public:
    Layer();
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;
    static std::shared_ptr<Layer> make() { return std::make_shared<Layer>(); }

    const LayerState& model() const { return m_model; }
    LayerState presentation() const;

    Rect bounds() const { return m_model.bounds; }
    void setBounds(const Rect& bounds);
    Point position() const { return m_model.position; }
    void setPosition(Point position);
    Point anchorPoint() const { return m_model.anchorPoint; }
    void setAnchorPoint(Point anchorPoint);
    double zPosition() const { return m_model.zPosition; }
    void setZPosition(double z);
    const Transform3D& transform() const { return m_model.transform; }
    void setTransform(const Transform3D& transform);
    AffineTransform affineTransform() const { return m_model.transform.affine(); }
    void setAffineTransform(const AffineTransform& transform) { setTransform(Transform3D::makeAffine(transform)); }
    Rect frame() const { return m_model.frame(); }
    // Moves and sizes the layer so that its (untransformed) bounds cover the rectangle.
    void setFrame(const Rect& frame);

    double opacity() const { return m_model.opacity; }
    void setOpacity(double opacity);
    bool isHidden() const { return m_model.hidden; }
    void setHidden(bool hidden);
    bool masksToBounds() const { return m_model.masksToBounds; }
    void setMasksToBounds(bool masks);
    std::optional<ZEQColor> backgroundColor() const { return m_model.backgroundColor; }
    void setBackgroundColor(std::optional<ZEQColor> color);
    double cornerRadius() const { return m_model.cornerRadius; }
    void setCornerRadius(double radius);
    double borderWidth() const { return m_model.borderWidth; }
    void setBorderWidth(double width);
    ZEQColor borderColor() const { return m_model.borderColor; }
    void setBorderColor(ZEQColor color);
    ZEQColor shadowColor() const { return m_model.shadowColor; }
    void setShadowColor(ZEQColor color);
    double shadowOpacity() const { return m_model.shadowOpacity; }
    void setShadowOpacity(double opacity);
    Size shadowOffset() const { return m_model.shadowOffset; }
    void setShadowOffset(Size offset);
    double shadowRadius() const { return m_model.shadowRadius; }
    void setShadowRadius(double radius);
    const std::optional<BezierPath>& shadowPath() const { return m_model.shadowPath; }
    void setShadowPath(std::optional<BezierPath> path);
    const ZEQImage& contents() const { return m_model.contents; }
    void setContents(ZEQImage image);
    ContentsGravity contentsGravity() const { return m_model.contentsGravity; }
    void setContentsGravity(ContentsGravity gravity);
    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }

    // Key-path access for the animatable properties (see LayerState).
    std::optional<AnimatableValue> valueForKeyPath(const std::string& keyPath) const { return m_model.valueForKeyPath(keyPath); }
    bool setValueForKeyPath(const std::string& keyPath, const AnimatableValue& value);

    // The tree. A layer has at most one superlayer; adding it elsewhere moves it.
    Layer* superlayer() const { return m_superlayer; }
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return m_sublayers; }
    void addSublayer(std::shared_ptr<Layer> layer);
    void insertSublayer(std::shared_ptr<Layer> layer, std::size_t index);
    void insertSublayerBelow(std::shared_ptr<Layer> layer, const Layer* sibling);
    void insertSublayerAbove(std::shared_ptr<Layer> layer, const Layer* sibling);
    void removeFromSuperlayer();
    bool isDescendantOf(const Layer* ancestor) const;
    Layer* rootLayer();

    // Drawn contents: a layer whose contents are drawn by code (its view's `draw`, or an override
    // of `drawInContext`) keeps them in a bitmap at the scale it is shown at, and redraws it after
    // `setNeedsDisplay`.
    void setNeedsDisplay();
    bool drawsContent() const { return m_drawsContent; }
    std::uint64_t displayVersion() const { return m_displayVersion; }
    virtual void drawInContext(GraphicsContext& context);

    // Pictures that change every frame (video) are drawn by their layer itself, in place of
    // `contents` and at the size they are shown at; the renderer keeps nothing of them between
    // frames. `state` is what is drawn now (the presentation state).
    virtual bool hasLiveContents() const { return false; }
    virtual void drawLiveContents(GraphicsContext& context, const LayerState& state) {}

    // Animations, applied in the order they were added, later ones over earlier ones. Adding under
    // a key that is in use replaces that animation, which stops with finished = false.
    void addAnimation(const Animation& animation, const std::string& key = {});
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    const Animation* animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    bool hasAnimations() const { return !m_animations.empty(); }
    // Whether an animation that blocks user interaction is running (or waiting for its delay) at
    // media time `now`.
    bool blocksUserInteraction(double now) const;

    // Conversion between the coordinate spaces of two layers of one tree (model values). A null
    // layer stands for the space that the root layer is placed in (the screen for a window).
    Point convertPoint(Point p, const Layer* toLayer) const;
    Point convertPointFrom(Point p, const Layer* fromLayer) const;
    Rect convertRect(const Rect& r, const Layer* toLayer) const;
    Rect convertRectFrom(const Rect& r, const Layer* fromLayer) const;

    // The view that owns this layer, if any.
    View* view() const { return m_view; }

    // Used by the animation driver: advances the animations to `now`, drops the finished ones and
    // reports each stop (end time, order of adding, callback) to `stopped`.
    struct Stop {
        double endTime;
        std::uint64_t order;
        std::function<void(bool)> didStop;
        bool finished;
    };
    void advanceAnimations(double now, std::vector<Stop>& stopped, std::vector<std::function<void()>>& started);
    // Counters of the model's changes: to what the layer draws in its bounds (and to its list of
    // sublayers), and to where and how it is placed in its superlayer (position, anchor point,
    // z position, transform, opacity, hidden). The renderer keeps pictures of subtrees by them.
    std::uint64_t contentVersion() const { return m_contentVersion; }
    std::uint64_t placementVersion() const { return m_placementVersion; }
    // Whether every running animation moves the placement only (none changes what is drawn).
    bool animatesOnlyPlacement() const;

    // Whether a presentation value differs from the model now (something is moving or filling).
    bool isAnimating() const { return !m_animations.empty(); }

protected:
    // Called after any change to the model state or the animations (the view layer redraws);
    // `moved` after a change to the placement only.
    void changed();
    void moved();

private:
    friend class View;
    friend struct detail::RenderAccess;
    struct Record {
        std::string key;
        std::unique_ptr<Animation> animation;
        std::uint64_t order = 0;
        bool started = false;
    };

    void willChange(const char* keyPath);
    void removeSublayer(const Layer* layer);
    void insertSublayerNextTo(std::shared_ptr<Layer> layer, const Layer* sibling, bool above);
    void stopRecord(Record& record, bool finished);

    LayerState m_model;
    std::string m_name;
    Layer* m_superlayer = nullptr;
    std::vector<std::shared_ptr<Layer>> m_sublayers;
    std::vector<Record> m_animations;
    View* m_view = nullptr;
    bool m_drawsContent = false;
    std::uint64_t m_displayVersion = 0;
    std::uint64_t m_contentVersion = 0;
    std::uint64_t m_placementVersion = 0;
    // What the renderer keeps between frames (bitmaps of drawn and scaled contents, shadows).
    mutable std::shared_ptr<void> m_renderCache;
};

} // namespace ui
