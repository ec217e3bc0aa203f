/*
 * Does the arithmetic for rectangles, flat transforms and 4x4 transforms, including the blending
 * of two 4x4 transforms for animation. Points are row vectors throughout: a point is multiplied
 * from the left, translation sits in the bottom row, and a.concat(b) applies a first. Blending
 * takes both transforms apart into translation, scale, skew, perspective and rotation, mixes the
 * parts, and builds a matrix again, so decompose() and recompose() must agree on order and signs.
 */
#include "UIGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ui {

Rect Rect::insetBy(double dx, double dy) const
{
    Rect r = standardized();
    // Negative values grow the rectangle. Nothing is clamped: a width of 10 inset by 6 on both
    // sides becomes -2.
    return {r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy};
}

Rect Rect::insetBy(const EdgeInsets& insets) const
{
    Rect r = standardized();
    return {r.origin.x + insets.left, r.origin.y + insets.top, r.size.width - insets.left - insets.right,
            r.size.height - insets.top - insets.bottom};
}

Rect Rect::intersection(const Rect& other) const
{
    double x0 = std::max(minX(), other.minX());
    double y0 = std::max(minY(), other.minY());
    double x1 = std::min(maxX(), other.maxX());
    double y1 = std::min(maxY(), other.maxY());
    // Rectangles that merely share an edge count as not meeting and give the default rectangle.
    if (x1 <= x0 || y1 <= y0)
        return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::unionWith(const Rect& other) const
{
    // An empty rectangle adds nothing; otherwise its origin alone would stretch the result.
    if (isEmpty())
        return other.standardized();
    if (other.isEmpty())
        return standardized();
    double x0 = std::min(minX(), other.minX());
    double y0 = std::min(minY(), other.minY());
    return {x0, y0, std::max(maxX(), other.maxX()) - x0, std::max(maxY(), other.maxY()) - y0};
}

// Rounds the edges outward and takes the size from them. A span from 0.4 to 2.2 becomes 0 to 3;
// rounding its width of 1.8 up to 2 would have cut off the end.
Rect Rect::integral() const
{
    double x0 = std::floor(minX());
    double y0 = std::floor(minY());
    return {x0, y0, std::ceil(maxX()) - x0, std::ceil(maxY()) - y0};
}

AffineTransform AffineTransform::makeRotation(double radians)
{
    double c = std::cos(radians);
    double s = std::sin(radians);
    // Takes (1, 0) to (cos, sin), so a positive angle turns x towards y, which is clockwise when y
    // grows downwards.
    return {c, s, -s, c, 0, 0};
}

// The order matters for the offset: moving by 10 and then scaling by 2 gives a tx of 20, while
// scaling first leaves it at 10.
AffineTransform AffineTransform::concat(const AffineTransform& t) const
{
    return {a * t.a + b * t.c, a * t.b + b * t.d,          c * t.a + d * t.c,
            c * t.b + d * t.d, tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
}

AffineTransform AffineTransform::inverted() const
{
    double det = a * d - b * c;
    // A transform that flattens the plane has no inverse and is returned unchanged, so callers get
    // no signal of it. Otherwise, a scale of 2 with tx 10 inverts to a scale of 0.5 with tx -5.
    if (std::abs(det) < 1e-12)
        return *this;
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

// Gives the upright box around the four moved corners. Under rotation it is larger than the shape
// itself: a unit square turned by 45 degrees gets a box about 1.41 wide.
Rect AffineTransform::applyToRect(const Rect& r) const
{
    Point corners[4] = {apply(Point{r.minX(), r.minY()}), apply(Point{r.maxX(), r.minY()}), apply(Point{r.minX(), r.maxY()}),
                        apply(Point{r.maxX(), r.maxY()})};
    double x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
    for (const auto& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

namespace {

using Matrix = std::array<std::array<double, 4>, 4>;

Matrix toMatrix(const Transform3D& t)
{
    return {{{t.m11, t.m12, t.m13, t.m14}, {t.m21, t.m22, t.m23, t.m24}, {t.m31, t.m32, t.m33, t.m34}, {t.m41, t.m42, t.m43, t.m44}}};
}

Transform3D fromMatrix(const Matrix& m)
{
    return {m[0][0], m[0][1], m[0][2], m[0][3], m[1][0], m[1][1], m[1][2], m[1][3],
            m[2][0], m[2][1], m[2][2], m[2][3], m[3][0], m[3][1], m[3][2], m[3][3]};
}

// With row vectors the left matrix acts first, so multiply(a, b) means a and then b.
Matrix multiply(const Matrix& a, const Matrix& b)
{
    Matrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r[i][j] += a[i][k] * b[k][j];
    return r;
}

// The nine values are read row by row.
double determinant3(double a, double b, double c, double d, double e, double f, double g, double h, double i)
{
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

// Returns false and leaves `out` untouched when the determinant is practically zero.
bool invert(const Matrix& m, Matrix* out)
{
    // Cofactor expansion; the matrices here are small and few.
    Matrix inv{};
    double det = 0;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // The 3x3 matrix left after striking out row i and column j.
            double minor[9];
            int n = 0;
            for (int r = 0; r < 4; ++r) {
                if (r == i)
                    continue;
                for (int c = 0; c < 4; ++c) {
                    if (c == j)
                        continue;
                    minor[n++] = m[r][c];
                }
            }
            double cofactor = determinant3(minor[0], minor[1], minor[2], minor[3], minor[4], minor[5], minor[6], minor[7], minor[8]);
            if ((i + j) % 2)
                cofactor = -cofactor;
            // The indices are swapped on purpose: the inverse is the transposed cofactor matrix
            // divided by the determinant.
            inv[j][i] = cofactor;
            // The first row's cofactors are enough for the determinant, so it falls out of the
            // same loop.
            if (i == 0)
                det += m[0][j] * cofactor;
        }
    }
    if (std::abs(det) < 1e-12)
        return false;
    for (auto& row : inv)
        for (auto& v : row)
            v /= det;
    *out = inv;
    return true;
}

// The parts of a 4x4 transform; the defaults describe the identity. Skews are stored relative to
// the scale of the row they tilt, and scales may be negative when the transform mirrors.
struct Decomposed {
    std::array<double, 3> translation{};
    std::array<double, 3> scale{1, 1, 1};
    std::array<double, 3> skew{}; // xy, xz, yz
    std::array<double, 4> perspective{0, 0, 0, 1};
    std::array<double, 4> quaternion{0, 0, 0, 1}; // x, y, z, w
};

double dot3(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

std::array<double, 3> combine(const std::array<double, 3>& a, const std::array<double, 3>& b, double sa, double sb)
{
    return {a[0] * sa + b[0] * sb, a[1] * sa + b[1] * sb, a[2] * sa + b[2] * sb};
}

std::array<double, 3> normalized(const std::array<double, 3>& a)
{
    double length = std::sqrt(dot3(a, a));
    // A zero vector stays zero, so an axis scaled to nothing causes no division by zero.
    return length > 0 ? std::array<double, 3>{a[0] / length, a[1] / length, a[2] / length} : a;
}

// The usual decomposition of a 4x4 transform into perspective, translation, rotation, skew and
// scale (row-vector layout, as the layers use).
bool decompose(const Transform3D& t, Decomposed* out)
{
    Matrix m = toMatrix(t);
    // The matrix is divided by its corner element to bring that to 1, which is impossible when it
    // is zero. On any failure `out` is left as it was.
    if (std::abs(m[3][3]) < 1e-12)
        return false;
    for (auto& row : m)
        for (auto& v : row)
            v /= toMatrix(t)[3][3];

    // The same matrix with its last column reset, which is the transform without perspective. It
    // must be invertible, so a transform that scales an axis to zero fails here.
    Matrix perspectiveMatrix = m;
    for (int i = 0; i < 3; ++i)
        perspectiveMatrix[i][3] = 0;
    perspectiveMatrix[3][3] = 1;
    Matrix inversePerspective;
    if (!invert(perspectiveMatrix, &inversePerspective))
        return false;

    Decomposed d;
    // Without perspective the default (0, 0, 0, 1) already holds, and the solve is skipped.
    if (m[0][3] != 0 || m[1][3] != 0 || m[2][3] != 0) {
        double rhs[4] = {m[0][3], m[1][3], m[2][3], m[3][3]};
        // perspective = rhs * transpose(inverse(perspectiveMatrix)), as a column solve.
        for (int i = 0; i < 4; ++i) {
            double v = 0;
            for (int k = 0; k < 4; ++k)
                v += inversePerspective[i][k] * rhs[k];
            d.perspective[i] = v;
        }
    }
    for (int i = 0; i < 3; ++i)
        d.translation[i] = m[3][i];

    std::array<std::array<double, 3>, 3> row;
    for (int i = 0; i < 3; ++i)
        row[i] = {m[i][0], m[i][1], m[i][2]};

    // Makes the rows perpendicular one after another: a row's length is its scale, and what it
    // shares with earlier rows is skew. Rows (2, 0, 0) and (3, 4, 0) give an x scale of 2, a raw
    // xy skew of 3 and a y scale of 4; the skew is then stored as 3 / 4 = 0.75.
    d.scale[0] = std::sqrt(dot3(row[0], row[0]));
    row[0] = normalized(row[0]);
    d.skew[0] = dot3(row[0], row[1]);
    row[1] = combine(row[1], row[0], 1, -d.skew[0]);
    d.scale[1] = std::sqrt(dot3(row[1], row[1]));
    row[1] = normalized(row[1]);
    if (d.scale[1] != 0)
        d.skew[0] /= d.scale[1];
    d.skew[1] = dot3(row[0], row[2]);
    row[2] = combine(row[2], row[0], 1, -d.skew[1]);
    d.skew[2] = dot3(row[1], row[2]);
    row[2] = combine(row[2], row[1], 1, -d.skew[2]);
    d.scale[2] = std::sqrt(dot3(row[2], row[2]));
    row[2] = normalized(row[2]);
    if (d.scale[2] != 0) {
        d.skew[1] /= d.scale[2];
        d.skew[2] /= d.scale[2];
    }

    std::array<double, 3> cross = {row[1][1] * row[2][2] - row[1][2] * row[2][1], row[1][2] * row[2][0] - row[1][0] * row[2][2],
                                   row[1][0] * row[2][1] - row[1][1] * row[2][0]};
    // A negative product means the rows mirror space, which no quaternion can express. Negating
    // the three rows and scales moves the mirroring into the scale: a scale of (-1, 1, 1) becomes
    // (-1, -1, -1) with a half turn about x.
    if (dot3(row[0], cross) < 0) {
        for (int i = 0; i < 3; ++i) {
            d.scale[i] = -d.scale[i];
            for (auto& v : row[i])
                v = -v;
        }
    }

    // The rows now hold a pure rotation R (row-vector form); its quaternion.
    double x = 0.5 * std::sqrt(std::max(1 + row[0][0] - row[1][1] - row[2][2], 0.0));
    double y = 0.5 * std::sqrt(std::max(1 - row[0][0] + row[1][1] - row[2][2], 0.0));
    double z = 0.5 * std::sqrt(std::max(1 - row[0][0] - row[1][1] + row[2][2], 0.0));
    double w = 0.5 * std::sqrt(std::max(1 + row[0][0] + row[1][1] + row[2][2], 0.0));
    // The roots give only sizes, so signs come from comparing mirrored elements. A quarter turn
    // about z has 1 in row 0, column 1 and -1 opposite, so z becomes -0.707 with w 0.707. This
    // sign convention matches the rotation matrix in recompose() and must change together with it.
    if (row[1][2] > row[2][1])
        x = -x;
    if (row[2][0] > row[0][2])
        y = -y;
    if (row[0][1] > row[1][0])
        z = -z;
    d.quaternion = {x, y, z, w};
    *out = d;
    return true;
}

// Rebuilds the matrix from the outside in: perspective, translation, rotation, skew, scale. New
// factors are multiplied on the left, so a point meets them in the reverse order, scale first.
Transform3D recompose(const Decomposed& d)
{
    Matrix m = toMatrix(Transform3D::identity());
    for (int i = 0; i < 4; ++i)
        m[i][3] = d.perspective[i];
    // Adds the moved rows to the bottom row, including the fourth column, so the translation is
    // itself subject to the perspective.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            m[3][i] += d.translation[j] * m[j][i];

    double x = d.quaternion[0], y = d.quaternion[1], z = d.quaternion[2], w = d.quaternion[3];
    Matrix rotation = toMatrix(Transform3D::identity());
    rotation[0][0] = 1 - 2 * (y * y + z * z);
    rotation[0][1] = 2 * (x * y - z * w);
    rotation[0][2] = 2 * (x * z + y * w);
    rotation[1][0] = 2 * (x * y + z * w);
    rotation[1][1] = 1 - 2 * (x * x + z * z);
    rotation[1][2] = 2 * (y * z - x * w);
    rotation[2][0] = 2 * (x * z - y * w);
    rotation[2][1] = 2 * (y * z + x * w);
    rotation[2][2] = 1 - 2 * (x * x + y * y);
    m = multiply(rotation, m);

    Matrix skew = toMatrix(Transform3D::identity());
    // The order yz, xz, xy matters. With xy first, row 1 would already contain a share of row 0,
    // and the yz step would carry it into row 2. The one matrix is reused, so an element is
    // cleared before the next skew is set.
    if (d.skew[2] != 0) {
        skew[2][1] = d.skew[2];
        m = multiply(skew, m);
        skew[2][1] = 0;
    }
    if (d.skew[1] != 0) {
        skew[2][0] = d.skew[1];
        m = multiply(skew, m);
        skew[2][0] = 0;
    }
    if (d.skew[0] != 0) {
        skew[1][0] = d.skew[0];
        m = multiply(skew, m);
    }
    // Same as multiplying by a scale matrix on the left; the bottom row with the translation is
    // left alone.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] *= d.scale[i];
    return fromMatrix(m);
}

} // namespace

Transform3D Transform3D::makeTranslation(double tx, double ty, double tz)
{
    Transform3D t;
    t.m41 = tx;
    t.m42 = ty;
    t.m43 = tz;
    return t;
}

Transform3D Transform3D::makeScale(double sx, double sy, double sz)
{
    Transform3D t;
    t.m11 = sx;
    t.m22 = sy;
    t.m33 = sz;
    return t;
}

Transform3D Transform3D::makeRotation(double radians, double x, double y, double z)
{
    double length = std::sqrt(x * x + y * y + z * z);
    // A zero axis names no direction and would divide by zero below. Other axes may have any
    // length.
    if (length == 0)
        return identity();
    x /= length;
    y /= length;
    z /= length;
    double c = std::cos(radians);
    double s = std::sin(radians);
    double k = 1 - c;
    // The right-handed rotation about the axis, written for row vectors.
    Transform3D t;
    // For the z axis and a quarter turn this gives m12 = 1 and m21 = -1, so (1, 0) goes to (0, 1),
    // as with the flat rotation.
    t.m11 = c + x * x * k;
    t.m12 = x * y * k + z * s;
    t.m13 = x * z * k - y * s;
    t.m21 = y * x * k - z * s;
    t.m22 = c + y * y * k;
    t.m23 = y * z * k + x * s;
    t.m31 = z * x * k + y * s;
    t.m32 = z * y * k - x * s;
    t.m33 = c + z * z * k;
    return t;
}

Transform3D Transform3D::makeAffine(const AffineTransform& a)
{
    Transform3D t;
    t.m11 = a.a;
    t.m12 = a.b;
    t.m21 = a.c;
    t.m22 = a.d;
    // The flat offset moves from the third row to the fourth, where a 4x4 transform keeps its
    // translation.
    t.m41 = a.tx;
    t.m42 = a.ty;
    return t;
}

Transform3D Transform3D::makePerspective(double distance)
{
    Transform3D t;
    // Makes w = 1 - z / distance. At distance 500 a point with z = 100 gets w = 0.8 and is drawn
    // 1.25 times as large. A distance of zero means no perspective.
    if (distance != 0)
        t.m34 = -1.0 / distance;
    return t;
}

Transform3D Transform3D::concat(const Transform3D& then) const
{
    return fromMatrix(multiply(toMatrix(*this), toMatrix(then)));
}

// True when depth and perspective play no part. The comparison is exact, so even a tiny rounding
// remainder makes it false.
bool Transform3D::isAffine() const
{
    return m13 == 0 && m14 == 0 && m23 == 0 && m24 == 0 && m31 == 0 && m32 == 0 && m33 == 1 && m34 == 0 && m43 == 0 && m44 == 1;
}

std::vector<double> Transform3D::projective2D() const
{
    // Leaves out the third row and column: flat content has z = 0, and the resulting depth is not
    // needed to place it. The nine values run row by row.
    return {m11, m12, m14, m21, m22, m24, m41, m42, m44};
}

bool Transform3D::projectPoint(Point p, Point* out) const
{
    double w = p.x * m14 + p.y * m24 + m44;
    // At or behind the eye, dividing by w would give huge or mirrored positions. `out` is not
    // written then.
    if (w <= 1e-9)
        return false;
    *out = {(p.x * m11 + p.y * m21 + m41) / w, (p.x * m12 + p.y * m22 + m42) / w};
    return true;
}

// Progress is not clamped, so values outside 0...1 carry on past the ends.
Transform3D interpolate(const Transform3D& from, const Transform3D& to, double progress)
{
    // Returned as it is, which spares the work and the rounding of taking it apart.
    if (from == to)
        return from;
    Decomposed a;
    Decomposed b;
    // When either end cannot be taken apart, as with a scale of zero, the result jumps from one to
    // the other at the halfway point.
    if (!decompose(from, &a) || !decompose(to, &b))
        return progress < 0.5 ? from : to;

    Decomposed r;
    for (int i = 0; i < 3; ++i) {
        r.translation[i] = a.translation[i] + (b.translation[i] - a.translation[i]) * progress;
        r.scale[i] = a.scale[i] + (b.scale[i] - a.scale[i]) * progress;
        r.skew[i] = a.skew[i] + (b.skew[i] - a.skew[i]) * progress;
    }
    for (int i = 0; i < 4; ++i)
        r.perspective[i] = a.perspective[i] + (b.perspective[i] - a.perspective[i]) * progress;

    // Spherical interpolation of the rotations along the shorter arc.
    auto qa = a.quaternion;
    auto qb = b.quaternion;
    double cosine = qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3];
    // A quaternion and its negative are the same rotation; flipping one end picks the shorter way
    // round.
    if (cosine < 0) {
        for (auto& v : qb)
            v = -v;
        cosine = -cosine;
    }
    double wa = 1 - progress;
    double wb = progress;
    // For nearly equal rotations the sine approaches zero and the division turns unstable, so the
    // linear weights stay. Otherwise, halfway through a quarter turn the quaternions are 45
    // degrees apart and both weights are 0.383 / 0.707 = 0.541.
    if (cosine < 0.9999) {
        double angle = std::acos(std::min(cosine, 1.0));
        double sine = std::sin(angle);
        wa = std::sin((1 - progress) * angle) / sine;
        wb = std::sin(progress * angle) / sine;
    }
    double length = 0;
    for (int i = 0; i < 4; ++i) {
        r.quaternion[i] = qa[i] * wa + qb[i] * wb;
        length += r.quaternion[i] * r.quaternion[i];
    }
    // Linear weights leave the quaternion slightly short, and recompose() builds a pure rotation
    // only from one of length 1.
    length = std::sqrt(length);
    if (length > 0)
        for (auto& v : r.quaternion)
            v /= length;
    return recompose(r);
}

} // namespace ui
