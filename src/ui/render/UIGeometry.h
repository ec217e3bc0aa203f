#pragma once

#include "ZEQGeometry.h"

#include <cmath>
#include <vector>

// Geometry of the view layer, in points. Coordinates grow to the right and downwards.
namespace ui {

// Points, sizes and insets are the platform's plain ones, so that images, canvases and views
// share them.
using Point = ZEQPoint;
using Size = ZEQSize;
using EdgeInsets = ZEQEdgeInsets;

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s)
        : origin(o)
        , size(s)
    {
    }
    constexpr Rect(double x, double y, double width, double height)
        : origin{x, y}
        , size{width, height}
    {
    }

    constexpr double minX() const { return size.width < 0 ? origin.x + size.width : origin.x; }
    constexpr double minY() const { return size.height < 0 ? origin.y + size.height : origin.y; }
    constexpr double maxX() const { return minX() + std::abs(size.width); }
    constexpr double maxY() const { return minY() + std::abs(size.height); }
    constexpr double midX() const { return (minX() + maxX()) / 2; }
    constexpr double midY() const { return (minY() + maxY()) / 2; }
    constexpr double width() const { return std::abs(size.width); }
    constexpr double height() const { return std::abs(size.height); }
    constexpr Point center() const { return {midX(), midY()}; }
    // A rectangle without area (the platform's "empty" rectangle test).
    constexpr bool isEmpty() const { return size.width == 0 || size.height == 0; }
    constexpr bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    constexpr bool operator==(const Rect&) const = default;

    Rect standardized() const { return {minX(), minY(), width(), height()}; }
    Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
    Rect insetBy(double dx, double dy) const;
    Rect insetBy(const EdgeInsets& insets) const;
    Rect intersection(const Rect& other) const; // the zero rectangle when they do not meet
    Rect unionWith(const Rect& other) const;
    bool intersects(const Rect& other) const { return !intersection(other).isEmpty(); }
    Rect integral() const;
};

// A 2-D affine transform: x' = a x + c y + tx, y' = b x + d y + ty. Composition follows the
// platform: `translated`, `scaled` and `rotated` apply their own step first and the receiver after
// it, and `a.concat(b)` applies a and then b.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static constexpr AffineTransform identity() { return {}; }
    static AffineTransform makeTranslation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
    static AffineTransform makeScale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform makeRotation(double radians);

    AffineTransform translated(double tx, double ty) const { return makeTranslation(tx, ty).concat(*this); }
    AffineTransform scaled(double sx, double sy) const { return makeScale(sx, sy).concat(*this); }
    AffineTransform rotated(double radians) const { return makeRotation(radians).concat(*this); }
    AffineTransform concat(const AffineTransform& then) const;
    AffineTransform inverted() const; // the receiver itself when it cannot be inverted
    bool isIdentity() const { return *this == identity(); }
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Size applyToSize(Size s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }
    Rect applyToRect(const Rect& r) const; // the bounding box of the transformed rectangle
    constexpr bool operator==(const AffineTransform&) const = default;
};

// A 4x4 transform with the platform's layout: points are row vectors (x, y, z, 1) multiplied from
// the left, so m41..m43 translate and m14..m34 carry perspective. `translated`, `scaled` and
// `rotated` apply their own step first, as the layer functions of the platform do.
struct Transform3D {
    double m11 = 1, m12 = 0, m13 = 0, m14 = 0;
    double m21 = 0, m22 = 1, m23 = 0, m24 = 0;
    double m31 = 0, m32 = 0, m33 = 1, m34 = 0;
    double m41 = 0, m42 = 0, m43 = 0, m44 = 1;

    static constexpr Transform3D identity() { return {}; }
    static Transform3D makeTranslation(double tx, double ty, double tz);
    static Transform3D makeScale(double sx, double sy, double sz);
    // A rotation by the angle about the axis (x, y, z); a zero axis gives the identity.
    static Transform3D makeRotation(double radians, double x, double y, double z);
    static Transform3D makeAffine(const AffineTransform& t);
    // The identity with the perspective entry m34 = -1 / distance: looking at the plane z = 0 from
    // `distance` points in front of it.
    static Transform3D makePerspective(double distance);

    Transform3D translated(double tx, double ty, double tz) const { return makeTranslation(tx, ty, tz).concat(*this); }
    Transform3D scaled(double sx, double sy, double sz) const { return makeScale(sx, sy, sz).concat(*this); }
    Transform3D rotated(double radians, double x, double y, double z) const { return makeRotation(radians, x, y, z).concat(*this); }
    // The receiver applied first, then `then`.
    Transform3D concat(const Transform3D& then) const;
    bool isIdentity() const { return *this == identity(); }
    // Whether the transform keeps the plane z = 0 flat and carries no perspective.
    bool isAffine() const;
    AffineTransform affine() const { return {m11, m12, m21, m22, m41, m42}; }
    // The transform of the plane z = 0 as a projective 2-D transform (row-major 3x3:
    // {m11, m12, m14, m21, m22, m24, m41, m42, m44}).
    std::vector<double> projective2D() const;
    // A point of the plane z = 0, projected; false when it falls behind the viewer.
    bool projectPoint(Point p, Point* out) const;
    constexpr bool operator==(const Transform3D&) const = default;
};

// The platform's plain rectangle (image helpers and canvases) and the view layer's.
inline ZEQRect toZEQRect(const Rect& r)
{
    return {r.origin.x, r.origin.y, r.size.width, r.size.height};
}
inline Rect fromZEQRect(const ZEQRect& r)
{
    return {r.x, r.y, r.width, r.height};
}

// The transform between two others at `progress` (0: from, 1: to; beyond both for overshooting
// curves). Translation, scale, skew and perspective are interpolated linearly and the rotation
// along the shorter arc, so a quarter turn stays a turn instead of squashing the layer.
Transform3D interpolate(const Transform3D& from, const Transform3D& to, double progress);

// The platform's conversion of degrees.
constexpr double degreesToRadians(double degrees)
{
    return degrees * M_PI / 180.0;
}

} // namespace ui
