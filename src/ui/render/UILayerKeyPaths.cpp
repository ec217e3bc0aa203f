/*
 * Maps key path strings to functions that read and write one part of a LayerState as an
 * AnimatableValue. keyPathAccess searches a table built on first use. Plain members are reached
 * through a reference, while parts of the transform are written by taking the matrix apart,
 * replacing a number and building the matrix again. A setter given a value of the wrong kind
 * returns false and leaves the state as it was.
 */
#include "private/UILayerKeyPaths.h"

#include "ZEQLog.h"

#include <cmath>
#include <mutex>
#include <set>

namespace ui::detail {

namespace {

// The defaults give the identity. Shear has no place here, so a sheared matrix loses it on the way
// through affineParts and fromParts.
struct AffineParts {
    double sx = 1, sy = 1, rotation = 0, tx = 0, ty = 0;
};

AffineParts affineParts(const Transform3D& t)
{
    AffineParts p;
    p.tx = t.m41;
    p.ty = t.m42;
    // A transform that is not affine hands on its translation only, with scale 1 and rotation 0.
    if (!t.isAffine())
        return p;
    // The first row is where the x axis goes: its length is the scale, its direction the angle. sx
    // is therefore never negative, and a mirror shows in the sign of sy. A scale of (-2, 3) comes
    // out as sx 2, rotation pi and sy -6 / 2 = -3, which is the same matrix.
    p.sx = std::hypot(t.m11, t.m12);
    p.rotation = std::atan2(t.m12, t.m11);
    // The determinant is sx times sy, so the division keeps the sign of sy. With sx 0 the length
    // of the second row is used instead, without a sign.
    p.sy = p.sx != 0 ? (t.m11 * t.m22 - t.m12 * t.m21) / p.sx : std::hypot(t.m21, t.m22);
    return p;
}

Transform3D fromParts(const AffineParts& p)
{
    // The order must match affineParts: the translation comes last, so that tx and ty land in m41
    // and m42 unscaled and unturned.
    return Transform3D::makeScale(p.sx, p.sy, 1)
        .concat(Transform3D::makeRotation(p.rotation, 0, 0, 1))
        .concat(Transform3D::makeTranslation(p.tx, p.ty, 0));
}

// A key path that is a plain member (or a member of a member) of the state.
template <typename T, typename Member>
KeyPathAccess member(const char* keyPath, Member project)
{
    // One projection serves both directions and returns a mutable reference, so the getter has to
    // cast const away; it only reads through it.
    return {keyPath, [project](const LayerState& s) { return AnimatableValue(project(const_cast<LayerState&>(s))); },
            [project](LayerState& s, const AnimatableValue& value) {
                const T* typed = std::get_if<T>(&value);
                if (typed)
                    project(s) = *typed;
                return typed != nullptr;
            }};
}

// A part of the transform: the transform is taken apart, the part replaced and the whole put
// together again, as the platform animates parts of a transform. Flat transforms come apart
// exactly.
template <typename T, typename Part>
KeyPathAccess transformPart(const char* keyPath, Part part)
{
    return {keyPath,
            [part](const LayerState& s) {
                AffineParts p = affineParts(s.transform);
                return AnimatableValue(part(p));
            },
            [part](LayerState& s, const AnimatableValue& value) {
                const T* typed = std::get_if<T>(&value);
                if (!typed)
                    return false;
                // Starts from the transform as it is now, so setting the rotation to 0.5 and then
                // the x scale to 2 keeps both.
                AffineParts p = affineParts(s.transform);
                part(p) = *typed;
                s.transform = fromParts(p);
                return true;
            }};
}

// Turns about an axis in the layer's plane, given by x and y. Scale and translation are carried
// over, and the angle replaces the rotation that was there. AffineParts cannot hold such an angle,
// so a read gives 0.
KeyPathAccess turnAbout(const char* keyPath, double x, double y)
{
    return {keyPath, [](const LayerState&) { return AnimatableValue(0.0); },
            [x, y](LayerState& s, const AnimatableValue& value) {
                const double* angle = std::get_if<double>(&value);
                if (!angle)
                    return false;
                AffineParts p = affineParts(s.transform);
                s.transform = Transform3D::makeScale(p.sx, p.sy, 1)
                                  .concat(Transform3D::makeRotation(*angle, x, y, 0))
                                  .concat(Transform3D::makeTranslation(p.tx, p.ty, 0));
                return true;
            }};
}

// One scale for both directions: reads as their mean.
KeyPathAccess uniformScale(const char* keyPath)
{
    return {keyPath,
            [](const LayerState& s) {
                AffineParts p = affineParts(s.transform);
                return AnimatableValue((p.sx + p.sy) / 2);
            },
            [](LayerState& s, const AnimatableValue& value) {
                const double* scale = std::get_if<double>(&value);
                if (!scale)
                    return false;
                AffineParts p = affineParts(s.transform);
                // Scales of 2 and 4 read as 3; writing 3 back makes both 3.
                p.sx = p.sy = *scale;
                s.transform = fromParts(p);
                return true;
            }};
}

const std::vector<KeyPathAccess>& keyPaths()
{
    using S = LayerState;
    // Never freed or changed after it is built, so pointers into it stay valid until the process
    // ends.
    static const auto* table = new std::vector<KeyPathAccess>{
        member<Point>("position", [](S& s) -> Point& { return s.position; }),
        member<double>("position.x", [](S& s) -> double& { return s.position.x; }),
        member<double>("position.y", [](S& s) -> double& { return s.position.y; }),
        member<Rect>("bounds", [](S& s) -> Rect& { return s.bounds; }),
        member<Point>("bounds.origin", [](S& s) -> Point& { return s.bounds.origin; }),
        member<Size>("bounds.size", [](S& s) -> Size& { return s.bounds.size; }),
        member<double>("bounds.origin.x", [](S& s) -> double& { return s.bounds.origin.x; }),
        member<double>("bounds.origin.y", [](S& s) -> double& { return s.bounds.origin.y; }),
        member<double>("bounds.size.width", [](S& s) -> double& { return s.bounds.size.width; }),
        member<double>("bounds.size.height", [](S& s) -> double& { return s.bounds.size.height; }),
        member<Point>("anchorPoint", [](S& s) -> Point& { return s.anchorPoint; }),
        member<double>("zPosition", [](S& s) -> double& { return s.zPosition; }),
        member<double>("opacity", [](S& s) -> double& { return s.opacity; }),
        member<double>("cornerRadius", [](S& s) -> double& { return s.cornerRadius; }),
        member<double>("borderWidth", [](S& s) -> double& { return s.borderWidth; }),
        member<ZEQColor>("borderColor", [](S& s) -> ZEQColor& { return s.borderColor; }),
        member<ZEQColor>("shadowColor", [](S& s) -> ZEQColor& { return s.shadowColor; }),
        member<double>("shadowOpacity", [](S& s) -> double& { return s.shadowOpacity; }),
        member<Size>("shadowOffset", [](S& s) -> Size& { return s.shadowOffset; }),
        member<double>("shadowRadius", [](S& s) -> double& { return s.shadowRadius; }),
        member<Transform3D>("transform", [](S& s) -> Transform3D& { return s.transform; }),
        // No background colour animates as a clear one.
        {"backgroundColor", [](const S& s) { return AnimatableValue(s.backgroundColor.value_or(ZEQColor::clear())); },
         [](S& s, const AnimatableValue& value) {
             // After a write the optional holds a colour, even if a clear one, so writing back
             // what an empty background reads as does not make it empty again.
             const ZEQColor* color = std::get_if<ZEQColor>(&value);
             if (color)
                 s.backgroundColor = *color;
             return color != nullptr;
         }},
        transformPart<double>("transform.rotation", [](AffineParts& p) -> double& { return p.rotation; }),
        transformPart<double>("transform.rotation.z", [](AffineParts& p) -> double& { return p.rotation; }),
        turnAbout("transform.rotation.x", 1, 0),
        turnAbout("transform.rotation.y", 0, 1),
        uniformScale("transform.scale"),
        uniformScale("transform.scale.xy"),
        transformPart<double>("transform.scale.x", [](AffineParts& p) -> double& { return p.sx; }),
        transformPart<double>("transform.scale.y", [](AffineParts& p) -> double& { return p.sy; }),
        transformPart<double>("transform.translation.x", [](AffineParts& p) -> double& { return p.tx; }),
        transformPart<double>("transform.translation.y", [](AffineParts& p) -> double& { return p.ty; }),
    };
    return *table;
}

} // namespace

const KeyPathAccess* keyPathAccess(const std::string& keyPath)
{
    for (const auto& access : keyPaths())
        if (keyPath == access.keyPath)
            return &access;
    // A key path we do not know is a mistake in the caller: say so once, never skip it silently.
    static std::mutex mutex;
    // Known key paths return before the lock. The set keeps each unknown name, and insert reports
    // true only for a new one, so a wrong name used in every frame is logged once.
    static auto* reported = new std::set<std::string>();
    std::lock_guard lock(mutex);
    if (reported->insert(keyPath).second)
        ZEQLogError("keyPathAccess", "unknown layer key path \"" + keyPath + "\"");
    return nullptr;
}

} // namespace ui::detail
