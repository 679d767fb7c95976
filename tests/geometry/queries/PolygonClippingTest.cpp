/*
 * Checks planar clipping, 2D intersection, triangle contacts and contact reduction on inputs whose
 * results can be worked out by hand, plus one hash over many random clips. The literal cases
 * compare counts first, then areas or points, and the shared area helper lets a result start at
 * whichever corner it likes. Counts often travel as in-out or pointer arguments, so some tests
 * preset them to wrong values or set them again between calls. Random inputs come from fixed
 * seeds, which keeps failures repeatable.
 */
#include "geometry/queries/PolygonClipping.h"

#include <gtest/gtest.h>

#include "support/TestMath.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {

// Area of a planar polygon (Newell's method).
double polygonArea(const MgcVector3* p, int n)
{
    // The cross products of consecutive corners add up to twice the area vector, wherever the
    // origin lies: for the unit square (0, 0, 2), so the result is 1. The sum has to start at
    // zero, which is left to the default constructor.
    MgcVector3 sum;
    for (int i = 0; i < n; ++i)
        sum += p[i].Cross(p[(i + 1) % n]);
    // The length drops the sign, so both windings give the same area. With n = 0 the loop never
    // runs and the sum stays as it started, which the wholly discarded cases rely on.
    return 0.5 * sum.Length();
}

std::vector<MgcVector3> unitSquare()
{
    return {MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(1, 1, 0), MgcVector3(0, 1, 0)};
}

// Compares each pair, not just neighbours, so a corner repeated elsewhere in the outline is found
// too. The limit applies to the squared distance: corners closer than 1e-6 count as the same.
bool allDistinct(const MgcVector3* p, int n)
{
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if ((p[i] - p[j]).SquaredLength() < 1e-12)
                return false;
    return true;
}

// Clips of the kinds contact generation makes (quads nearly on quads, turned,
// shifted, tilted, in either order), with exact quarter coordinates, signed
// zeros, collinear and nearly coincident corners, and other polygons of up
// to eight corners, every output bit folded into one hash.
uint64_t hashOfClips(int cases)
{
    // The cases all draw from this one generator, so adding, removing or reordering a single draw
    // changes the cases after it and with them the pinned hash.
    std::mt19937_64 rng(2026);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    uint64_t hash = 1469598103934665603ull;
    auto fold = [&](uint64_t v) {
        for (int b = 0; b < 8; ++b) {
            hash ^= (v >> (8 * b)) & 0xffu;
            hash *= 1099511628211ull;
        }
    };
    for (int t = 0; t < cases; ++t) {
        // Kinds 0 to 4 are quads, 5 to 7 have 3 to 8 corners. Kind 0 has its normal along z, kind
        // 2 lifts each corner separately, and kinds 6 and 7 move a corner of Q afterwards.
        const int kind = int(rng() % 8);
        // At most 3 + 5 = 8 corners, which is the size of P and Q. Both counts are drawn before
        // the quad kinds override them, so each kind uses up the same two draws.
        unsigned np = 3 + unsigned(rng() % 6);
        unsigned nq = 3 + unsigned(rng() % 6);
        if (kind < 5)
            np = nq = 4;
        MgcVector3 P[8], Q[8], out[64];
        MgcVector3 N = kind == 0 ? MgcVector3(0, 0, 1) : MgcVector3(u(rng), u(rng), u(rng));
        if (kind != 0)
            N.Unitize();
        if (rng() % 4 == 0)
            N = -N;
        // The helper axis must not be nearly parallel to N, or the cross product would shrink
        // towards zero and e1 would be mostly rounding error. Below 0.9 its length is at least
        // sqrt(1 - 0.81), about 0.44.
        const MgcVector3 side = std::fabs(N.x) < 0.9 ? MgcVector3(1, 0, 0) : MgcVector3(0, 1, 0);
        MgcVector3 e1 = side.Cross(N);
        e1.Unitize();
        const MgcVector3 e2 = N.Cross(e1);
        // A power of two from 1/16 to 8 moves only the exponent, so the scaling adds no rounding
        // of its own.
        const double scale = std::ldexp(1.0, int(rng() % 8) - 4);
        const bool exact = rng() % 3 == 0;
        auto polygon = [&](MgcVector3* V, unsigned n, double turn, double cx, double cy, double r, double lift) {
            for (unsigned i = 0; i < n; ++i) {
                const double angle = turn + 2.0 * M_PI * i / n;
                double x = cx + r * std::cos(angle);
                double y = cy + r * std::sin(angle);
                // Snapping to quarters can make corners coincide and edges line up exactly:
                // cos(pi/4) = 0.707 becomes round(2.83) / 4 = 0.75.
                if (exact) {
                    x = std::round(x * 4.0) / 4.0;
                    y = std::round(y * 4.0) / 4.0;
                }
                // Kind 2 draws a height per corner, which tilts or warps the polygon; otherwise it
                // stays parallel to the plane of N. P is built with lift 0 and so stays in the
                // plane through the origin.
                const double z = lift * (kind == 2 ? u(rng) : 1.0);
                V[i] = (e1 * x + e2 * y + N * z) * scale;
                // Takes the coordinates as they are, without frame or scale, so the zeros stay
                // exact. A zero becomes -0.0 on an odd draw, and other values use no draw, so the
                // number of draws depends on the coordinates.
                if (kind == 0 && exact)
                    V[i] = MgcVector3(x == 0.0 && rng() % 2 ? -0.0 : x, y == 0.0 && rng() % 2 ? -0.0 : y, z);
            }
        };
        const double turnP = (rng() % 2) ? u(rng) * 1e-3 : u(rng) * 3.2;
        polygon(P, np, M_PI / 4 + turnP, 0.0, 0.0, 1.0, 0.0);
        const double spread = (rng() % 2) ? 1e-6 : 1.0;
        polygon(Q, nq, M_PI / 4 + turnP + u(rng) * spread * 0.1, u(rng) * 0.7, u(rng) * 0.7, 0.5 + std::fabs(u(rng)),
                u(rng) * 0.01);
        if (rng() % 2)
            std::reverse(P, P + np);
        if (rng() % 2)
            std::reverse(Q, Q + nq);
        // Puts corner 1 a ten-millionth of the way from corner 0 to corner 2, so that corners 0
        // and 1 almost coincide.
        if (kind == 7)
            Q[1] = Q[0] + (Q[2] - Q[0]) * 1e-7;
        if (kind == 6)
            Q[2] = (Q[1] + Q[3]) * 0.5;
        const int count = clipPolygonByPolygon(P, &np, N, Q, &nq, out);
        fold(uint64_t(count));
        for (int i = 0; i < count; ++i) {
            // Hashes the bit pattern, since comparing values would treat -0.0 and 0.0 as equal and
            // a tolerance would hide a change in the last bit.
            fold(std::bit_cast<uint64_t>(out[i].x));
            fold(std::bit_cast<uint64_t>(out[i].y));
            fold(std::bit_cast<uint64_t>(out[i].z));
        }
    }
    return hash;
}

}  // namespace

// ---- clipping by a plane ------------------------------------------------------

TEST(ClipPolygonByPlane, SquareCases)
{
    // The side kept is n . x >= c, and area is what should be left of the square. n need not have
    // unit length, as c is measured in the same scale.
    struct Case {
        const char* what;
        MgcVector3 n;
        double c;
        int count;
        double area;
    };
    // Two areas worked out: x + y <= 1.75 cuts off a corner with legs of 0.25, so 0.25 * 0.25 / 2
    // = 0.03125 goes. x + 2y >= 2 passes through (0, 1) and (1, 0.5) and leaves a triangle of 1 *
    // 0.5 / 2 = 0.25. A square that only touches the plane from the discarded side counts as
    // empty.
    const Case cases[] = {
        {"wholly kept", MgcVector3(1, 0, 0), -1.0, 4, 1.0},
        {"wholly discarded", MgcVector3(1, 0, 0), 2.0, 0, 0.0},
        {"two vertices on the plane, rest discarded", MgcVector3(-1, 0, 0), 0.0, 0, 0.0},
        {"two vertices on the plane, rest kept", MgcVector3(1, 0, 0), 0.0, 4, 1.0},
        {"through opposite edges", MgcVector3(1, 0, 0), 0.25, 4, 0.75},
        {"near one corner, corner cut off", MgcVector3(-1, -1, 0), -1.75, 5, 1.0 - 0.03125},
        {"near one corner, only the corner kept", MgcVector3(1, 1, 0), 1.75, 3, 0.03125},
        {"through a vertex and an edge", MgcVector3(1, 2, 0), 2.0, 3, 0.25},
    };
    for (const Case& c : cases) {
        std::vector<MgcVector3> poly = unitSquare();
        // The clip works in place, and cutting a convex polygon with one plane can add one corner,
        // so four corners need room for five.
        poly.resize(5);
        int count = 4;
        clipPolygonByPlane(c.n, c.c, count, poly.data());
        EXPECT_EQ(count, c.count) << c.what;
        EXPECT_NEAR(polygonArea(poly.data(), count), c.area, 1e-14) << c.what;
        for (int i = 0; i < count; ++i)
            EXPECT_GE(c.n.Dot(poly[i]) - c.c, -1e-14) << c.what;
    }
}

TEST(ClipPolygonByPlane, BothSidesTogetherKeepTheWholeArea)
{
    support::Random rng(41);
    for (int trial = 0; trial < 1000; ++trial) {
        // a convex polygon: points on an ellipse in a random plane
        int n = rng.integer(3, 40);
        std::vector<double> angles(n);
        for (double& a : angles)
            a = rng.uniform(0, 2 * M_PI);
        // Sorted angles visit the ellipse in order, which makes the outline convex; unsorted ones
        // could make it cross itself.
        std::sort(angles.begin(), angles.end());
        MgcMatrix3 frame = rng.rotation();
        MgcVector3 centre = rng.point(2);
        double rx = rng.uniform(0.1, 3), ry = rng.uniform(0.1, 3);
        std::vector<MgcVector3> poly(n + 1);
        for (int i = 0; i < n; ++i)
            poly[i] = centre + frame.GetColumn(0) * (rx * std::cos(angles[i])) +
                      frame.GetColumn(1) * (ry * std::sin(angles[i]));
        double whole = polygonArea(poly.data(), n);

        MgcVector3 normal = rng.direction();
        double c = normal.Dot(centre + rng.point(1.5));
        std::vector<MgcVector3> kept = poly, other = poly;
        int keptCount = n, otherCount = n;
        clipPolygonByPlane(normal, c, keptCount, kept.data());
        // Negating both the normal and c describes the same plane but keeps the opposite side.
        clipPolygonByPlane(-normal, -c, otherCount, other.data());
        double sum = polygonArea(kept.data(), keptCount) + polygonArea(other.data(), otherCount);
        EXPECT_NEAR(sum, whole, 1e-9 * whole) << "trial " << trial;
        EXPECT_LE(keptCount, n + 1);
        EXPECT_LE(otherCount, n + 1);
    }
}

// ---- lines and segments in 2D ---------------------------------------------------

TEST(IntersectLines2D, CrossingParallelAndCollinearLines)
{
    MgcVector3 diff;
    double L0, t0 = 0, t1 = 0;
    int quantity;
    const MgcVector3 A0(1, 1, 0), D0(2, 1, 0), B0(0, 4, 0), D1(1, -1, 0);
    // The lines cross where 1 + 2 t0 = t1 and 1 + t0 = 4 - t1, so t0 = 2/3 and t1 = 7/3. L0 comes
    // back as the squared length of D0, 4 + 1 = 5.
    EXPECT_TRUE(intersectLines2D(A0, D0, B0, D1, diff, L0, quantity, t0, t1));
    EXPECT_EQ(quantity, 1);
    MgcVector3 onA = A0 + D0 * t0, onB = B0 + D1 * t1;
    EXPECT_NEAR((onA - onB).Length(), 0.0, 1e-14);
    EXPECT_EQ(L0, 5.0);

    // Parallel lines give false and 0; coincident ones give true and 2, even with the second
    // direction reversed.
    EXPECT_FALSE(intersectLines2D(A0, D0, A0 + MgcVector3(0, 1, 0), D0 * 3.0, diff, L0, quantity, t0, t1));
    EXPECT_EQ(quantity, 0);
    EXPECT_TRUE(intersectLines2D(A0, D0, A0 + D0 * 5.0, D0 * -1.0, diff, L0, quantity, t0, t1));
    EXPECT_EQ(quantity, 2);
}

TEST(IntersectSegments2D, OverlapsTouchesAndMisses)
{
    // With two results t0 and t1 bound the overlap as fractions of the first segment: 0..2 against
    // 1..3 gives 0.5 and 1. At a proper crossing t0 belongs to the first segment and t1 to the
    // second. An expected t1 of -1 in a one-point case means it is not checked.
    struct Case {
        MgcVector3 a0, a1, b0, b1;
        int quantity;
        double t0, t1;
    };
    const Case cases[] = {
        {MgcVector3(0, 0, 0), MgcVector3(2, 0, 0), MgcVector3(1, 0, 0), MgcVector3(3, 0, 0), 2, 0.5, 1.0},
        {MgcVector3(0, 0, 0), MgcVector3(2, 0, 0), MgcVector3(3, 0, 0), MgcVector3(1, 0, 0), 2, 0.5, 1.0},
        {MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(1, 0, 0), MgcVector3(2, 0, 0), 1, 1.0, -1},
        {MgcVector3(1, 0, 0), MgcVector3(2, 0, 0), MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), 1, 0.0, -1},
        {MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(2, 0, 0), MgcVector3(3, 0, 0), 0, -1, -1},
        {MgcVector3(0, 0, 0), MgcVector3(4, 0, 0), MgcVector3(1, -1, 0), MgcVector3(1, 1, 0), 1, 0.25, 0.5},
        {MgcVector3(0, 0, 0), MgcVector3(4, 0, 0), MgcVector3(1, 1, 0), MgcVector3(1, 3, 0), 0, -1, -1},
        // a point-sized first segment counts only where it lies on the second
        {MgcVector3(1, 0, 0), MgcVector3(1, 0, 0), MgcVector3(0, 0, 0), MgcVector3(2, 0, 0), 1, 0.0, -1},
        {MgcVector3(1, 5, 0), MgcVector3(1, 5, 0), MgcVector3(0, 0, 0), MgcVector3(2, 0, 0), 0, -1, -1},
        {MgcVector3(5, 0, 0), MgcVector3(5, 0, 0), MgcVector3(0, 0, 0), MgcVector3(2, 0, 0), 0, -1, -1},
    };
    for (const Case& c : cases) {
        int quantity = -1;
        double t0 = -1, t1 = -1;
        EXPECT_EQ(intersectSegments2D(c.a0, c.a1, c.b0, c.b1, quantity, t0, t1), c.quantity != 0);
        EXPECT_EQ(quantity, c.quantity) << c.b0.x << "," << c.b0.y;
        if (c.quantity > 0) {
            EXPECT_NEAR(t0, c.t0, 1e-15);
        }
        if (c.quantity > 0 && c.t1 >= 0) {
            EXPECT_NEAR(t1, c.t1, 1e-15);
        }
    }
}

TEST(IntersectPolygonSegment2D, CrossingsAreFoundOnceEvenAtTheFirstVertex)
{
    std::vector<MgcVector3> square = unitSquare();
    MgcVector3 out[3];
    int count = -1;
    const MgcVector3 across[2] = {MgcVector3(-1, 0.5, 0), MgcVector3(2, 0.5, 0)};
    EXPECT_TRUE(intersectPolygonSegment2D(square.data(), 4, across, count, out));
    EXPECT_EQ(count, 2);

    // through vertex 0, met by edge 0 and by the closing edge
    const MgcVector3 throughCorner[2] = {MgcVector3(-1, -1, 0), MgcVector3(0.5, 0.5, 0)};
    EXPECT_TRUE(intersectPolygonSegment2D(square.data(), 4, throughCorner, count, out));
    EXPECT_EQ(count, 1);
    EXPECT_NEAR(out[0].Length(), 0.0, 1e-15);

    // Both ends have negative x, so the segment stays clear of the square, and count has to go
    // back from 1 to 0.
    const MgcVector3 outside[2] = {MgcVector3(-1, -1, 0), MgcVector3(-2, 3, 0)};
    EXPECT_FALSE(intersectPolygonSegment2D(square.data(), 4, outside, count, out));
    EXPECT_EQ(count, 0);
}

// ---- segment over a polygon in 3D -------------------------------------------------

TEST(IntersectCoplanarTriangles, SegmentCases)
{
    const MgcVector3 tri[3] = {MgcVector3(0, 0, 0), MgcVector3(4, 0, 0), MgcVector3(0, 4, 0)};
    const unsigned three = 3;
    struct Case {
        const char* what;
        MgcVector3 a, b;
        int count;
        MgcVector3 first, second;
    };
    // The segment is clipped against the triangle's edges extended along n, not against its plane:
    // the one at z = 2 comes back at that height.
    const Case cases[] = {
        {"inside", MgcVector3(1, 1, 0), MgcVector3(2, 1, 0), 2, MgcVector3(1, 1, 0), MgcVector3(2, 1, 0)},
        {"crossing one edge", MgcVector3(1, 1, 0), MgcVector3(1, -1, 0), 2, MgcVector3(1, 0, 0), MgcVector3(1, 1, 0)},
        {"crossing two edges", MgcVector3(-1, 1, 0), MgcVector3(5, 1, 0), 2, MgcVector3(3, 1, 0), MgcVector3(0, 1, 0)},
        {"outside", MgcVector3(5, 5, 0), MgcVector3(6, 5, 0), 0, MgcVector3(), MgcVector3()},
        {"through the first vertex", MgcVector3(-1, -1, 0), MgcVector3(1, 1, 0), 2, MgcVector3(0, 0, 0),
         MgcVector3(1, 1, 0)},
        {"above the plane, inside", MgcVector3(1, 1, 2), MgcVector3(2, 1, 2), 2, MgcVector3(1, 1, 2),
         MgcVector3(2, 1, 2)},
    };
    for (const Case& c : cases) {
        for (const MgcVector3& n : {MgcVector3::UNIT_Z, -MgcVector3::UNIT_Z}) {
            MgcVector3 out[2];
            int count = intersectCoplanarTriangles(c.a, c.b, tri, &three, n, out);
            ASSERT_EQ(count, c.count) << c.what;
            if (count == 2) {
                // the pair in either order
                bool same = (out[0] - c.first).Length() < 1e-12 && (out[1] - c.second).Length() < 1e-12;
                bool swapped = (out[1] - c.first).Length() < 1e-12 && (out[0] - c.second).Length() < 1e-12;
                EXPECT_TRUE(same || swapped) << c.what << " got " << out[0].x << "," << out[0].y << "," << out[0].z
                                             << " and " << out[1].x << "," << out[1].y << "," << out[1].z;
            }
        }
    }
}

// ---- polygon against polygon -------------------------------------------------------

TEST(ClipPolygonByPolygon, OverlapOfTwoSquaresHasTheOverlapArea)
{
    std::vector<MgcVector3> a = unitSquare();
    std::vector<MgcVector3> b;
    for (const MgcVector3& p : unitSquare())
        b.push_back(p + MgcVector3(0.5, 0.25, 0));
    const unsigned four = 4;
    MgcVector3 out[64];
    for (const MgcVector3& n : {MgcVector3::UNIT_Z, -MgcVector3::UNIT_Z}) {
        int count = clipPolygonByPolygon(a.data(), &four, n, b.data(), &four, out);
        ASSERT_EQ(count, 4);
        // The squares share x from 0.5 to 1 and y from 0.25 to 1.
        EXPECT_NEAR(polygonArea(out, count), 0.5 * 0.75, 1e-14);
    }
    // apart: nothing
    for (MgcVector3& p : b)
        p += MgcVector3(2, 0, 0);
    EXPECT_EQ(clipPolygonByPolygon(a.data(), &four, MgcVector3::UNIT_Z, b.data(), &four, out), 0);
}

TEST(ClipPolygonByPolygon, CollinearCornersAreDroppedWithoutDuplicates)
{
    // Q lies inside P and its last corner sits on the line back to its first
    std::vector<MgcVector3> P = {MgcVector3(-5, -5, 0), MgcVector3(5, -5, 0), MgcVector3(5, 5, 0),
                                 MgcVector3(-5, 5, 0)};
    std::vector<MgcVector3> Q = {MgcVector3(0, 0, 0), MgcVector3(2, 0, 0), MgcVector3(2, 2, 0), MgcVector3(0, 2, 0),
                                 MgcVector3(0, 1, 0)};
    const unsigned four = 4, five = 5;
    MgcVector3 out[64];
    int count = clipPolygonByPolygon(P.data(), &four, MgcVector3::UNIT_Z, Q.data(), &five, out);
    ASSERT_EQ(count, 4);
    // The area alone would not show a repeated corner, as an edge of zero length adds nothing to
    // it.
    EXPECT_TRUE(allDistinct(out, count));
    EXPECT_NEAR(polygonArea(out, count), 4.0, 1e-13);

    // a middle corner on a straight edge goes too
    std::vector<MgcVector3> R = {MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(2, 0, 0), MgcVector3(2, 2, 0),
                                 MgcVector3(0, 2, 0)};
    count = clipPolygonByPolygon(P.data(), &four, MgcVector3::UNIT_Z, R.data(), &five, out);
    ASSERT_EQ(count, 4);
    EXPECT_TRUE(allDistinct(out, count));
}

TEST(ClipPolygonByPolygon, ResultsArePinnedBitForBit)
{
    // A mismatch shows that some count or output bit changed, not that the new result is wrong.
    // Even a reordered sum inside the clip can change a last bit and so the hash.
    EXPECT_EQ(hashOfClips(20000), 0x102eddfb06618e9cull);
}

TEST(FindTriTriContacts, TriangleClippedByATriangleIsAHexagon)
{
    // two opposed triangles forming a star of David
    const double h = std::sqrt(3.0);
    // The side length is 2 and the centre is the origin. The overlap loses three tips of a ninth
    // of the area each, leaving 2/3 of sqrt(3), about 1.155.
    const MgcVector3 up[3] = {MgcVector3(-1, -h / 3, 0), MgcVector3(1, -h / 3, 0), MgcVector3(0, 2 * h / 3, 0)};
    const MgcVector3 down[3] = {MgcVector3(-1, h / 3, 0), MgcVector3(0, -2 * h / 3, 0), MgcVector3(1, h / 3, 0)};
    MgcVector3 out[6];
    int count = findTriTriContacts(up, MgcVector3::UNIT_Z, down, out);
    ASSERT_EQ(count, 6);
    EXPECT_TRUE(allDistinct(out, count));
    EXPECT_NEAR(polygonArea(out, count), polygonArea(up, 3) * 2.0 / 3.0, 1e-13);
    // either orientation of the reference normal gives the same region
    EXPECT_EQ(findTriTriContacts(up, -MgcVector3::UNIT_Z, down, out), 6);
}

// ---- triangle contacts ------------------------------------------------------------

TEST(TriTriContact, CoplanarOverlapGivesEveryPointWithZeroDepth)
{
    const MgcVector3 a[3] = {MgcVector3(0, 0, 0), MgcVector3(2, 0, 0), MgcVector3(0, 2, 0)};
    const MgcVector3 b[3] = {MgcVector3(0.5, 0.5, 0), MgcVector3(0.5, -1, 0), MgcVector3(3, 0.5, 0)};
    MgcVector3 points[6], normal;
    unsigned count = 0;
    double depth = 1;
    ASSERT_TRUE(triTriContact(a, MgcVector3::UNIT_Z, b, -MgcVector3::UNIT_Z, points, normal, count, depth));
    EXPECT_EQ(depth, 0.0);
    // The negated first normal and the second normal are both -z here, so this case does not tell
    // which one is reported.
    EXPECT_EQ(normal, -MgcVector3::UNIT_Z);
    EXPECT_GE(count, 3u);
    for (unsigned i = 0; i < count; ++i)
        EXPECT_NEAR(points[i].z, 0.0, 1e-15);
}

TEST(TriTriContact, RightAnglesReportClippedPointsUnshiftedWithTheReferenceDepth)
{
    const MgcVector3 floor[3] = {MgcVector3(-2, -2, 0), MgcVector3(2, -2, 0), MgcVector3(0, 2, 0)};
    const MgcVector3 wall[3] = {MgcVector3(-1, 0, -0.5), MgcVector3(1, 0, -0.5), MgcVector3(0, 0, 2)};
    const MgcVector3 wallNormal(0, -1, 0);
    MgcVector3 points[6], normal;
    unsigned count = 0;
    double depth = 1;
    // The wall reaches 0.5 behind the floor's plane, while the floor's corner (0, 2, 0) lies 2
    // behind the wall's plane. The expected depth is the shallower of the two, negative for
    // penetration, and the normal is the floor's reversed.
    ASSERT_TRUE(triTriContact(floor, MgcVector3::UNIT_Z, wall, wallNormal, points, normal, count, depth));
    // the wall dips 0.5 below the floor; the floor is the reference
    EXPECT_EQ(depth, -0.5);
    EXPECT_EQ(normal, -MgcVector3::UNIT_Z);
    EXPECT_GE(count, 2u);
    for (unsigned i = 0; i < count; ++i) {
        EXPECT_NEAR(points[i].z, 0.0, 1e-15);  // in the floor's plane
        EXPECT_NEAR(points[i].y, 0.0, 1e-15);  // on the wall's line
    }
}

TEST(TriTriContact, TiltedPenetrationGivesTheDeepestPointOnTheOtherPlane)
{
    const MgcVector3 floor[3] = {MgcVector3(-2, -2, 0), MgcVector3(2, -2, 0), MgcVector3(0, 2, 0)};
    // a gently tilted triangle whose low corner dips 0.1 below the floor
    const MgcVector3 tilted[3] = {MgcVector3(0, 0, -0.1), MgcVector3(1, 0, 0.2), MgcVector3(0, 1, 0.2)};
    // This order of factors gives (0.3, 0.3, -1) before scaling, which points down and so opposes
    // the floor's normal.
    MgcVector3 n = (tilted[2] - tilted[0]).Cross(tilted[1] - tilted[0]);
    n.Unitize();
    MgcVector3 points[6], normal;
    unsigned count = 0;
    double depth = 1;
    ASSERT_TRUE(triTriContact(floor, MgcVector3::UNIT_Z, tilted, n, points, normal, count, depth));
    // Only the corner at z = -0.1 is below the floor, hence the single point and the depth.
    EXPECT_EQ(count, 1u);
    EXPECT_LT(depth, 0.0);
    EXPECT_NEAR(depth, -0.1, 1e-12);
    // The reported point is the low corner itself; in the right-angle case the points lie in the
    // floor's plane instead.
    EXPECT_NEAR((points[0] - tilted[0]).Length(), 0.0, 1e-12);
}

TEST(TriTriContact, TrianglesWhosePrismsMissGiveNothing)
{
    const MgcVector3 a[3] = {MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(0, 1, 0)};
    const MgcVector3 b[3] = {MgcVector3(5, 5, 0), MgcVector3(6, 5, 0), MgcVector3(5, 6, 0)};
    MgcVector3 points[6], normal;
    // A count of 7 cannot fit six points, so a miss has to overwrite it with 0.
    unsigned count = 7;
    double depth = 1;
    EXPECT_FALSE(triTriContact(a, MgcVector3::UNIT_Z, b, MgcVector3::UNIT_Z, points, normal, count, depth));
    EXPECT_EQ(count, 0u);
}

// ---- clip by a convex polygon ------------------------------------------------------

TEST(ClipPolygonByConvexPolygon, IntersectionOfCounterClockwiseSquares)
{
    std::vector<MgcVector3> clip = unitSquare();
    std::vector<MgcVector3> poly;
    // Doubling and shifting keep the winding. The copy covers x from -0.5 to 1.5 and y from 0.5 to
    // 2.5, so it shares 1 * 0.5 with the unit square.
    for (const MgcVector3& p : unitSquare())
        poly.push_back(p * 2.0 + MgcVector3(-0.5, 0.5, 0));
    std::vector<MgcVector3> out(8);
    int outCount = 0;
    ASSERT_TRUE(clipPolygonByConvexPolygon(clip.data(), 4, poly.data(), 4, outCount, out.data()));
    EXPECT_NEAR(polygonArea(out.data(), outCount), 0.5, 1e-14);
    for (MgcVector3& p : poly)
        p += MgcVector3(5, 0, 0);
    EXPECT_FALSE(clipPolygonByConvexPolygon(clip.data(), 4, poly.data(), 4, outCount, out.data()));
    EXPECT_EQ(outCount, 0);
}

// ---- contact reduction ---------------------------------------------------------------

TEST(ReduceContactPoints, FewPointsAreAllKept)
{
    const MgcVector3 points[4] = {MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(1, 1, 0), MgcVector3(0, 1, 0)};
    // 9 is no valid index for four points, so untouched slots would show. wanted goes in as the
    // limit and comes back as the number of picks, which is why it is set again before each call.
    unsigned indices[6] = {9, 9, 9, 9, 9, 9};
    unsigned wanted = 6;
    reduceContactPoints(points, 4, indices, wanted);
    ASSERT_EQ(wanted, 4u);
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(indices[i], i);

    wanted = 6;
    reduceContactPoints(points, 1, indices, wanted);
    EXPECT_EQ(wanted, 1u);
    EXPECT_EQ(indices[0], 0u);

    wanted = 6;
    reduceContactPoints(points, 0, indices, wanted);
    EXPECT_EQ(wanted, 0u);
}

TEST(ReduceContactPoints, ManyPointsGiveDistinctIncreasingIndicesWithTheExtremes)
{
    // ten points along a line in the plane z = 0, a few off it
    MgcVector3 points[10];
    // x runs from -4.5 to 4.5, so indices 0 and 9 are the two ends, while y only cycles through 0,
    // 0.1 and 0.2.
    for (int i = 0; i < 10; ++i)
        points[i] = MgcVector3(i - 4.5, (i % 3) * 0.1, 0);
    unsigned indices[6];
    unsigned wanted = 6;
    reduceContactPoints(points, 10, indices, wanted);
    ASSERT_EQ(wanted, 6u);
    for (unsigned i = 1; i < 6; ++i)
        EXPECT_LT(indices[i - 1], indices[i]);
    // the ends of the spread are among the picks
    EXPECT_EQ(indices[0], 0u);
    EXPECT_EQ(indices[5], 9u);

    support::Random rng(61);
    std::vector<MgcVector3> cloud(40);
    for (MgcVector3& p : cloud)
        p = rng.point();
    unsigned picked[8];
    wanted = 8;
    reduceContactPoints(cloud.data(), 40, picked, wanted);
    ASSERT_EQ(wanted, 8u);
    for (unsigned i = 1; i < 8; ++i)
        EXPECT_LT(picked[i - 1], picked[i]);
    // With strictly increasing picks, checking the last one bounds them all.
    EXPECT_LT(picked[7], 40u);
}
