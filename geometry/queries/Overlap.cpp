#include "geometry/queries/Overlap.h"

#include <cmath>

#include "geometry/math/Constants.h"
#include "geometry/math/MgcMatrix3.h"
#include "geometry/queries/Distance.h"

using Mgc::MgcVector3;

namespace {

// Projection interval of a triangle on a direction: min = max = the first
// value, then each further value lowers min or, failing that, raises max.
void projectTriangle(const MgcVector3 tri[3], const MgcVector3& direction, double& lo, double& hi)
{
    lo = hi = direction.Dot(tri[0]);
    for (int i = 1; i < 3; ++i) {
        double d = direction.Dot(tri[i]);
        if (d < lo)
            lo = d;
        else if (d > hi)
            hi = d;
    }
}

// True when the two triangles' projections on the direction are disjoint.
bool separatedOn(const MgcVector3& direction, const MgcVector3 tri0[3], const MgcVector3 tri1[3])
{
    double lo0, hi0, lo1, hi1;
    projectTriangle(tri0, direction, lo0, hi0);
    projectTriangle(tri1, direction, lo1, hi1);
    return hi0 < lo1 || hi1 < lo0;
}

// Coplanar triangles: the in-plane normals of every edge of both.
bool coplanarTrianglesOverlap(const MgcVector3 tri0[3], const MgcVector3& N0, const MgcVector3 tri1[3],
                              const MgcVector3& N1, const MgcVector3 E[3], const MgcVector3 F[3])
{
    for (int i = 0; i < 3; ++i)
        if (separatedOn(N0.Cross(E[i]), tri0, tri1))
            return false;
    for (int i = 0; i < 3; ++i)
        if (separatedOn(N1.Cross(F[i]), tri0, tri1))
            return false;
    return true;
}

void triangleEdges(const MgcVector3 tri[3], MgcVector3 edges[3])
{
    edges[0] = tri[1] - tri[0];
    edges[1] = tri[2] - tri[1];
    edges[2] = tri[0] - tri[2];
}

// Outward test of one prism side: the edge from `from` to `to`, the vertex
// `reference` on the polygon's inner side.
bool outsideEdge(const MgcVector3& p, const MgcVector3& from, const MgcVector3& to, const MgcVector3& reference,
                 const MgcVector3& normal)
{
    MgcVector3 m = (to - from).Cross(normal);
    m.Unitize(MgcVector3::UNITIZE_TOLERANCE);
    if ((reference - to).Dot(m) > zyk::kTolerance)
        m = -m;
    MgcVector3 u = p - to;
    u.Unitize(MgcVector3::UNITIZE_TOLERANCE);
    return u.Dot(m) >= zyk::kTolerance;
}

// Row i of the oriented-box test's axis products: c_j = A_i . B_j, their
// absolute values, and A_i . D, each dot product summed x, y, z.
struct AxisRow {
    double c0, c1, c2;
    double absC0, absC1, absC2;
    double AD;
};

inline AxisRow axisRow(const Mgc::MgcMatrix3& Ra, int i, const Mgc::MgcMatrix3& Rb, const MgcVector3& D)
{
    AxisRow row;
    row.c0 = Ra(0, i) * Rb(0, 0) + Ra(1, i) * Rb(1, 0) + Ra(2, i) * Rb(2, 0);
    row.c1 = Ra(0, i) * Rb(0, 1) + Ra(1, i) * Rb(1, 1) + Ra(2, i) * Rb(2, 1);
    row.c2 = Ra(0, i) * Rb(0, 2) + Ra(1, i) * Rb(1, 2) + Ra(2, i) * Rb(2, 2);
    row.absC0 = std::fabs(row.c0);
    row.absC1 = std::fabs(row.c1);
    row.absC2 = std::fabs(row.c2);
    row.AD = Ra(0, i) * D.x + Ra(1, i) * D.y + Ra(2, i) * D.z;
    return row;
}

}  // namespace

bool pointsInFrontOfPlane(const MgcVector3* points, const unsigned& count, const MgcVector3& planePoint,
                          const MgcVector3& normal)
{
    for (unsigned i = 0; i < count; ++i)
        if ((points[i] - planePoint).Dot(normal) < -zyk::kTolerance)
            return false;
    return true;
}

bool isDegenerateTriangle(const MgcVector3& p0, const MgcVector3& p1, const MgcVector3& p2, bool relative,
                          double tolerance)
{
    double g = (p0 - p2).SquaredLength();
    double h = (p0 - p1).SquaredLength();
    double f = (p1 - p2).SquaredLength();
    if (g < zyk::kTolerance || h < zyk::kTolerance || f < zyk::kTolerance)
        return true;

    double L;
    if (g > std::fmax(h, f))
        L = g;
    else if (h > f)
        L = h;
    else
        L = f;

    // The longest edge (first of p0-p2, p0-p1, p1-p2 on equal lengths) and
    // the vertex opposite it.
    MgcVector3 e, w;
    if (L == g) {
        e = p0 - p2;
        w = p1 - (p0 + p2) * 0.5;
    } else if (L == h) {
        e = p0 - p1;
        w = p2 - (p0 + p1) * 0.5;
    } else {
        e = p1 - p2;
        w = p0 - (p1 + p2) * 0.5;
    }
    MgcVector3 perpendicular = w - (e * w.Dot(e)) / L;
    double q = perpendicular.SquaredLength();
    double tolSq = tolerance * tolerance;
    if (relative)
        return tolSq * L > q;
    return tolSq > q;
}

bool segmentsParallel(const MgcVector3& a0, const MgcVector3& a1, const MgcVector3& b0, const MgcVector3& b1)
{
    return (a1 - a0).Cross(b1 - b0).SquaredLength() < zyk::kTolerance;
}

bool segmentsIntersect(const MgcVector3& a0, const MgcVector3& a1, const MgcVector3& b0, const MgcVector3& b1)
{
    MgcVector3 a = a1 - a0;
    MgcVector3 b = b1 - b0;
    MgcVector3 n = a.Cross(b);
    MgcVector3 offset = b0 - a0;

    if (n.SquaredLength() >= zyk::kTolerance) {
        n.Unitize(MgcVector3::UNITIZE_TOLERANCE);
        if (std::fabs(offset.Dot(n)) > zyk::kTolerance)
            return false;  // not coplanar
        // Products are compared with the tolerance, not 0: touching and nearly
        // touching segments count as crossing.
        MgcVector3 e = n.Cross(a);
        e.Unitize(MgcVector3::UNITIZE_TOLERANCE);
        if (offset.Dot(e) * (b1 - a0).Dot(e) > zyk::kTolerance)
            return false;
        MgcVector3 e2 = n.Cross(b);
        e2.Unitize(MgcVector3::UNITIZE_TOLERANCE);
        if (offset.Dot(e2) * (b0 - a1).Dot(e2) > zyk::kTolerance)
            return false;
        return true;
    }

    // Parallel: collinear, with overlapping projections on a.
    double aa = a.SquaredLength();
    MgcVector3 perpendicular = offset;
    if (aa > 0.0)
        perpendicular = offset - a * (offset.Dot(a) / aa);
    if (perpendicular.SquaredLength() > zyk::kTolerance)
        return false;
    double pb0 = b0.Dot(a);
    double pb1 = b1.Dot(a);
    double lo = std::fmin(pb0, pb1);
    double hi = std::fmax(pb0, pb1);
    return lo <= a1.Dot(a) && a0.Dot(a) <= hi;
}

bool testBoxBox(const ZYKbox& a, const ZYKbox& b)
{
    // Axis k of a box is column k of its axes; the dot products read the
    // entries in place, summed x, y, z. Every product, sum and comparison is
    // written out (no loops over arrays), which keeps the values in registers.
    const Mgc::MgcMatrix3& Ra = a.axes;
    const Mgc::MgcMatrix3& Rb = b.axes;
    const double ea0 = a.extents[0], ea1 = a.extents[1], ea2 = a.extents[2];
    const double eb0 = b.extents[0], eb1 = b.extents[1], eb2 = b.extents[2];
    const MgcVector3 D = b.center - a.center;

    // Face axes of a. Row i of the axis products is made when axis i is
    // tested, so a box pair separated on an early axis skips the rest; the
    // face axes of b and the edge axes read all nine.
    const AxisRow r0 = axisRow(Ra, 0, Rb, D);
    if (std::fabs(r0.AD) > ea0 + eb0 * r0.absC0 + eb1 * r0.absC1 + eb2 * r0.absC2)
        return false;
    const AxisRow r1 = axisRow(Ra, 1, Rb, D);
    if (std::fabs(r1.AD) > ea1 + eb0 * r1.absC0 + eb1 * r1.absC1 + eb2 * r1.absC2)
        return false;
    const AxisRow r2 = axisRow(Ra, 2, Rb, D);
    if (std::fabs(r2.AD) > ea2 + eb0 * r2.absC0 + eb1 * r2.absC1 + eb2 * r2.absC2)
        return false;

    // Face axes of b.
    if (std::fabs(Rb(0, 0) * D.x + Rb(1, 0) * D.y + Rb(2, 0) * D.z) >
        eb0 + ea0 * r0.absC0 + ea1 * r1.absC0 + ea2 * r2.absC0)
        return false;
    if (std::fabs(Rb(0, 1) * D.x + Rb(1, 1) * D.y + Rb(2, 1) * D.z) >
        eb1 + ea0 * r0.absC1 + ea1 * r1.absC1 + ea2 * r2.absC1)
        return false;
    if (std::fabs(Rb(0, 2) * D.x + Rb(1, 2) * D.y + Rb(2, 2) * D.z) >
        eb2 + ea0 * r0.absC2 + ea1 * r1.absC2 + ea2 * r2.absC2)
        return false;

    // Edge cross products A_i x B_j. Parallel edges give projection 0 and
    // radius 0 and never separate.
    if (std::fabs(r1.c0 * r2.AD - r2.c0 * r1.AD) > ea1 * r2.absC0 + ea2 * r1.absC0 + eb1 * r0.absC2 + eb2 * r0.absC1)
        return false;
    if (std::fabs(r1.c1 * r2.AD - r2.c1 * r1.AD) > ea1 * r2.absC1 + ea2 * r1.absC1 + eb0 * r0.absC2 + eb2 * r0.absC0)
        return false;
    if (std::fabs(r1.c2 * r2.AD - r2.c2 * r1.AD) > ea1 * r2.absC2 + ea2 * r1.absC2 + eb0 * r0.absC1 + eb1 * r0.absC0)
        return false;

    if (std::fabs(r2.c0 * r0.AD - r0.c0 * r2.AD) > ea0 * r2.absC0 + ea2 * r0.absC0 + eb1 * r1.absC2 + eb2 * r1.absC1)
        return false;
    if (std::fabs(r2.c1 * r0.AD - r0.c1 * r2.AD) > ea0 * r2.absC1 + ea2 * r0.absC1 + eb0 * r1.absC2 + eb2 * r1.absC0)
        return false;
    if (std::fabs(r2.c2 * r0.AD - r0.c2 * r2.AD) > ea0 * r2.absC2 + ea2 * r0.absC2 + eb0 * r1.absC1 + eb1 * r1.absC0)
        return false;

    if (std::fabs(r0.c0 * r1.AD - r1.c0 * r0.AD) > ea0 * r1.absC0 + ea1 * r0.absC0 + eb1 * r2.absC2 + eb2 * r2.absC1)
        return false;
    if (std::fabs(r0.c1 * r1.AD - r1.c1 * r0.AD) > ea0 * r1.absC1 + ea1 * r0.absC1 + eb0 * r2.absC2 + eb2 * r2.absC0)
        return false;
    if (std::fabs(r0.c2 * r1.AD - r1.c2 * r0.AD) > ea0 * r1.absC2 + ea1 * r0.absC2 + eb0 * r2.absC1 + eb1 * r2.absC0)
        return false;

    return true;
}

bool testTriTri(const MgcVector3 tri0[3], const MgcVector3& N0, const MgcVector3 tri1[3], const MgcVector3& N1)
{
    double lo, hi;
    double d0 = N0.Dot(tri0[0]);
    projectTriangle(tri1, N0, lo, hi);
    if (d0 < lo || d0 > hi)
        return false;

    MgcVector3 E[3], F[3];
    triangleEdges(tri0, E);
    triangleEdges(tri1, F);

    if (N0.Cross(N1).SquaredLength() >= zyk::kTolerance) {
        double d1 = N1.Dot(tri1[0]);
        projectTriangle(tri0, N1, lo, hi);
        if (d1 < lo || d1 > hi)
            return false;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (separatedOn(E[j].Cross(F[i]), tri0, tri1))
                    return false;
        return true;
    }
    return coplanarTrianglesOverlap(tri0, N0, tri1, N1, E, F);
}

bool testTriTriTolerance(const MgcVector3 tri0[3], const MgcVector3& N0, const MgcVector3 tri1[3], const MgcVector3& N1,
                         double tolerance)
{
    double lo, hi;
    double d0 = N0.Dot(tri0[0]);
    projectTriangle(tri1, N0, lo, hi);
    if (d0 < lo - tolerance || d0 > hi + tolerance)
        return false;

    MgcVector3 E[3], F[3];
    triangleEdges(tri0, E);
    triangleEdges(tri1, F);

    if (N0.Cross(N1).SquaredLength() >= zyk::kTolerance) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (separatedOn(E[j].Cross(F[i]), tri0, tri1))
                    return false;
        return true;
    }
    return coplanarTrianglesOverlap(tri0, N0, tri1, N1, E, F);
}

bool testCapsuleCapsule(const ZYKcapsule& a, const ZYKcapsule& b)
{
    MgcVector3 halfA = a.axis * (0.5 * a.length);
    MgcVector3 halfB = b.axis * (0.5 * b.length);
    double s, t;
    double distSq = distanceSq_seg2seg(a.center - halfA, a.center + halfA, b.center - halfB, b.center + halfB, s, t);
    double reach = a.radius + b.radius;
    return distSq <= reach * reach;
}

bool testCapsuleTriangle(const ZYKcapsule& c, const MgcVector3 tri[3], const MgcVector3& normal)
{
    MgcVector3 half = c.axis * (0.5 * c.length);
    MgcVector3 P = c.center + half;
    MgcVector3 Q = c.center - half;
    double distSq;
    if (c.axis.SquaredLength() > zyk::kTolerance) {
        double u, s, t;
        distSq = distanceSq_seg2tri(P, Q, tri, normal, u, s, t);
    } else {
        double s, t;
        distSq = distanceSq_pnt2tri(P, tri, s, t);
    }
    return distSq < c.radius * c.radius;
}

bool pointInPolygonPrism(const MgcVector3& p, const MgcVector3* polygon, const unsigned& count,
                         const MgcVector3& normal, int& failedEdge)
{
    for (unsigned k = 0; k < count; ++k) {
        const MgcVector3& from = polygon[k];
        const MgcVector3& to = polygon[(k + 1) % count];
        const MgcVector3& reference = polygon[(k + 2) % count];
        if (outsideEdge(p, from, to, reference, normal)) {
            failedEdge = static_cast<int>(k);
            return false;
        }
    }
    return true;
}

bool pointInTrianglePrism(const MgcVector3& p, const MgcVector3 tri[3], const MgcVector3& normal, int& edge)
{
    for (int k = 0; k < 3; ++k) {
        if (outsideEdge(p, tri[k], tri[(k + 1) % 3], tri[(k + 2) % 3], normal)) {
            edge = k;
            return false;
        }
    }
    edge = -1;
    return true;
}

int triangleEdgeIndex(const int pair[2], int t0, int t1, int t2)
{
    auto is = [&](int u, int v) { return (pair[0] == u && pair[1] == v) || (pair[0] == v && pair[1] == u); };
    if (is(t0, t1))
        return 0;
    if (is(t1, t2))
        return 1;
    if (is(t0, t2))
        return 2;
    return -1;
}

bool pointsAgainstNormal(const MgcVector3& n, const MgcVector3& a, const MgcVector3& b)
{
    MgcVector3 d = b - a;
    d.Unitize(MgcVector3::UNITIZE_TOLERANCE);
    return d.Dot(n) < -zyk::kTolerance;
}
