/*
 * Bounds a point set by an oriented box, a capsule or an axis-aligned box, and builds orthonormal
 * frames from a direction. The overloads with and without an index list wrap their input in a
 * PointSource and share one routine for each shape. The oriented box and the capsule take their
 * axes from a statistical fit, then go over the points again to make the shape tight about those
 * axes. The capsule also uses generateOrthonormalBasis to measure distances across its axis. No
 * state is kept between calls.
 */
#include "geometry/queries/Containment.h"

#include <cmath>

#include "geometry/math/Constants.h"
#include "geometry/queries/PointSetFitting.h"

namespace {

// The Gaussian fit of the points (zero when there are none) and their range
// along its first `axes` axes, measured from the fit's centre.
struct FitRanges {
    ZYKbox box{};
    // Filled only for a non-empty set: the empty case returns before the axes are copied from the
    // box.
    Mgc::MgcVector3 axis[3];
    double lo[3] = {0.0, 0.0, 0.0};
    double hi[3] = {0.0, 0.0, 0.0};
};

// The fit fixes centre and axes first, then the points are projected on the first `axes` axes. The
// ranges of the remaining axes stay zero, so a caller may use only those it asked for.
FitRanges fitAndRanges(unsigned count, const PointSource& pts, int axes)
{
    FitRanges fit;
    ZYKbox& box = fit.box;
    if (count == 0) {
        gaussPointsFit(0, pts.points, box);
        return fit;
    }
    if (pts.indices)
        gaussPointsFit(count, pts.indices, pts.points, box);
    else
        gaussPointsFit(count, pts.points, box);

    for (int i = 0; i < 3; ++i)
        fit.axis[i] = box.axes.GetColumn(i);
    double* lo = fit.lo;
    double* hi = fit.hi;
    {
        // The first point seeds both bounds, so lo <= hi holds from the start. The else-if in the
        // loop relies on that: no value can then pass both bounds.
        const Mgc::MgcVector3 d = pts[0] - box.center;
        for (int i = 0; i < axes; ++i)
            lo[i] = hi[i] = d.Dot(fit.axis[i]);
    }
    for (unsigned k = 1; k < count; ++k) {
        const Mgc::MgcVector3 d = pts[k] - box.center;
        for (int i = 0; i < axes; ++i) {
            const double y = d.Dot(fit.axis[i]);
            if (y < lo[i])
                lo[i] = y;
            else if (y > hi[i])
                hi[i] = y;
        }
    }
    return fit;
}

ZYKbox orientedBox(unsigned count, const PointSource& pts)
{
    FitRanges fit = fitAndRanges(count, pts, 3);
    ZYKbox& box = fit.box;
    if (count == 0)
        return box;
    const Mgc::MgcVector3* axis = fit.axis;
    const double* lo = fit.lo;
    const double* hi = fit.hi;
    // The ranges are relative to the fit's centre, so their midpoints give the move to the tight
    // centre. A range of -1 to 3 on one axis shifts the centre by 1 along it and gives a half
    // extent of 2.
    const Mgc::MgcVector3 shift =
        axis[0] * (0.5 * (lo[0] + hi[0])) + axis[1] * (0.5 * (lo[1] + hi[1])) + axis[2] * (0.5 * (lo[2] + hi[2]));
    box.center = box.center + shift;
    for (int i = 0; i < 3; ++i)
        box.extents[i] = 0.5 * (hi[i] - lo[i]);
    return box;
}

// Fits the line, takes the largest distance from it as the radius, then looks for the shortest
// segment that still covers each point. The radius must be final before the second loop, since
// every interval there depends on it.
void capsule(unsigned count, const PointSource& pts, Mgc::MgcVector3& end0, Mgc::MgcVector3& end1, double& radius)
{
    if (count == 0) {
        end0 = end1 = Mgc::MgcVector3(0.0, 0.0, 0.0);
        radius = 0.0;
        return;
    }
    Mgc::MgcVector3 origin, direction;
    if (pts.indices)
        orthogonalLineFit(static_cast<int>(count), pts.indices, pts.points, origin, direction);
    else
        orthogonalLineFit(static_cast<int>(count), pts.points, origin, direction);

    // Radius: the largest distance of a point from the fitted line.
    double radiusSq = 0.0;
    const double dd = direction.Dot(direction);
    for (unsigned i = 0; i < count; ++i) {
        const Mgc::MgcVector3& p = pts[i];
        const double t = (p - origin).Dot(direction) / dd;
        const Mgc::MgcVector3 offset = origin + direction * t - p;
        const double sq = offset.SquaredLength();
        if (sq > radiusSq)
            radiusSq = sq;
    }

    Mgc::MgcVector3 w = direction;
    w.Unitize();
    Mgc::MgcVector3 u, v;
    // With u and v across the axis, pu^2 + pv^2 below is a point's squared distance from the line,
    // and pw is its coordinate along it.
    generateOrthonormalBasis(w, u, v);

    // Shortest segment: each point p at axial coordinate a and distance d from
    // the axis is covered by segment parameters in [a - h, a + h] with
    // h = sqrt(r^2 - d^2); the segment must reach into every such interval.
    double tMin = zyk::kFloatMax;
    double tMax = -zyk::kFloatMax;
    for (unsigned i = 0; i < count; ++i) {
        const Mgc::MgcVector3 d = pts[i] - origin;
        const double pu = u.Dot(d);
        const double pv = v.Dot(d);
        const double pw = w.Dot(d);
        // For the farthest point the difference is about zero and rounding can make it negative;
        // fabs keeps the root real. With radius 5, points at distance 4 and axial coordinates 0
        // and 10 have h = 3 and intervals [-3, 3] and [7, 13], so the segment runs from 3 to 7.
        const double h = std::sqrt(std::fabs(radiusSq - (pv * pv + pu * pu)));
        if (pw + h < tMin)
            tMin = pw + h;
        if (pw - h > tMax)
            tMax = pw - h;
    }

    // tMin is the smallest upper end of the intervals and tMax the largest lower end; tMin < tMax
    // means that no single parameter lies in all of them. Both are measured along the unit vector
    // w but applied to direction, so the fit has to return a unit direction.
    if (tMin < tMax) {
        end0 = origin + direction * tMin;
        end1 = origin + direction * tMax;
    } else {
        // Every point fits in one sphere about the axis.
        end0 = end1 = origin + direction * (0.5 * (tMin + tMax));
    }
    radius = std::sqrt(radiusSq);
}

// The count is signed here, and a negative one is treated as empty. Seeding both corners with the
// first point keeps minimum <= maximum, as the else-if needs.
ZYKAAbox aaBox(int count, const PointSource& pts)
{
    ZYKAAbox box{};
    if (count <= 0)
        return box;
    box.minimum = pts[0];
    box.maximum = pts[0];
    for (int k = 1; k < count; ++k) {
        const Mgc::MgcVector3& p = pts[static_cast<unsigned>(k)];
        for (int i = 0; i < 3; ++i) {
            if (p[i] < box.minimum[i])
                box.minimum[i] = p[i];
            else if (p[i] > box.maximum[i])
                box.maximum[i] = p[i];
        }
    }
    return box;
}

}  // namespace

ZYKbox containOrientedBox(unsigned count, const Mgc::MgcVector3* points)
{
    return orientedBox(count, PointSource{nullptr, points});
}

ZYKbox containOrientedBox(unsigned count, const unsigned* indices, const Mgc::MgcVector3* points)
{
    return orientedBox(count, PointSource{indices, points});
}

// Projects on axis 0 alone and halves the range just as orientedBox does, so the two values agree.
// With no points both give the fit's own extent.
double containOrientedBoxFirstExtent(unsigned count, const Mgc::MgcVector3* points)
{
    const FitRanges fit = fitAndRanges(count, PointSource{nullptr, points}, 1);
    return count == 0 ? fit.box.extents[0] : 0.5 * (fit.hi[0] - fit.lo[0]);
}

void containCapsule(unsigned count, const Mgc::MgcVector3* points, Mgc::MgcVector3& end0, Mgc::MgcVector3& end1,
                    double& radius)
{
    capsule(count, PointSource{nullptr, points}, end0, end1, radius);
}

void containCapsule(unsigned count, const unsigned* indices, const Mgc::MgcVector3* points, Mgc::MgcVector3& end0,
                    Mgc::MgcVector3& end1, double& radius)
{
    capsule(count, PointSource{indices, points}, end0, end1, radius);
}

ZYKAAbox containAABox(int count, const Mgc::MgcVector3* points)
{
    return aaBox(count, PointSource{nullptr, points});
}

ZYKAAbox containAABox(int count, const unsigned* indices, const Mgc::MgcVector3* points)
{
    return aaBox(count, PointSource{indices, points});
}

ZYKbox makeBox(const Mgc::MgcMatrix3& axes, const Mgc::MgcVector3& centre, const Mgc::MgcVector3& halfExtents)
{
    ZYKbox box{};
    box.axes = axes;
    box.center = centre;
    box.extents[0] = halfExtents.x;
    box.extents[1] = halfExtents.y;
    box.extents[2] = halfExtents.z;
    return box;
}

// Drops the smaller of |x| and |y|, so for a unit w the sum under the root is at least 1/2 and the
// division is well conditioned. For example, w = (0, 0, 1) gives u = (-1, 0, 0) and v = (0, -1,
// 0). The frame is right-handed: u x v = w.
void generateOrthonormalBasis(const Mgc::MgcVector3& w, Mgc::MgcVector3& u, Mgc::MgcVector3& v)
{
    if (std::fabs(w.x) >= std::fabs(w.y)) {
        const double s = 1.0 / std::sqrt(w.x * w.x + w.z * w.z);
        u = Mgc::MgcVector3(-w.z * s, 0.0, w.x * s);
    } else {
        const double s = 1.0 / std::sqrt(w.y * w.y + w.z * w.z);
        u = Mgc::MgcVector3(0.0, w.z * s, -w.y * s);
    }
    v = w.Cross(u);
}

void frameFromDirection(const Mgc::MgcVector3& direction, Mgc::MgcMatrix3& frame)
{
    Mgc::MgcVector3 w = direction;
    // The margin leaves a unit vector with rounding error as it is. A shorter vector is not
    // rescaled either: u still comes out with unit length, but v and w carry the shorter length.
    if (w.SquaredLength() > 1.00001)
        w.Unitize();
    Mgc::MgcVector3 u, v;
    generateOrthonormalBasis(w, u, v);
    frame = Mgc::MgcMatrix3(u.x, u.y, u.z, v.x, v.y, v.z, w.x, w.y, w.z);
}

void axisProjectionRange(const Mgc::MgcVector3& x, const Mgc::MgcVector3 axes[3], double& min, double& max)
{
    // With the coordinate axes, x = (3, -1, 2) gives min = -1 and max = 3.
    min = max = x.Dot(axes[0]);
    for (int i = 1; i < 3; ++i) {
        const double p = x.Dot(axes[i]);
        if (p < min)
            min = p;
        else if (p > max)
            max = p;
    }
}
