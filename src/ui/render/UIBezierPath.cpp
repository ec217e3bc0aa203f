/*
 * Builds outlines as a list of elements and reads them back as bounds or as cubic segments. The
 * shape makers are put together from moveTo, lineTo, addArc and close, and arcs are stored as
 * cubic curves. The drawing calls share the current point and the start of the subpath, which
 * close, append and apply must keep in step with the elements. Keyframe animations along a path
 * take one step per segment and use segmentLength and pointOnSegment to pace and place it.
 */
#include "UIBezierPath.h"

#include <algorithm>
#include <cmath>

namespace ui {

BezierPath BezierPath::rect(const Rect& r)
{
    BezierPath path;
    Rect s = r.standardized();
    path.moveTo({s.minX(), s.minY()});
    path.lineTo({s.maxX(), s.minY()});
    path.lineTo({s.maxX(), s.maxY()});
    path.lineTo({s.minX(), s.maxY()});
    path.close();
    return path;
}

BezierPath BezierPath::roundedRect(const Rect& r, double radius)
{
    Rect s = r.standardized();
    // At most half the shorter side, so that neighbouring corners do not overlap: a 100 by 40
    // rectangle asked for 50 gets 20, and its short sides shrink to nothing.
    radius = std::clamp(radius, 0.0, std::min(s.width(), s.height()) / 2);
    if (radius <= 0)
        return rect(s);
    BezierPath path;
    path.moveTo({s.minX() + radius, s.minY()});
    path.lineTo({s.maxX() - radius, s.minY()});
    // With y pointing down, -M_PI / 2 is the top of the circle and 0 its right, so growing angles
    // run clockwise. addArc first draws its own line to the arc's start, so each corner also adds
    // a line of almost no length, which segments() reports as well.
    path.addArc({s.maxX() - radius, s.minY() + radius}, radius, -M_PI / 2, 0, true);
    path.lineTo({s.maxX(), s.maxY() - radius});
    path.addArc({s.maxX() - radius, s.maxY() - radius}, radius, 0, M_PI / 2, true);
    path.lineTo({s.minX() + radius, s.maxY()});
    path.addArc({s.minX() + radius, s.maxY() - radius}, radius, M_PI / 2, M_PI, true);
    path.lineTo({s.minX(), s.minY() + radius});
    path.addArc({s.minX() + radius, s.minY() + radius}, radius, M_PI, 3 * M_PI / 2, true);
    path.close();
    return path;
}

BezierPath BezierPath::ellipse(const Rect& r)
{
    // Four quarter arcs of the unit circle, scaled into the rectangle.
    BezierPath path = arc({0, 0}, 1, 0, 2 * M_PI, true);
    path.close();
    Rect s = r.standardized();
    path.apply(AffineTransform::makeScale(s.width() / 2, s.height() / 2).concat(AffineTransform::makeTranslation(s.midX(), s.midY())));
    return path;
}

BezierPath BezierPath::arc(Point center, double radius, double startAngle, double endAngle, bool clockwise)
{
    BezierPath path;
    path.addArc(center, radius, startAngle, endAngle, clockwise);
    return path;
}

void BezierPath::moveTo(Point p)
{
    // Starts a new subpath without closing the one before; a later close returns to this point.
    m_elements.push_back({ElementType::MoveTo, {p, {}, {}}});
    m_current = p;
    m_subpathStart = p;
}

void BezierPath::lineTo(Point p)
{
    // A path that has not begun starts at the current point, so the element list begins with a
    // MoveTo and readers know where the first piece starts.
    if (m_elements.empty())
        moveTo(m_current);
    m_elements.push_back({ElementType::LineTo, {p, {}, {}}});
    m_current = p;
}

void BezierPath::quadTo(Point end, Point control)
{
    if (m_elements.empty())
        moveTo(m_current);
    // Stored in drawing order, control before end, unlike the arguments. bounds and segments read
    // the points in this order.
    m_elements.push_back({ElementType::QuadTo, {control, end, {}}});
    m_current = end;
}

void BezierPath::curveTo(Point end, Point control1, Point control2)
{
    if (m_elements.empty())
        moveTo(m_current);
    m_elements.push_back({ElementType::CurveTo, {control1, control2, end}});
    m_current = end;
}

void BezierPath::addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise)
{
    // The arc joins what is already drawn by a straight line to its start; on an empty path it
    // starts a subpath there.
    Point start{center.x + radius * std::cos(startAngle), center.y + radius * std::sin(startAngle)};
    if (m_elements.empty())
        moveTo(start);
    else
        lineTo(start);

    double sweep = endAngle - startAngle;
    // Brings the sweep to the sign of the asked direction and to one full turn at most. Clockwise
    // from 3 * M_PI / 2 to 0 is -3 * M_PI / 2 + 2 * M_PI, a quarter turn; counterclockwise from 0
    // to M_PI / 2 goes the long way, three quarters. Equal angles give no sweep.
    if (clockwise) {
        while (sweep < 0)
            sweep += 2 * M_PI;
        if (sweep > 2 * M_PI)
            sweep = 2 * M_PI;
    } else {
        while (sweep > 0)
            sweep -= 2 * M_PI;
        if (sweep < -2 * M_PI)
            sweep = -2 * M_PI;
    }
    // One cubic for each quarter turn or part of it, as a single cubic fits a longer arc poorly.
    // The small subtraction keeps rounding from adding a fifth piece to a full circle; a sweep of
    // 100 degrees makes two pieces of 50.
    int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (M_PI / 2) - 1e-9)));
    double step = sweep / pieces;
    // The length of the control handles for a radius of 1, about 0.5523 for a quarter turn. It
    // takes the sign of the step, which turns the handles around for counterclockwise arcs.
    double k = 4.0 / 3.0 * std::tan(step / 4);
    double angle = startAngle;
    for (int i = 0; i < pieces; ++i) {
        double a0 = angle;
        double a1 = angle + step;
        Point p0{center.x + radius * std::cos(a0), center.y + radius * std::sin(a0)};
        Point p1{center.x + radius * std::cos(a1), center.y + radius * std::sin(a1)};
        // The handles lie along the circle's tangents at both ends, so consecutive pieces join
        // smoothly.
        Point c1{p0.x - k * radius * std::sin(a0), p0.y + k * radius * std::cos(a0)};
        Point c2{p1.x + k * radius * std::sin(a1), p1.y - k * radius * std::cos(a1)};
        curveTo(p1, c1, c2);
        angle = a1;
    }
}

void BezierPath::close()
{
    if (m_elements.empty())
        return;
    m_elements.push_back({ElementType::Close, {}});
    // Drawing may go on after closing without a new move: the next piece then starts from the
    // subpath's start, as segments() also assumes.
    m_current = m_subpathStart;
}

void BezierPath::append(const BezierPath& other)
{
    // The other path comes with its own MoveTo, so no line joins the two. Its current point and
    // subpath start are taken over only if it has elements.
    m_elements.insert(m_elements.end(), other.m_elements.begin(), other.m_elements.end());
    if (!other.m_elements.empty()) {
        m_current = other.m_current;
        m_subpathStart = other.m_subpathStart;
    }
}

void BezierPath::apply(const AffineTransform& t)
{
    for (auto& element : m_elements)
        for (auto& p : element.points)
            p = t.apply(p);
    // The drawing state moves along with the elements; otherwise the next line or close would
    // refer to places from before the transform.
    m_current = t.apply(m_current);
    m_subpathStart = t.apply(m_subpathStart);
}

Rect BezierPath::bounds() const
{
    // The first point sets all four edges; starting from zeros would pull the origin into the
    // rectangle. An empty path gives an empty rectangle at the origin.
    bool first = true;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    auto add = [&](Point p) {
        if (first) {
            x0 = x1 = p.x;
            y0 = y1 = p.y;
            first = false;
            return;
        }
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    };
    for (const auto& e : m_elements) {
        switch (e.type) {
        case ElementType::MoveTo:
        case ElementType::LineTo:
            add(e.points[0]);
            break;
        case ElementType::QuadTo:
            // Control points count too, so the result holds the curve but can be larger than it:
            // from (0, 0) to (10, 0) with the control at (5, 10), the height is 10 although the
            // curve rises only to 5.
            add(e.points[0]);
            add(e.points[1]);
            break;
        case ElementType::CurveTo:
            add(e.points[0]);
            add(e.points[1]);
            add(e.points[2]);
            break;
        case ElementType::Close:
            break;
        }
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Every piece in the form of a cubic, so that callers handle one kind only. Lines have their
// control points on their ends, and moves give no segment.
std::vector<BezierPath::Segment> BezierPath::segments() const
{
    std::vector<Segment> result;
    Point current;
    Point subpathStart;
    for (const auto& e : m_elements) {
        switch (e.type) {
        case ElementType::MoveTo:
            current = subpathStart = e.points[0];
            break;
        case ElementType::LineTo:
            result.push_back({current, current, e.points[0], e.points[0]});
            current = e.points[0];
            break;
        case ElementType::QuadTo: {
            Point c = e.points[0];
            Point end = e.points[1];
            // Each cubic control point lies two thirds of the way from its end to the quadratic
            // one, which gives the same curve: x values 0, 3, 6 become 0, 2, 4, 6.
            Point c1{current.x + 2.0 / 3.0 * (c.x - current.x), current.y + 2.0 / 3.0 * (c.y - current.y)};
            Point c2{end.x + 2.0 / 3.0 * (c.x - end.x), end.y + 2.0 / 3.0 * (c.y - end.y)};
            result.push_back({current, c1, c2, end});
            current = end;
            break;
        }
        case ElementType::CurveTo:
            result.push_back({current, e.points[0], e.points[1], e.points[2]});
            current = e.points[2];
            break;
        case ElementType::Close:
            // The closing line is added only when the subpath does not already end exactly at its
            // start.
            if (current != subpathStart)
                result.push_back({current, current, subpathStart, subpathStart});
            current = subpathStart;
            break;
        }
    }
    return result;
}

// Compares element by element and exactly, so the same outline drawn with other elements, or from
// another starting point, is not equal.
bool BezierPath::operator==(const BezierPath& other) const
{
    if (m_elements.size() != other.m_elements.size())
        return false;
    for (std::size_t i = 0; i < m_elements.size(); ++i) {
        if (m_elements[i].type != other.m_elements[i].type)
            return false;
        for (int k = 0; k < 3; ++k)
            if (m_elements[i].points[k] != other.m_elements[i].points[k])
                return false;
    }
    return true;
}

// The point at parameter t by the Bernstein weights, which add up to 1. A t outside 0...1, as an
// overshooting timing function gives, continues the curve beyond its ends.
Point pointOnSegment(const BezierPath::Segment& s, double t)
{
    double u = 1 - t;
    double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    return {b0 * s.start.x + b1 * s.control1.x + b2 * s.control2.x + b3 * s.end.x,
            b0 * s.start.y + b1 * s.control1.y + b2 * s.control2.y + b3 * s.end.y};
}

// Adds up the chords between points at even parameter steps. For a curve this falls slightly short
// of the true length, less so with more steps; a step count below 1 gives 0.
double segmentLength(const BezierPath::Segment& segment, int steps)
{
    double length = 0;
    Point previous = segment.start;
    for (int i = 1; i <= steps; ++i) {
        Point p = pointOnSegment(segment, static_cast<double>(i) / steps);
        length += std::hypot(p.x - previous.x, p.y - previous.y);
        previous = p;
    }
    return length;
}

} // namespace ui
