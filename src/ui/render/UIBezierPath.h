#pragma once

#include "UIGeometry.h"

#include <vector>

namespace ui {

// A path of lines and Bézier curves in points: shadow paths, clipping shapes, the drawing of the
// controls and the route of a position animation.
class BezierPath {
public:
    enum class ElementType { MoveTo, LineTo, QuadTo, CurveTo, Close };
    struct Element {
        ElementType type;
        Point points[3]; // end point last; control points first
    };

    static BezierPath rect(const Rect& rect);
    static BezierPath roundedRect(const Rect& rect, double cornerRadius);
    static BezierPath ellipse(const Rect& rect);
    // An arc of the circle; angles in radians from the positive x axis, growing clockwise on
    // screen (downwards), as the platform counts them.
    static BezierPath arc(Point center, double radius, double startAngle, double endAngle, bool clockwise);

    void moveTo(Point p);
    void lineTo(Point p);
    void quadTo(Point end, Point control);
    void curveTo(Point end, Point control1, Point control2);
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    void close();
    void append(const BezierPath& other);
    void apply(const AffineTransform& transform);

    bool isEmpty() const { return m_elements.empty(); }
    const std::vector<Element>& elements() const { return m_elements; }
    Point currentPoint() const { return m_current; }
    // The smallest rectangle holding every point, control points included.
    Rect bounds() const;

    // The path as drawable pieces: each one a straight or curved step from the previous end point.
    struct Segment {
        Point start;
        Point control1;
        Point control2;
        Point end; // cubic form; a line has its controls on its ends
    };
    std::vector<Segment> segments() const;

    bool operator==(const BezierPath& other) const;

private:
    std::vector<Element> m_elements;
    Point m_current;
    Point m_subpathStart;
};

// A point of a cubic segment at parameter t in 0...1.
Point pointOnSegment(const BezierPath::Segment& segment, double t);
// The length of a cubic segment, measured along a polyline of `steps` pieces.
double segmentLength(const BezierPath::Segment& segment, int steps = 32);

} // namespace ui
