#include "geometry/queries/Overlap.h"

#include <cmath>

#include "geometry/math/Constants.h"
#include "geometry/math/DoublePair.h"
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

// The bits of a DoublePair, two 64-bit integers side by side.
using LaneBits = long long __attribute__((vector_size(16)));

// |x| per lane: the sign bit cleared, as std::fabs does.
inline DoublePair absLanes(DoublePair v)
{
    return DoublePair(LaneBits(v) & LaneBits{0x7fffffffffffffffLL, 0x7fffffffffffffffLL});
}

inline DoublePair swapLanes(DoublePair v)
{
    return DoublePair{v[1], v[0]};
}

// True when lhs > rhs in either lane.
inline bool eitherGreater(DoublePair lhs, DoublePair rhs)
{
    const LaneBits greater = lhs > rhs;
#if defined(__SSE2__)
    // A lane's comparison is all ones or all zeros; its sign bit says which.
    return _mm_movemask_pd(__m128d(greater)) != 0;
#else
    return (greater[0] | greater[1]) != 0;
#endif
}

// Row i of the oriented-box test's axis products, c_j = A_i . B_j and
// A_i . D, each dot product summed x, y, z: lanes (c_0, c_1) and (c_2, A_i . D),
// with |c_0|, |c_1| beside them.
struct AxisRow {
    DoublePair c01;
    DoublePair c2AD;
    DoublePair absC01;
    double c2() const { return c2AD[0]; }
    double AD() const { return c2AD[1]; }
    double absC0() const { return absC01[0]; }
    double absC1() const { return absC01[1]; }
    double absC2() const { return std::fabs(c2AD[0]); }
};

// The first half of row i: c_0 and c_1 with their absolute values. rb[k]
// holds B's row k, entries 0 and 1.
inline AxisRow axisRowHead(const Mgc::MgcMatrix3& Ra, int i, const DoublePair rb[3])
{
    AxisRow row;
    row.c01 = dotPair(splatPair(Ra(0, i)), splatPair(Ra(1, i)), splatPair(Ra(2, i)), rb[0], rb[1], rb[2]);
    row.absC01 = absLanes(row.c01);
    return row;
}

// The rest of row i: c_2 and A_i . D. tail[k] holds (B's row k entry 2, D's
// component k).
inline void completeAxisRow(AxisRow& row, const Mgc::MgcMatrix3& Ra, int i, const DoublePair tail[3])
{
    row.c2AD = dotPair(splatPair(Ra(0, i)), splatPair(Ra(1, i)), splatPair(Ra(2, i)), tail[0], tail[1], tail[2]);
}

// Edge axes of nearly parallel edges. The squared length of A_i x B_j is
// 1 - c_ij^2 = c_uj^2 + c_wj^2 (u, w the other two axes of a). Frames that
// are meant to share a direction (a body that has not turned since its box
// was fitted in world axes, against the ground's slab) meet with products of
// rounding size, about 1e-17, in place of zeros. On such an axis the
// projection and the radius are both of that size, and the projection is
// made of products of the whole offset D with entries that are not exactly
// orthonormal: its rounding can exceed the radius however deep the boxes
// overlap, and a box would never meet the ground. Below this squared length
// (edges within 1e-10 rad of parallel) the axis is taken as that of parallel
// edges, which never separates; the face axes decide.
constexpr double kParallelEdgeAxisSq = 1e-20;

// Whether the edge axis with products c_uj, c_wj may separate the boxes.
inline bool edgeAxisHasLength(double cu, double cw)
{
    return cu * cu + cw * cw >= kParallelEdgeAxisSq;
}

// Edge axes A_i x B_0 and A_i x B_1 side by side, for the rows u, w of the
// other two axes of a (projection u.c_j w.AD - w.c_j u.AD) and the radius
// eaP |p.c_j| + eaQ |q.c_j| + (eb1, eb0) |k.c_2| + eb2 |k.c_(1-j)|, k the
// row of axis i. A lane whose axis is that of parallel edges does not
// separate.
inline bool edgePairSeparates(const AxisRow& u, const AxisRow& w, double eaP, const AxisRow& p, double eaQ,
                              const AxisRow& q, const AxisRow& k, DoublePair eb10, double eb2)
{
    const DoublePair projection = absLanes(u.c01 * splatPair(w.AD()) - w.c01 * splatPair(u.AD()));
    const DoublePair radius = splatPair(eaP) * p.absC01 + splatPair(eaQ) * q.absC01 + eb10 * splatPair(k.absC2()) +
                              splatPair(eb2) * swapLanes(k.absC01);
    if (!eitherGreater(projection, radius))
        return false;
    for (int j = 0; j < 2; ++j)
        if (projection[j] > radius[j] && edgeAxisHasLength(u.c01[j], w.c01[j]))
            return true;
    return false;
}

// The edge axis A_i x B_2, for the rows u, w of the other two axes of a.
inline bool edgeAxisTwoSeparates(const AxisRow& u, const AxisRow& w, double radius)
{
    return std::fabs(u.c2() * w.AD() - w.c2() * u.AD()) > radius && edgeAxisHasLength(u.c2(), w.c2());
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
    return alongLineOverlap(b0.Dot(a), b1.Dot(a), a0.Dot(a), a1.Dot(a));
}

namespace {

// testBoxBox of the boxes with `grow` added to each of their extents (the
// sums made as a grown copy's would be), or of the boxes as they stand.
template <bool grown>
[[gnu::always_inline]] inline bool boxesMeet(const ZYKbox& a, const ZYKbox& b, double grow)
{
    // Axis k of a box is column k of its axes; the dot products read the
    // entries in place, summed x, y, z. Products that share their factors'
    // place in the sums go two at a time (b's columns 0 and 1 side by side),
    // each lane in the order of the scalar expression it stands for; column 2
    // goes alone. Which axis a pair is found separated on first does not
    // matter: the answer is whether any axis separates them.
    const Mgc::MgcMatrix3& Ra = a.axes;
    const Mgc::MgcMatrix3& Rb = b.axes;
    auto extent = [grow](const ZYKbox& box, int k) { return grown ? box.extents[k] + grow : box.extents[k]; };
    const double ea0 = extent(a, 0), ea1 = extent(a, 1), ea2 = extent(a, 2);
    const double eb0 = extent(b, 0), eb1 = extent(b, 1), eb2 = extent(b, 2);
    const DoublePair eb01 = grown ? DoublePair{eb0, eb1} : loadPair(b.extents);
    const MgcVector3 D = b.center - a.center;
    const double* rb = Rb;
    const DoublePair rb01[3] = {loadPair(rb), loadPair(rb + 3), loadPair(rb + 6)};
    const DoublePair tail[3] = {DoublePair{rb[2], D.x}, DoublePair{rb[5], D.y}, DoublePair{rb[8], D.z}};

    // Face axes 0 and 1 of b first, side by side: of the pairs a box pile
    // asks about, they part the most, and they need only c_0 and c_1 of each
    // row. The rest of a row is made when a's face axis of that row is
    // tested, so a pair separated there skips the others; b's face axis 2 and
    // the edge axes read all nine.
    AxisRow r0 = axisRowHead(Ra, 0, rb01);
    AxisRow r1 = axisRowHead(Ra, 1, rb01);
    AxisRow r2 = axisRowHead(Ra, 2, rb01);
    const DoublePair bD01 =
        absLanes(dotPair(rb01[0], rb01[1], rb01[2], splatPair(D.x), splatPair(D.y), splatPair(D.z)));
    if (eitherGreater(bD01, eb01 + splatPair(ea0) * r0.absC01 + splatPair(ea1) * r1.absC01 +
                                splatPair(ea2) * r2.absC01))
        return false;

    // Nothing is stored, but the compiler must now read a's axes again rather
    // than keep their entries from above: holding them would mean saving them
    // on the stack on the way to the early return above, which many pairs take.
    asm volatile("" ::: "memory");

    // Face axes of a.
    completeAxisRow(r0, Ra, 0, tail);
    if (std::fabs(r0.AD()) > ea0 + eb0 * r0.absC0() + eb1 * r0.absC1() + eb2 * r0.absC2())
        return false;
    completeAxisRow(r1, Ra, 1, tail);
    if (std::fabs(r1.AD()) > ea1 + eb0 * r1.absC0() + eb1 * r1.absC1() + eb2 * r1.absC2())
        return false;
    completeAxisRow(r2, Ra, 2, tail);
    if (std::fabs(r2.AD()) > ea2 + eb0 * r2.absC0() + eb1 * r2.absC1() + eb2 * r2.absC2())
        return false;

    // Face axis 2 of b.
    if (std::fabs(Rb(0, 2) * D.x + Rb(1, 2) * D.y + Rb(2, 2) * D.z) >
        eb2 + ea0 * r0.absC2() + ea1 * r1.absC2() + ea2 * r2.absC2())
        return false;

    // Edge cross products A_i x B_j. Parallel edges give projection 0 and
    // radius 0 and never separate; nor do edges parallel within rounding
    // (kParallelEdgeAxisSq).
    const DoublePair eb10{eb1, eb0};
    if (edgePairSeparates(r1, r2, ea1, r2, ea2, r1, r0, eb10, eb2))
        return false;
    if (edgeAxisTwoSeparates(r1, r2, ea1 * r2.absC2() + ea2 * r1.absC2() + eb0 * r0.absC1() + eb1 * r0.absC0()))
        return false;

    if (edgePairSeparates(r2, r0, ea0, r2, ea2, r0, r1, eb10, eb2))
        return false;
    if (edgeAxisTwoSeparates(r2, r0, ea0 * r2.absC2() + ea2 * r0.absC2() + eb0 * r1.absC1() + eb1 * r1.absC0()))
        return false;

    if (edgePairSeparates(r0, r1, ea0, r1, ea1, r0, r2, eb10, eb2))
        return false;
    if (edgeAxisTwoSeparates(r0, r1, ea0 * r1.absC2() + ea1 * r0.absC2() + eb0 * r2.absC1() + eb1 * r2.absC0()))
        return false;

    return true;
}

}  // namespace

bool testBoxBox(const ZYKbox& a, const ZYKbox& b)
{
    return boxesMeet<false>(a, b, 0.0);
}

bool testBoxBoxGrown(const ZYKbox& a, const ZYKbox& b, double grow)
{
    return boxesMeet<true>(a, b, grow);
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
