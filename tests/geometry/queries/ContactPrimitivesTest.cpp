/*
 * Checks contact, line and closest-point queries on spheres, capsules and triangles against
 * results worked out by hand. Table tests push each row through one loop and attach the row's text
 * to value failures, so a new case needs just a new row. The triangle contact and line tests share
 * one floor triangle in the plane z = 0. The random closest-point test has no table; it rebuilds a
 * point from the returned weights and compares it with a separate nearest-point search in the
 * helpers.
 */
#include "geometry/queries/ContactPrimitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "geometry/queries/Overlap.h"
#include "support/TestMath.h"

using Mgc::MgcVector3;

namespace {

// The tolerance bounds each coordinate by itself, not the distance between the vectors, so a
// failure shows which axis is off.
void expectVector(const MgcVector3& got, const MgcVector3& want, double tol, const char* what)
{
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

// Nearest point of a triangle to q: its projection when that falls inside,
// otherwise the nearest point of the nearest edge.
MgcVector3 referenceNearest(const MgcVector3 tri[3], const MgcVector3& q)
{
    // The normal keeps its raw length; dividing by its squared length in the projection makes up
    // for that. The corners must span an area, since three points on one line give a zero normal
    // and a division by zero.
    MgcVector3 n = (tri[1] - tri[0]).Cross(tri[2] - tri[0]);
    MgcVector3 proj = q - n * ((q - tri[0]).Dot(n) / n.SquaredLength());
    bool inside = true;
    // A negative value puts the projection on the outer side of that edge. The normal comes from
    // the same corner order as the edges, so the test holds for either winding, and a point
    // exactly on an edge counts as inside.
    for (int i = 0; i < 3; ++i)
        if ((tri[(i + 1) % 3] - tri[i]).Cross(proj - tri[i]).Dot(n) < 0.0)
            inside = false;
    if (inside)
        return proj;
    MgcVector3 best;
    // A squared distance cannot be negative, so -1 marks that no edge has been tried yet.
    double bestSq = -1;
    for (int i = 0; i < 3; ++i) {
        MgcVector3 a = tri[i], d = tri[(i + 1) % 3] - tri[i];
        // Clamping to 0..1 stops at the edge's ends, which is how the corners get covered without
        // a case of their own.
        double t = std::clamp((q - a).Dot(d) / d.SquaredLength(), 0.0, 1.0);
        MgcVector3 p = a + d * t;
        double sq = (p - q).SquaredLength();
        if (bestSq < 0 || sq < bestSq) {
            bestSq = sq;
            best = p;
        }
    }
    return best;
}

// Counter-clockwise seen from +z: the cross product of its first two edges is (0, 0, 64), in line
// with the UNIT_Z passed beside it. The contact rows rely on its edge y = -4, which runs from x =
// -4 to 4.
const MgcVector3 FLOOR[3] = {MgcVector3(-4, -4, 0), MgcVector3(4, -4, 0), MgcVector3(0, 4, 0)};

}  // namespace

// ---- spheres ---------------------------------------------------------------------

TEST(SphereSphereContact, Table)
{
    struct Case {
        const char* what;
        MgcVector3 c1;
        double r1;
        MgcVector3 c2;
        double r2;
        MgcVector3 point, normal;
        double depth;
    };
    // Depth is the centre distance less both radii, so it is negative on overlap: 1.5 - 1 - 1 =
    // -0.5, and 5 - 1 - 2 = 2 for the diagonal row. The point lies on the first sphere, at c1 + r1
    // * normal. Centres that coincide, or lie 0.001 apart, give no usable direction: the normal is
    // then +x and the depth is minus the larger radius, -3 for radii 3 and 2.
    const Case cases[] = {
        {"overlapping", MgcVector3(0, 0, 0), 1, MgcVector3(1.5, 0, 0), 1, MgcVector3(1, 0, 0), MgcVector3(1, 0, 0),
         -0.5},
        {"separated", MgcVector3(0, 0, 0), 1, MgcVector3(3, 0, 0), 1, MgcVector3(1, 0, 0), MgcVector3(1, 0, 0), 1.0},
        {"coincident centres", MgcVector3(0, 0, 0), 1, MgcVector3(0, 0, 0), 2, MgcVector3(1, 0, 0), MgcVector3(1, 0, 0),
         -2.0},
        {"coincident, first larger", MgcVector3(1, 1, 1), 3, MgcVector3(1, 1, 1.001), 2, MgcVector3(4, 1, 1),
         MgcVector3(1, 0, 0), -3.0},
        {"diagonal", MgcVector3(0, 0, 0), 1, MgcVector3(0, 3, 4), 2, MgcVector3(0, 0.6, 0.8), MgcVector3(0, 0.6, 0.8),
         2.0},
    };
    for (const Case& c : cases) {
        MgcVector3 point, normal;
        double depth = 0;
        sphereSphereContact(c.c1, c.r1, c.c2, c.r2, point, normal, depth);
        EXPECT_NEAR(depth, c.depth, 1e-15) << c.what;
        expectVector(normal, c.normal, 1e-15, c.what);
        expectVector(point, c.point, 1e-15, c.what);
    }
}

// ---- capsules ----------------------------------------------------------------------

TEST(CapsuleCapsuleContact, Table)
{
    struct Case {
        const char* what;
        ZYKcapsule a, b;
        MgcVector3 point, normal;
        double depth;
    };
    // The capsule numbers are centre, direction, full segment length and radius. End to end, the
    // segments reach z = 1 and z = 3, so the gap of 2 less both radii is 0. In the parallel row
    // they cover x from -1 to 1 and from -0.5 to 1.5, which makes -0.5 the expected end of the
    // overlap. A zero direction with zero length stands for a sphere.
    const Case cases[] = {
        // parallel side by side: the segment distance picks the overlap's end
        {"parallel",
         {MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), 2.0, 0.5},
         {MgcVector3(0.5, 1.5, 0), MgcVector3(1, 0, 0), 2.0, 0.5},
         MgcVector3(-0.5, 0.5, 0),
         MgcVector3(0, 1, 0),
         0.5},
        {"crossing overlap",
         {MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), 2.0, 0.5},
         {MgcVector3(0, 0, 0.8), MgcVector3(0, 1, 0), 2.0, 0.5},
         MgcVector3(0, 0, 0.5),
         MgcVector3(0, 0, 1),
         -0.2},
        {"end to end",
         {MgcVector3(0, 0, 0), MgcVector3(0, 0, 1), 2.0, 1.0},
         {MgcVector3(0, 0, 4), MgcVector3(0, 0, 1), 2.0, 1.0},
         MgcVector3(0, 0, 2),
         MgcVector3(0, 0, 1),
         0.0},
        {"sphere against capsule",
         {MgcVector3(1, 2, 0), MgcVector3(0, 0, 0), 0.0, 1.0},
         {MgcVector3(0, 0, 0), MgcVector3(0, 1, 0), 4.0, 0.5},
         MgcVector3(0, 2, 0),
         MgcVector3(-1, 0, 0),
         -0.5},
    };
    for (const Case& c : cases) {
        MgcVector3 point, normal;
        // No row expects 99, so a depth left unwritten fails the comparison.
        double depth = 99;
        // True is expected for the separated parallel row as well, so the result does not tell
        // overlap from separation; the sign of the depth does.
        EXPECT_TRUE(capsuleCapsuleContact(c.a, c.b, point, normal, depth));
        EXPECT_NEAR(depth, c.depth, 1e-14) << c.what;
        expectVector(normal, c.normal, 1e-14, c.what);
        expectVector(point, c.point, 1e-14, c.what);
    }
}

TEST(CapsuleTriangleContact, FaceAndEdgeCasesTable)
{
    struct Case {
        const char* what;
        ZYKcapsule capsule;
        unsigned count;
        double depth;
        MgcVector3 normal;
        MgcVector3 point0;
    };
    const double s = std::sqrt(0.5);
    // Each point is a capsule end moved by the radius against the normal, so it lies on the
    // capsule's surface. Beside the edge, the nearer end is (-0.4, -4.3, 0): 0.3 out less the
    // radius 0.5 gives -0.2, and the point is at y = -4.3 + 0.5 = -3.8. For the tilted row the
    // lower end is at z = 0.5 - 0.5 * s, about 0.146, and taking off the radius 0.4 gives about
    // -0.254.
    const Case cases[] = {
        // lying flat 0.3 above the floor, radius 0.5: both ends over it
        {"lying flat",
         {MgcVector3(0, 0, 0.3), MgcVector3(1, 0, 0), 2.0, 0.5},
         2,
         -0.2,
         MgcVector3::UNIT_Z,
         MgcVector3(1, 0, -0.2)},
        // tilted: the lower end stands
        {"tilted",
         {MgcVector3(0, 0, 0.5), MgcVector3(s, 0, s), 1.0, 0.4},
         1,
         0.5 - 0.5 * s - 0.4,
         MgcVector3::UNIT_Z,
         MgcVector3(-0.5 * s, 0, 0.5 - 0.5 * s - 0.4)},
        // a point-sized capsule over the face
        {"degenerate",
         {MgcVector3(1, 1, 0.25), MgcVector3(0, 0, 0), 0.0, 0.5},
         1,
         -0.25,
         MgcVector3::UNIT_Z,
         MgcVector3(1, 1, -0.25)},
        // axis beside the edge y = -4, level with it, 0.3 out at its nearer end
        {"beside an edge, overlapping",
         {MgcVector3(0, -4.6, 0), MgcVector3(0.8, -0.6, 0), 1.0, 0.5},
         1,
         -0.2,
         MgcVector3(0, -1, 0),
         MgcVector3(-0.4, -3.8, 0)},
        {"beside an edge, apart",
         {MgcVector3(0, -5.1, 0), MgcVector3(0.8, -0.6, 0), 1.0, 0.5},
         1,
         0.3,
         MgcVector3(0, -1, 0),
         MgcVector3(-0.4, -4.3, 0)},
        // standing upright, its lower end 0.39 above the face
        {"standing",
         {MgcVector3(1, 1, 1.39), MgcVector3(0, 0, 1), 2.0, 0.4},
         1,
         -0.01,
         MgcVector3::UNIT_Z,
         MgcVector3(1, 1, -0.01)},
    };
    for (const Case& c : cases) {
        MgcVector3 points[2], normal;
        unsigned count = 0;
        double depth = 99;
        EXPECT_TRUE(capsuleTriangleContact(c.capsule, FLOOR, MgcVector3::UNIT_Z, points, normal, count, depth));
        EXPECT_EQ(count, c.count) << c.what;
        EXPECT_NEAR(depth, c.depth, 1e-14) << c.what;
        expectVector(normal, c.normal, 1e-14, c.what);
        expectVector(points[0], c.point0, 1e-14, c.what);
        // The second point is compared just when two are reported. Both then share one height,
        // because the capsule in that row lies level.
        if (count == 2) {
            EXPECT_NEAR(points[1].z, points[0].z, 1e-14) << c.what;
        }
    }
}

// Whichever case applies, interpenetration reads as a negative depth: a
// capsule lowered onto the triangle or pushed against its edge.
TEST(CapsuleTriangleContact, DepthIsNegativeForInterpenetrationInBothCases)
{
    // The gap is also the expected depth: both axes sit 0.5 + gap from the triangle and the radius
    // is 0.5. Even at -0.3 an axis is still 0.2 clear of the triangle, so the direction from
    // triangle to capsule stays defined.
    for (double gap : {-0.3, -0.1, 0.1, 0.3}) {
        ZYKcapsule overFace{MgcVector3(0, 0, 0.5 + gap), MgcVector3(1, 0, 0), 1.0, 0.5};
        ZYKcapsule besideEdge{MgcVector3(0, -4.5 - gap, 0), MgcVector3(1, 0, 0), 1.0, 0.5};
        for (const ZYKcapsule& c : {overFace, besideEdge}) {
            MgcVector3 points[2], normal;
            unsigned count;
            double depth;
            capsuleTriangleContact(c, FLOOR, MgcVector3::UNIT_Z, points, normal, count, depth);
            EXPECT_NEAR(depth, gap, 1e-12);
            // the normal points from the triangle towards the capsule
            EXPECT_GT(normal.Dot(c.center - FLOOR[0]), -1e-12);
        }
    }
}

// ---- lines ---------------------------------------------------------------------

TEST(LineTriangleIntersection, HitsAndMisses)
{
    MgcVector3 X;
    EXPECT_TRUE(lineTriangleIntersection(MgcVector3(1, 1, 5), MgcVector3(0, 0, -1), FLOOR, X));
    expectVector(X, MgcVector3(1, 1, 0), 1e-14, "through the interior");

    // This line passes 0.01 outside the edge y = -4, beyond the accepted band of about 0.0032. A
    // miss is expected to leave the line's starting point in X.
    const MgcVector3 P(0, -4.01, 5);
    EXPECT_FALSE(lineTriangleIntersection(P, MgcVector3(0, 0, -1), FLOOR, X));
    EXPECT_EQ(X, P);

    // within sqrt(1e-5) of an edge still counts, at the plane crossing
    EXPECT_TRUE(lineTriangleIntersection(MgcVector3(0, -4.001, 5), MgcVector3(0, 0, -2), FLOOR, X));
    // The direction has length 2 here, so it need not be a unit vector. The hit keeps y = -4.001
    // and is not pulled back onto the edge.
    expectVector(X, MgcVector3(0, -4.001, 0), 1e-14, "grazing");
}

// ---- closest point on a triangle ----------------------------------------------------

TEST(ClosestPointOnSimplex, VertexQueryGivesThatVertexAlone)
{
    const MgcVector3 tri[3] = {MgcVector3(0, 0, 0), MgcVector3(2, 0, 1), MgcVector3(0, 3, 0)};
    // The array has four slots although a triangle uses three; the starting 9s expose a weight
    // that was not written.
    double w[4] = {9, 9, 9, 9};
    ASSERT_TRUE(closestPointOnSimplex(tri, tri[1], w));
    EXPECT_EQ(w[0], 0.0);
    EXPECT_EQ(w[1], 1.0);
    EXPECT_EQ(w[2], 0.0);
}

TEST(ClosestPointOnSimplex, RegionsTable)
{
    const MgcVector3 tri[3] = {MgcVector3(0, 0, 0), MgcVector3(4, 0, 0), MgcVector3(0, 4, 0)};
    struct Case {
        MgcVector3 q;
        double w0, w1, w2;
    };
    // Weights follow from where the nearest point lies between the corners. For (1, -2, 1) it is
    // (1, 0, 0), a quarter of the way along edge 0-1, hence 0.75 and 0.25. For (1, 2, -5) the face
    // point (1, 2, 0) gives 1/4 and 2/4 for corners 1 and 2, leaving 0.25 for corner 0.
    const Case cases[] = {
        {MgcVector3(-1, -1, 3), 1, 0, 0},         // vertex 0
        {MgcVector3(6, -1, 0), 0, 1, 0},          // vertex 1
        {MgcVector3(1, -2, 1), 0.75, 0.25, 0},    // edge 0-1
        {MgcVector3(-2, 3, 0), 0.25, 0, 0.75},    // edge 0-2
        {MgcVector3(3, 3, 0), 0, 0.5, 0.5},       // edge 1-2
        {MgcVector3(1, 2, -5), 0.25, 0.25, 0.5},  // face
    };
    for (const Case& c : cases) {
        double w[4];
        ASSERT_TRUE(closestPointOnSimplex(tri, c.q, w));
        EXPECT_NEAR(w[0], c.w0, 1e-15);
        EXPECT_NEAR(w[1], c.w1, 1e-15);
        EXPECT_NEAR(w[2], c.w2, 1e-15);
    }
}

TEST(ClosestPointOnSimplex, WeightsGiveTheNearestPointOnRandomQueries)
{
    support::Random rng(51);
    double worst = 0.0;
    int worstCase = -1;
    for (int i = 0; i < 10000; ++i) {
        const MgcVector3 tri[3] = {rng.point(), rng.point(), rng.point()};
        MgcVector3 q = rng.point(2.0);
        double w[4] = {-1, -1, -1, -1};
        ASSERT_TRUE(closestPointOnSimplex(tri, q, w)) << "query " << i;
        ASSERT_GE(w[0], 0.0);
        ASSERT_GE(w[1], 0.0);
        ASSERT_GE(w[2], 0.0);
        ASSERT_NEAR(w[0] + w[1] + w[2], 1.0, 1e-12) << "query " << i;
        // Non-negative weights that sum to one place this point within the triangle. Comparing
        // points rather than weights suits the reference, which yields a position and no weights.
        MgcVector3 p = tri[0] * w[0] + tri[1] * w[1] + tri[2] * w[2];
        double error = (p - referenceNearest(tri, q)).Length();
        if (!(error <= worst)) {
            worst = error;
            worstCase = i;
        }
    }
    EXPECT_LE(worst, 1e-9) << "query " << worstCase;
}
