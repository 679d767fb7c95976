#include "geometry/queries/Overlap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "geometry/queries/Distance.h"
#include "geometry/queries/PointInBox.h"
#include "support/TestMath.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {

ZYKbox makeTestBox(const MgcVector3& center, const MgcMatrix3& axes, double e0, double e1, double e2)
{
    ZYKbox box;
    box.center = center;
    box.axes = axes;
    box.extents[0] = e0;
    box.extents[1] = e1;
    box.extents[2] = e2;
    return box;
}

MgcVector3 toLocal(const ZYKbox& box, const MgcVector3& p)
{
    MgcVector3 d = p - box.center;
    return MgcVector3(box.axes.GetColumn(0).Dot(d), box.axes.GetColumn(1).Dot(d), box.axes.GetColumn(2).Dot(d));
}

void corners(const ZYKbox& box, MgcVector3 out[8])
{
    for (int i = 0; i < 8; ++i) {
        out[i] = box.center;
        for (int k = 0; k < 3; ++k)
            out[i] += box.axes.GetColumn(k) * (((i >> k) & 1) ? box.extents[k] : -box.extents[k]);
    }
}

bool insideLocal(const ZYKbox& box, const MgcVector3& local)
{
    for (int k = 0; k < 3; ++k)
        if (std::fabs(local[k]) > box.extents[k])
            return false;
    return true;
}

// Does the segment a-b cross a face of the box?
bool edgeCrossesFace(const ZYKbox& box, const MgcVector3& a, const MgcVector3& b)
{
    MgcVector3 la = toLocal(box, a), lb = toLocal(box, b);
    for (int k = 0; k < 3; ++k) {
        for (double sign : {-1.0, 1.0}) {
            double plane = sign * box.extents[k];
            double da = la[k] - plane, db = lb[k] - plane;
            if ((da > 0) == (db > 0) || da == db)
                continue;
            MgcVector3 x = la + (lb - la) * (da / (da - db));
            bool within = true;
            for (int m = 0; m < 3; ++m)
                if (m != k && std::fabs(x[m]) > box.extents[m])
                    within = false;
            if (within)
                return true;
        }
    }
    return false;
}

// Two convex solids meet when a corner of one lies in the other or an edge of
// one crosses a face of the other.
bool boxesMeet(const ZYKbox& a, const ZYKbox& b)
{
    MgcVector3 ca[8], cb[8];
    corners(a, ca);
    corners(b, cb);
    for (int i = 0; i < 8; ++i)
        if (insideLocal(b, toLocal(b, ca[i])) || insideLocal(a, toLocal(a, cb[i])))
            return true;
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k) {
            int j = i ^ (1 << k);
            if (j < i)
                continue;
            if (edgeCrossesFace(b, ca[i], ca[j]) || edgeCrossesFace(a, cb[i], cb[j]))
                return true;
        }
    return false;
}

const MgcMatrix3 IDENTITY(1, 0, 0, 0, 1, 0, 0, 0, 1);

// The box test written with all nine axis products made before the first
// axis is tried. Returns the separating axis in testing order (0-2 faces of
// a, 3-5 faces of b, 6-14 edge pairs) or -1 when no axis separates.
int allProductsFirstSeparatingAxis(const ZYKbox& a, const ZYKbox& b)
{
    const MgcVector3 A[3] = {a.axes.GetColumn(0), a.axes.GetColumn(1), a.axes.GetColumn(2)};
    const MgcVector3 B[3] = {b.axes.GetColumn(0), b.axes.GetColumn(1), b.axes.GetColumn(2)};
    const MgcVector3 D = b.center - a.center;
    double c[3][3], absC[3][3], AD[3];
    for (int k = 0; k < 9; ++k) {
        c[k / 3][k % 3] = A[k / 3].Dot(B[k % 3]);
        absC[k / 3][k % 3] = std::fabs(c[k / 3][k % 3]);
    }
    for (int i = 0; i < 3; ++i)
        AD[i] = A[i].Dot(D);
    const double* ea = a.extents;
    const double* eb = b.extents;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(AD[i]) > ea[i] + eb[0] * absC[i][0] + eb[1] * absC[i][1] + eb[2] * absC[i][2])
            return i;
    for (int j = 0; j < 3; ++j)
        if (std::fabs(B[j].Dot(D)) > eb[j] + ea[0] * absC[0][j] + ea[1] * absC[1][j] + ea[2] * absC[2][j])
            return 3 + j;
    // A_i x B_j for i = 0, 1, 2 and j = 0, 1, 2, with i1 < i2 the other two
    // axes of a and j1 < j2 the other two of b.
    const int others[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    for (int i = 0; i < 3; ++i) {
        const int i1 = others[i][0], i2 = others[i][1];
        for (int j = 0; j < 3; ++j) {
            const int j1 = others[j][0], j2 = others[j][1];
            // the written-out order of each axis's terms
            const int u = (i + 1) % 3, w = (i + 2) % 3;
            double p = std::fabs(c[u][j] * AD[w] - c[w][j] * AD[u]);
            double r = ea[i1] * absC[i2][j] + ea[i2] * absC[i1][j] + eb[j1] * absC[i][j2] + eb[j2] * absC[i][j1];
            // edges parallel within rounding: |A_i x B_j|^2 below 1e-20
            // never separate
            if (p > r && c[u][j] * c[u][j] + c[w][j] * c[w][j] >= 1e-20)
                return 6 + 3 * i + j;
        }
    }
    return -1;
}

// Box pairs of every kind: random poses at several distances, shared and
// axis-aligned frames (exactly parallel edges), quarter turns, touching faces
// and corners, flat and point boxes, axes that are not orthonormal or are
// zero, extreme scales, infinities and NaNs.
std::vector<std::pair<ZYKbox, ZYKbox>> boxPairTable()
{
    std::vector<std::pair<ZYKbox, ZYKbox>> pairs;
    support::Random rng(42);
    const double spreads[] = {0.5, 1.5, 3.0};
    auto randomExtents = [&](ZYKbox& box) {
        for (double& e : box.extents)
            e = rng.uniform(0.0, 1.0);
    };
    for (int n = 0; n < 6000; ++n) {
        const double spread = spreads[n % 3];
        ZYKbox a = makeTestBox(rng.point(spread), rng.rotation(), 0, 0, 0);
        ZYKbox b = makeTestBox(rng.point(spread), rng.rotation(), 0, 0, 0);
        randomExtents(a);
        randomExtents(b);
        switch (n % 6) {
        case 1:  // one frame for both
            b.axes = a.axes;
            break;
        case 2:  // axis-aligned
            a.axes = IDENTITY;
            b.axes = IDENTITY;
            break;
        case 3:  // b turned a quarter about one of a's axes
        {
            const int k = rng.integer(0, 2);
            MgcMatrix3 quarter = IDENTITY;
            const int u = (k + 1) % 3, w = (k + 2) % 3;
            quarter(u, u) = 0;
            quarter(w, w) = 0;
            quarter(u, w) = -1;
            quarter(w, u) = 1;
            b.axes = a.axes * quarter;
            break;
        }
        case 4:  // flat, needle and point boxes
            a.extents[rng.integer(0, 2)] = 0.0;
            b.extents[rng.integer(0, 2)] = 0.0;
            if (n % 12 == 4)
                b.extents[0] = b.extents[1] = b.extents[2] = 0.0;
            break;
        case 5:  // axes that are not a rotation
            for (int r = 0; r < 3; ++r)
                for (int col = 0; col < 3; ++col)
                    b.axes(r, col) = rng.uniform(-1.5, 1.5);
            break;
        default: break;
        }
        pairs.emplace_back(a, b);
    }
    // Touching faces and corners of unit boxes, exactly and just apart.
    for (int k = 0; k < 3; ++k)
        for (double gap : {0.0, 1e-12, -1e-12, 0.5}) {
            MgcVector3 offset(0, 0, 0);
            offset[k] = 2.0 + gap;
            pairs.emplace_back(makeTestBox(MgcVector3(0, 0, 0), IDENTITY, 1, 1, 1),
                               makeTestBox(offset, IDENTITY, 1, 1, 1));
            pairs.emplace_back(makeTestBox(MgcVector3(0, 0, 0), IDENTITY, 1, 1, 1),
                               makeTestBox(MgcVector3(2 + gap, 2 + gap, 2 + gap), IDENTITY, 1, 1, 1));
        }
    // Zero axes, extreme scales, infinities and NaNs.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double oddValues[] = {0.0, 1e-300, 1e300, inf, -inf, nan};
    for (int n = 0; n < 600; ++n) {
        ZYKbox a = makeTestBox(rng.point(2.0), rng.rotation(), 0.5, 0.7, 0.9);
        ZYKbox b = makeTestBox(rng.point(2.0), rng.rotation(), 0.4, 0.6, 0.8);
        const double value = oddValues[n % 6];
        switch ((n / 6) % 5) {
        case 0: b.center[rng.integer(0, 2)] = value; break;
        case 1: a.extents[rng.integer(0, 2)] = value; break;
        case 2: b.axes(rng.integer(0, 2), rng.integer(0, 2)) = value; break;
        case 3:  // a whole axis set to the value
        {
            const int col = rng.integer(0, 2);
            for (int r = 0; r < 3; ++r)
                a.axes(r, col) = value;
            break;
        }
        default:
            a.center = a.center * (value == 0.0 ? 1.0 : value);
            b.center = b.center * (value == 0.0 ? 1.0 : value);
            break;
        }
        pairs.emplace_back(a, b);
    }
    // b in a's frame turned by a tiny angle about one of a's axes (edges all
    // but parallel), some with negative zeros for extents and axis entries.
    const double tinyAngles[] = {1e-15, 1e-9, 1e-5};
    for (int n = 0; n < 300; ++n) {
        ZYKbox a = makeTestBox(rng.point(1.0), rng.rotation(), 0.5, 0.7, 0.9);
        const double angle = tinyAngles[n % 3];
        const double cs = std::cos(angle), sn = std::sin(angle);
        const int k = (n / 3) % 3, u = (k + 1) % 3, w = (k + 2) % 3;
        MgcMatrix3 turn = IDENTITY;
        turn(u, u) = cs;
        turn(w, w) = cs;
        turn(u, w) = -sn;
        turn(w, u) = sn;
        ZYKbox b = makeTestBox(a.center + rng.point(1.6), a.axes * turn, rng.uniform(0.0, 1.0), rng.uniform(0.0, 1.0),
                               rng.uniform(0.0, 1.0));
        if (n % 2 == 1) {
            b.extents[k] = -0.0;
            a.axes(k, u) = -0.0;
            b.center[w] = -0.0;
        }
        pairs.emplace_back(a, b);
    }
    return pairs;
}

}  // namespace

TEST(PointsInFrontOfPlane, ToleratesPointsJustBehind)
{
    const MgcVector3 q(0, 0, 1), n(0, 0, 1);
    const MgcVector3 points[3] = {MgcVector3(0, 0, 2), MgcVector3(5, 5, 1 - 1e-6), MgcVector3(1, 0, 1 - 1e-4)};
    const unsigned zero = 0, two = 2, three = 3;
    EXPECT_TRUE(pointsInFrontOfPlane(points, zero, q, n));
    EXPECT_TRUE(pointsInFrontOfPlane(points, two, q, n));
    EXPECT_FALSE(pointsInFrontOfPlane(points, three, q, n));
}

TEST(IsDegenerateTriangle, ShortEdgesAndFlatApexes)
{
    struct Case {
        MgcVector3 p0, p1, p2;
        bool relative;
        double tolerance;
        bool degenerate;
    };
    const double shortEdge = std::sqrt(0.99e-5);
    const Case cases[] = {
        {MgcVector3(0, 0, 0), MgcVector3(shortEdge, 0, 0), MgcVector3(0, 1, 0), false, 0.0, true},
        {MgcVector3(0, 0, 0), MgcVector3(shortEdge, 0, 0), MgcVector3(0, 1, 0), true, 0.0, true},
        // apex 0.001 from a longest edge of length 10 (q = 1e-6, L = 100)
        {MgcVector3(0, 0, 0), MgcVector3(5, 0.001, 0), MgcVector3(10, 0, 0), true, 0.001, true},
        {MgcVector3(0, 0, 0), MgcVector3(5, 0.001, 0), MgcVector3(10, 0, 0), true, 0.00005, false},
        {MgcVector3(0, 0, 0), MgcVector3(5, 0.001, 0), MgcVector3(10, 0, 0), false, 0.002, true},
        {MgcVector3(0, 0, 0), MgcVector3(5, 0.001, 0), MgcVector3(10, 0, 0), false, 0.001, false},
        // the same with the longest edge between other corners
        {MgcVector3(5, 0.001, 0), MgcVector3(0, 0, 0), MgcVector3(10, 0, 0), true, 0.001, true},
        {MgcVector3(0, 0, 0), MgcVector3(10, 0, 0), MgcVector3(5, 0.001, 0), false, 0.001, false},
        {MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(0, 1, 0), true, 1e-5, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isDegenerateTriangle(c.p0, c.p1, c.p2, c.relative, c.tolerance), c.degenerate)
            << c.p0.x << "," << c.p1.x << "," << c.p2.x << " tol " << c.tolerance;
}

TEST(SegmentsIntersect, TouchingCrossingParallelAndSkewSegments)
{
    struct Case {
        MgcVector3 a0, a1, b0, b1;
        bool intersect;
    };
    const Case cases[] = {
        {MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(1, 0, 0), MgcVector3(2, 0, 0), true},  // end to end
        {MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(0, 0.01, 0), MgcVector3(1, 0.01, 0), false},
        {MgcVector3(0, 0, 0), MgcVector3(2, 0, 0), MgcVector3(1, -1, 0), MgcVector3(1, 1, 0), true},  // crossing
        {MgcVector3(0, 0, 0), MgcVector3(2, 0, 0), MgcVector3(1, -1, 0.01), MgcVector3(1, 1, 0.01), false},
        {MgcVector3(0, 0, 0), MgcVector3(2, 0, 0), MgcVector3(3, -1, 0), MgcVector3(3, 1, 0), false},   // beyond
        {MgcVector3(0, 0, 0), MgcVector3(2, 0, 0), MgcVector3(1, 0.5, 0), MgcVector3(1, 2, 0), false},  // short of it
        {MgcVector3(0, 0, 0), MgcVector3(2, 0, 0), MgcVector3(2, 0, 0), MgcVector3(2, 1, 0), true},     // T at the end
        {MgcVector3(0, 0, 0), MgcVector3(4, 0, 0), MgcVector3(1, 0, 0), MgcVector3(2, 0, 0), true},     // contained
        {MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(3, 0, 0), MgcVector3(2, 0, 0), false},  // collinear apart
    };
    for (const Case& c : cases)
        EXPECT_EQ(segmentsIntersect(c.a0, c.a1, c.b0, c.b1), c.intersect)
            << c.b0.x << "," << c.b0.y << "," << c.b0.z << " - " << c.b1.x << "," << c.b1.y << "," << c.b1.z;
    EXPECT_TRUE(segmentsParallel(MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(0, 1, 0), MgcVector3(3, 1, 0)));
    EXPECT_FALSE(segmentsParallel(MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(0, 1, 0), MgcVector3(0, 2, 0)));
}

TEST(AlongLineOverlap, AgreesWithTheSpanFormForEveryClassOfValue)
{
    using Limits = std::numeric_limits<double>;
    const double values[] = {Limits::quiet_NaN(),
                             -Limits::infinity(),
                             -Limits::max(),
                             -1.5,
                             -1.0,
                             -Limits::min(),
                             -Limits::denorm_min(),
                             -0.0,
                             0.0,
                             Limits::denorm_min(),
                             Limits::min(),
                             1.0,
                             1.5,
                             Limits::max(),
                             Limits::infinity()};
    int overlaps = 0, total = 0;
    for (const double pb0 : values)
        for (const double pb1 : values)
            for (const double pa0 : values)
                for (const double pa1 : values) {
                    const bool span = std::fmin(pb0, pb1) <= pa1 && pa0 <= std::fmax(pb0, pb1);
                    ASSERT_EQ(alongLineOverlap(pb0, pb1, pa0, pa1), span)
                        << pb0 << " " << pb1 << " " << pa0 << " " << pa1;
                    overlaps += span ? 1 : 0;
                    ++total;
                }
    // Both answers are well represented.
    EXPECT_GT(overlaps, total / 10);
    EXPECT_LT(overlaps, total - total / 10);
}

TEST(PointInBox, FacesCountAsInsideAndToleranceWidens)
{
    support::Random rng(3);
    ZYKbox box = makeTestBox(MgcVector3(1, 2, 3), rng.rotation(), 1.0, 2.0, 0.5);
    MgcVector3 onFace = box.center + box.axes.GetColumn(1) * 2.0;
    EXPECT_TRUE(pointInBox(box.center, box, 0.0));
    EXPECT_TRUE(pointInBox(box.center + box.axes.GetColumn(2) * 0.5, box, 0.0));
    EXPECT_FALSE(pointInBox(onFace + box.axes.GetColumn(1) * 0.01, box, 0.0));
    EXPECT_TRUE(pointInBox(onFace + box.axes.GetColumn(1) * 0.01, box, 0.02));
    ZYKbox unit = makeTestBox(MgcVector3(0, 0, 0), IDENTITY, 1, 1, 1);
    EXPECT_TRUE(pointInBox(MgcVector3(1, 0, 0), unit, 0.0));
    EXPECT_FALSE(pointInBox(MgcVector3(-1.5, 0, 0), unit, 0.25));
}

TEST(TestBoxBox, IdenticalTouchingAndSeparatedBoxes)
{
    ZYKbox a = makeTestBox(MgcVector3(0, 0, 0), IDENTITY, 1, 1, 1);
    EXPECT_TRUE(testBoxBox(a, a));
    EXPECT_TRUE(testBoxBox(a, makeTestBox(MgcVector3(2, 0, 0), IDENTITY, 1, 1, 1)));  // faces touch
    EXPECT_TRUE(testBoxBox(a, makeTestBox(MgcVector3(2, 2, 2), IDENTITY, 1, 1, 1)));  // corners touch
    EXPECT_FALSE(testBoxBox(a, makeTestBox(MgcVector3(2.0001, 0, 0), IDENTITY, 1, 1, 1)));
    EXPECT_TRUE(testBoxBox(a, makeTestBox(MgcVector3(0.2, 0.1, 0), IDENTITY, 0.1, 0.1, 0.1)));  // contained
    support::Random rng(4);
    ZYKbox rotated = makeTestBox(MgcVector3(0.5, 0.5, 0.5), rng.rotation(), 1, 2, 3);
    EXPECT_TRUE(testBoxBox(rotated, rotated));
}

// Separation by an edge-edge axis only: two boxes turned 45 degrees about
// perpendicular axes, edge to edge.
TEST(TestBoxBox, EdgeAxesSeparate)
{
    const double c = std::sqrt(0.5);
    MgcMatrix3 aboutZ(c, -c, 0, c, c, 0, 0, 0, 1);
    MgcMatrix3 aboutY(c, 0, c, 0, 1, 0, -c, 0, c);
    ZYKbox a = makeTestBox(MgcVector3(0, 0, 0), aboutZ, 1, 1, 1);
    // a's edge along z lies at x = sqrt(2); b's edge along y at its centre's
    // x minus sqrt(2): the two edges cross 0.01 apart along x
    ZYKbox b = makeTestBox(MgcVector3(std::sqrt(2.0) + std::sqrt(2.0) + 0.01, 0, 0), aboutY, 1, 1, 1);
    EXPECT_FALSE(testBoxBox(a, b));
    EXPECT_FALSE(boxesMeet(a, b));
    b.center.x -= 0.02;
    EXPECT_TRUE(testBoxBox(a, b));
    EXPECT_TRUE(boxesMeet(a, b));
}

// A body's world box is its rotation times the frame of the box fitted to
// it; a box fitted in world axes to a body that has not turned since comes
// back along the world axes, with products of rounding size (2^-55 here)
// where zeros belong. Against the ground's slab, whose axes are the world's,
// the edge axis of two such nearly parallel edges has length 2^-55, and its
// projection, made of those products and the whole offset between the
// centres, used to exceed its radius at every height: a box of the seeded
// pile sank through the ground. Each height of the table must get the
// answer of the vertical overlap, in both orders.
TEST(TestBoxBox, EdgesParallelWithinRoundingDoNotSeparate)
{
    ZYKbox box;
    box.center = MgcVector3(-0x1.4211301674ab8p+3, 0.0, 0x1.013fcf1287d96p+2);
    box.extents[0] = 0x1.81e7eacefc09bp-1;
    box.extents[1] = 0x1.74d25e4892cc1p-1;
    box.extents[2] = 0x1.518cca4ae7a8p-1;
    box.axes = MgcMatrix3(0x1p-55, 0x1p-55, 0x1.ffffffffffffdp-1, -0x1.0d6ea6338ab82p-2, 0x1.edf5860928fc6p-1, 0.0,
                          -0x1.edf5860928fc4p-1, -0x1.0d6ea6338ab82p-2, 0x1p-55);
    // The ground: 2 x 1000 x 1000, top face at y = 0, its thin axis first.
    const ZYKbox ground = makeTestBox(MgcVector3(0, -0.5, 0), MgcMatrix3(0, 1, 0, 1, 0, 0, 0, 0, 1), 0.5, 500, 500);
    // Half the box's height: 0.9008.
    double half = 0.0;
    for (int k = 0; k < 3; ++k)
        half += box.extents[k] * std::fabs(box.axes(1, k));
    ASSERT_NEAR(half, 0.9008, 1e-4);
    const struct {
        double y;
        bool overlap;
    } heights[] = {
        {2.0, false}, {0.91, false}, {0.89, true},  {0.659325492, true}, {0.3, true},
        {0.0, true},  {-0.5, true},  {-1.89, true}, {-1.91, false},      {-3.0, false},
    };
    for (const auto& h : heights) {
        box.center.y = h.y;
        EXPECT_EQ(testBoxBox(box, ground), h.overlap) << "y " << h.y;
        EXPECT_EQ(testBoxBox(ground, box), h.overlap) << "y " << h.y << " swapped";
        EXPECT_EQ(allProductsFirstSeparatingAxis(box, ground) < 0, h.overlap) << "y " << h.y;
    }
    // Turned by a thousandth of a radian about the slab's normal, the edges
    // are no longer parallel, and the boxes still overlap and part where they do.
    const double c = std::cos(1e-3), s = std::sin(1e-3);
    box.axes = MgcMatrix3(c, 0, s, 0, 1, 0, -s, 0, c) * box.axes;
    for (const auto& h : heights) {
        box.center.y = h.y;
        EXPECT_EQ(testBoxBox(box, ground), h.overlap) << "turned, y " << h.y;
        EXPECT_EQ(testBoxBox(ground, box), h.overlap) << "turned, y " << h.y << " swapped";
    }
}

TEST(TestBoxBox, AgreesWithCornerAndEdgeCrossingsOnRandomPairs)
{
    support::Random rng(5);
    int separated = 0;
    for (int i = 0; i < 2000; ++i) {
        ZYKbox a = makeTestBox(rng.point(1.5), rng.rotation(), rng.uniform(0.05, 1), rng.uniform(0.05, 1),
                               rng.uniform(0.05, 1));
        ZYKbox b = makeTestBox(rng.point(1.5), rng.rotation(), rng.uniform(0.05, 1), rng.uniform(0.05, 1),
                               rng.uniform(0.05, 1));
        bool overlap = testBoxBox(a, b);
        EXPECT_EQ(overlap, boxesMeet(a, b)) << "pair " << i;
        if (!overlap)
            ++separated;
    }
    // both outcomes are exercised
    EXPECT_GT(separated, 200);
    EXPECT_LT(separated, 1800);
}

// The test makes each row of axis products only when its face axis is
// tried; every answer must be that of making all nine first.
TEST(TestBoxBox, SameAnswerAsMakingEveryAxisProductFirst)
{
    const std::vector<std::pair<ZYKbox, ZYKbox>> pairs = boxPairTable();
    int separatedOn[16] = {};
    for (std::size_t n = 0; n < pairs.size(); ++n) {
        const auto& [a, b] = pairs[n];
        const int axis = allProductsFirstSeparatingAxis(a, b);
        ++separatedOn[axis + 1];
        ASSERT_EQ(testBoxBox(a, b), axis < 0) << "pair " << n;
        ASSERT_EQ(testBoxBox(b, a), allProductsFirstSeparatingAxis(b, a) < 0) << "pair " << n << " swapped";
    }
    // every exit of the test, and the overlap answer, is reached
    for (int k = 0; k < 16; ++k)
        EXPECT_GT(separatedOn[k], 0) << "axis " << k - 1;
}

namespace {

// Two boxes of sizes 0.01 to 1 turned at random about one random centre;
// every fourth pair (n % 4 == 1) shares its axes.
std::pair<ZYKbox, ZYKbox> boxesAtOneCentre(support::Random& rng, int n)
{
    ZYKbox a = makeTestBox(rng.point(2.0), rng.rotation(), rng.uniform(0.01, 1.0), rng.uniform(0.01, 1.0),
                           rng.uniform(0.01, 1.0));
    ZYKbox b = makeTestBox(a.center, rng.rotation(), rng.uniform(0.01, 1.0), rng.uniform(0.01, 1.0),
                           rng.uniform(0.01, 1.0));
    if (n % 4 == 1)
        b.axes = a.axes;
    return {a, b};
}

// Where b, slid from `start` along `line`, stops meeting (meet() true when
// it meets at b's place): meeting at 0, apart at `far`, the gap halved until
// it is one double. Returns the last place met and the first one apart.
template <class Meet>
std::pair<double, double> partingPlace(ZYKbox& b, const MgcVector3& start, const MgcVector3& line, double far,
                                       Meet meet)
{
    double inside = 0.0, outside = far;
    while (true) {
        const double middle = inside + (outside - inside) * 0.5;
        if (middle <= inside || middle >= outside)
            break;
        b.center = start + line * middle;
        (meet() ? inside : outside) = middle;
    }
    return {inside, outside};
}

}  // namespace

// At the very edge of touching every term of every axis decides the answer:
// b slides along a random line until the boxes part, and on both sides of
// that place (down to neighbouring doubles) the test answers as making every
// axis product first and testing the axes one by one in order does. The
// places where the boxes part are spread over all fifteen axes.
TEST(TestBoxBox, SameAnswerAsTheAxesOneByOneWhereTheBoxesPart)
{
    support::Random rng(77);
    int partedOn[15] = {};
    for (int n = 0; n < 4000; ++n) {
        auto [a, b] = boxesAtOneCentre(rng, n);
        const MgcVector3 line = Mgc::Unitized(rng.point(1.0));
        const MgcVector3 start = a.center;
        // Overlapping at 0, apart at 5.
        const auto [inside, outside] =
            partingPlace(b, start, line, 5.0, [&] { return allProductsFirstSeparatingAxis(a, b) < 0; });
        for (double t : {inside, outside, std::nextafter(inside, 0.0), std::nextafter(outside, 6.0)}) {
            b.center = start + line * t;
            ASSERT_EQ(testBoxBox(a, b), allProductsFirstSeparatingAxis(a, b) < 0) << "pair " << n << " at " << t;
            ASSERT_EQ(testBoxBox(b, a), allProductsFirstSeparatingAxis(b, a) < 0) << "pair " << n << " swapped";
        }
        b.center = start + line * outside;
        const int axis = allProductsFirstSeparatingAxis(a, b);
        if (axis >= 0)
            ++partedOn[axis];
    }
    for (int k = 0; k < 15; ++k)
        EXPECT_GT(partedOn[k], 0) << "axis " << k;
}

// Grown in place, the boxes meet exactly where grown copies of them meet:
// at the place where the copies part (down to neighbouring doubles), for
// growths from none to more than a box, in both orders.
TEST(TestBoxBox, GrownInPlaceAnswersAsGrownCopies)
{
    auto grownCopy = [](ZYKbox box, double grow) {
        for (double& extent : box.extents)
            extent += grow;
        return box;
    };
    support::Random rng(31);
    const double grows[] = {0.0, 5e-11, 0.5e-6, 1e-3, 0.3, 1.5};
    int checked = 0;
    for (int n = 0; n < 600; ++n) {
        const double grow = grows[n % 6];
        auto [a, b] = boxesAtOneCentre(rng, n);
        const MgcVector3 line = Mgc::Unitized(rng.point(1.0));
        const MgcVector3 start = a.center;
        const auto [inside, outside] =
            partingPlace(b, start, line, 10.0, [&] { return testBoxBox(grownCopy(a, grow), grownCopy(b, grow)); });
        for (double t : {inside, outside, std::nextafter(inside, 0.0), std::nextafter(outside, 11.0), 0.5 * inside}) {
            b.center = start + line * t;
            const ZYKbox ga = grownCopy(a, grow), gb = grownCopy(b, grow);
            ASSERT_EQ(testBoxBoxGrown(a, b, grow), testBoxBox(ga, gb)) << "pair " << n << " at " << t;
            ASSERT_EQ(testBoxBoxGrown(b, a, grow), testBoxBox(gb, ga)) << "pair " << n << " swapped";
            ++checked;
        }
    }
    EXPECT_EQ(checked, 3000);
}

TEST(TestTriTri, CoplanarCrossingAndSeparatedTriangles)
{
    const MgcVector3 up(0, 0, 1);
    const MgcVector3 a[3] = {MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(0, 1, 0)};
    const MgcVector3 sharedVertex[3] = {MgcVector3(1, 0, 0), MgcVector3(2, 0, 0), MgcVector3(2, 1, 0)};
    const MgcVector3 apart[3] = {MgcVector3(1.1, 0, 0), MgcVector3(2, 0, 0), MgcVector3(2, 1, 0)};
    EXPECT_TRUE(testTriTri(a, up, sharedVertex, up));
    EXPECT_FALSE(testTriTri(a, up, apart, up));

    const MgcVector3 piercing[3] = {MgcVector3(0.2, 0.2, -1), MgcVector3(0.2, 0.2, 1), MgcVector3(0.2, 2, 0)};
    const MgcVector3 nPiercing(1, 0, 0);
    EXPECT_TRUE(testTriTri(a, up, piercing, nPiercing));
    EXPECT_TRUE(testTriTri(piercing, nPiercing, a, up));
    const MgcVector3 above[3] = {MgcVector3(0.2, 0.2, 0.5), MgcVector3(0.2, 0.2, 1), MgcVector3(0.2, 2, 0.7)};
    EXPECT_FALSE(testTriTri(a, up, above, nPiercing));
}

TEST(TestTriTri, ToleranceAcceptsAGapAcrossTheFirstNormal)
{
    const MgcVector3 a[3] = {MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(0, 1, 0)};
    const MgcVector3 n(0, 0, 1);
    // a steep triangle whose lowest corner hangs 0.005 above a's interior:
    // only a's normal separates them
    // (no edge of b is horizontal, so no edge pair spans a's normal)
    const MgcVector3 b[3] = {MgcVector3(0.3, 0.3, 0.005), MgcVector3(0.0, 0.3, 1), MgcVector3(0.6, 0.35, 1.2)};
    MgcVector3 nb = (b[1] - b[0]).Cross(b[2] - b[0]);
    EXPECT_FALSE(testTriTri(a, n, b, nb));
    EXPECT_TRUE(testTriTriTolerance(a, n, b, nb, 0.01));
    EXPECT_FALSE(testTriTriTolerance(a, n, b, nb, 0.001));
}

TEST(TestTriTri, AgreesWithTriangleDistanceOnRandomPairs)
{
    support::Random rng(6);
    int overlapping = 0, checked = 0;
    for (int i = 0; i < 2000; ++i) {
        MgcVector3 a[3] = {rng.point(), rng.point(), rng.point()};
        MgcVector3 b[3] = {rng.point(), rng.point(), rng.point()};
        // unit normals, as the engine's face normals are
        MgcVector3 na = (a[1] - a[0]).Cross(a[2] - a[0]);
        MgcVector3 nb = (b[1] - b[0]).Cross(b[2] - b[0]);
        na.Unitize();
        nb.Unitize();
        MgcVector3 pa, pb;
        double d = distanceSq_tri2tri(a, na, b, nb, pa, pb);
        if (d > 0.0 && d < 1e-8)
            continue;  // too close to call
        ++checked;
        bool overlap = testTriTri(a, na, b, nb);
        EXPECT_EQ(overlap, d == 0.0) << "pair " << i << " distance " << d;
        overlapping += overlap;
    }
    EXPECT_GT(overlapping, 100);
    EXPECT_GT(checked, 1900);
}

TEST(TestCapsules, ContactAtTheRadiusCountsForCapsulesButNotForTriangles)
{
    ZYKcapsule a{MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), 2.0, 1.0};
    ZYKcapsule b{MgcVector3(0.5, 3, 0), MgcVector3(1, 0, 0), 2.0, 2.0};
    EXPECT_TRUE(testCapsuleCapsule(a, b));
    b.center.y = 3.001;
    EXPECT_FALSE(testCapsuleCapsule(a, b));

    const MgcVector3 tri[3] = {MgcVector3(0, 0, 0), MgcVector3(4, 0, 0), MgcVector3(0, 4, 0)};
    const MgcVector3 n(0, 0, 1);
    ZYKcapsule lying{MgcVector3(1, 1, 1), MgcVector3(1, 0, 0), 0.0, 1.0};  // zero length: its centre
    EXPECT_FALSE(testCapsuleTriangle(lying, tri, n));
    lying.center.z = 0.999;
    EXPECT_TRUE(testCapsuleTriangle(lying, tri, n));
    ZYKcapsule standing{MgcVector3(1, 1, 2), MgcVector3(0, 0, 1), 2.0, 0.5};
    EXPECT_FALSE(testCapsuleTriangle(standing, tri, n));
    standing.center.z = 1.4;
    EXPECT_TRUE(testCapsuleTriangle(standing, tri, n));
    ZYKcapsule point{MgcVector3(1, 1, 0.5), MgcVector3(0, 0, 0), 0.0, 0.6};  // zero axis
    EXPECT_TRUE(testCapsuleTriangle(point, tri, n));
}

TEST(PointInPolygonPrism, ReportsTheFirstFailingEdgeInEdgeOrder)
{
    const MgcVector3 square[4] = {MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(1, 1, 0), MgcVector3(0, 1, 0)};
    const MgcVector3 clockwise[4] = {square[0], square[3], square[2], square[1]};
    const MgcVector3 up(0, 0, 1);
    const unsigned four = 4;
    struct Case {
        MgcVector3 p;
        bool inside;
        int edge;  // for the counter-clockwise square
    };
    const Case cases[] = {
        {MgcVector3(0.5, 0.5, 3), true, -1},  // above the interior: inside the prism
        {MgcVector3(0.5, -1, 0), false, 0},   // below edge 0
        {MgcVector3(2, 0.5, 0), false, 1},    // right of edge 1
        {MgcVector3(2, 2, 0), false, 1},      // outside edges 1 and 2: the first is reported
        {MgcVector3(-1, 0.5, 0), false, 3},  {MgcVector3(1, 0.5, 0), true, -1},  // on an edge
    };
    for (const Case& c : cases) {
        int edge = -1;
        EXPECT_EQ(pointInPolygonPrism(c.p, square, four, up, edge), c.inside);
        EXPECT_EQ(edge, c.edge);
        int other = -1;
        EXPECT_EQ(pointInPolygonPrism(c.p, clockwise, four, up, other), c.inside);
    }
    // a huge polygon and a tiny one give the same angular answer
    MgcVector3 tiny[4], huge[4];
    for (int i = 0; i < 4; ++i) {
        tiny[i] = square[i] * 1e-4;
        huge[i] = square[i] * 1e4;
    }
    int edge;
    EXPECT_TRUE(pointInPolygonPrism(MgcVector3(0.5e-4, 0.5e-4, 0), tiny, four, up, edge));
    EXPECT_TRUE(pointInPolygonPrism(MgcVector3(0.5e4, 0.5e4, 0), huge, four, up, edge));
}

TEST(PointInTrianglePrism, EdgeIndexOrMinusOne)
{
    const MgcVector3 tri[3] = {MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(0, 1, 0)};
    const MgcVector3 up(0, 0, 1);
    int edge = 9;
    EXPECT_TRUE(pointInTrianglePrism(MgcVector3(0.2, 0.2, 5), tri, up, edge));
    EXPECT_EQ(edge, -1);
    EXPECT_FALSE(pointInTrianglePrism(MgcVector3(0.5, -1, 0), tri, up, edge));
    EXPECT_EQ(edge, 0);
    EXPECT_FALSE(pointInTrianglePrism(MgcVector3(1, 1, 0), tri, up, edge));
    EXPECT_EQ(edge, 1);
    EXPECT_FALSE(pointInTrianglePrism(MgcVector3(-1, 0.5, 0), tri, up, edge));
    EXPECT_EQ(edge, 2);
}

TEST(SmallPredicates, TriangleEdgeIndexAndPointsAgainstNormal)
{
    const int p01[2] = {7, 5}, p12[2] = {9, 7}, p02[2] = {5, 9}, none[2] = {5, 6};
    EXPECT_EQ(triangleEdgeIndex(p01, 5, 7, 9), 0);
    EXPECT_EQ(triangleEdgeIndex(p12, 5, 7, 9), 1);
    EXPECT_EQ(triangleEdgeIndex(p02, 5, 7, 9), 2);
    EXPECT_EQ(triangleEdgeIndex(none, 5, 7, 9), -1);
    EXPECT_TRUE(pointsAgainstNormal(MgcVector3(0, 0, 1), MgcVector3(0, 0, 5), MgcVector3(1, 0, 4)));
    EXPECT_FALSE(pointsAgainstNormal(MgcVector3(0, 0, 1), MgcVector3(0, 0, 5), MgcVector3(1, 0, 5)));
}
