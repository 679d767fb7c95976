/*
 * Checks the distance queries between points, segments, triangles, polygons and meshes in two
 * ways. Randomized runs compare each squared distance with a slower reference built here from
 * simpler cases: point to triangle, segment to segment, then segment to triangle, which also
 * serves for triangle pairs. They also rebuild the closest points from the returned parameters,
 * since a right distance with wrong parameters would otherwise pass. Hand-made cases then fix what
 * random input seldom reaches, such as parallel, zero-length, touching and in-plane shapes. The
 * mesh cases build their own one-face meshes and must destroy them again.
 */
#include "geometry/queries/Distance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "geometry/mesh/ZYKmesh.h"
#include "support/TestMath.h"

using Mgc::MgcVector3;

namespace {

// ---- independent references -------------------------------------------------

// Projection onto the plane when it falls inside (edge-function test),
// otherwise the nearest of the three edges.
double refPointTriangle(const MgcVector3& p, const MgcVector3 tri[3])
{
    // The normal is left unnormalized, so h below is the distance times |n|. That is why the
    // squared distance comes out as h * h / nn and the projection steps back by h / nn.
    MgcVector3 n = (tri[1] - tri[0]).Cross(tri[2] - tri[0]);
    double nn = n.SquaredLength();
    // A zero-area triangle has no plane to project on and would divide by zero here; the edges
    // alone then give the answer.
    if (nn > 0.0) {
        double h = (p - tri[0]).Dot(n);
        MgcVector3 q = p - n * (h / nn);
        bool inside = true;
        // Since n comes from the same vertex order as the edges, the inner side of each edge is
        // the non-negative one for either winding. A point exactly on an edge counts as inside.
        for (int i = 0; i < 3; ++i)
            if ((tri[(i + 1) % 3] - tri[i]).Cross(q - tri[i]).Dot(n) < 0.0)
                inside = false;
        if (inside)
            return h * h / nn;
    }
    return std::min({support::pointSegmentDistanceSq(p, tri[0], tri[1]),
                     support::pointSegmentDistanceSq(p, tri[1], tri[2]),
                     support::pointSegmentDistanceSq(p, tri[2], tri[0])});
}

// The four end-point distances and, when it lies inside both segments, the
// critical point of the two lines.
double refSegmentSegment(const MgcVector3& p0, const MgcVector3& p1, const MgcVector3& q0, const MgcVector3& q1)
{
    double best = std::min({support::pointSegmentDistanceSq(p0, q0, q1), support::pointSegmentDistanceSq(p1, q0, q1),
                            support::pointSegmentDistanceSq(q0, p0, p1), support::pointSegmentDistanceSq(q1, p0, p1)});
    MgcVector3 u = p1 - p0, v = q1 - q0, w = p0 - q0;
    double a = u.Dot(u), b = u.Dot(v), c = v.Dot(v), d = u.Dot(w), e = v.Dot(w);
    double den = a * c - b * b;
    // With a and c the squared lengths, den is a * c times the squared sine of the angle between
    // the segments. Comparing it with a * c makes the parallel test independent of length, and a
    // zero-length segment gives 0 > 0, which skips the division.
    if (den > 1e-14 * a * c) {
        double s = (b * e - c * d) / den;
        double t = (a * e - b * d) / den;
        // Outside this square the minimum lies on its border, where one parameter is 0 or 1, and
        // the four end-point distances above already cover that.
        if (s >= 0.0 && s <= 1.0 && t >= 0.0 && t <= 1.0)
            best = std::min(best, (p0 + u * s - q0 - v * t).SquaredLength());
    }
    return best;
}

// Gives zero when the segment pierces the triangle. Otherwise the closest pair involves an end
// point of the segment or an edge of the triangle, so two point distances and three edge distances
// are enough.
double refSegmentTriangle(const MgcVector3& p0, const MgcVector3& p1, const MgcVector3 tri[3])
{
    MgcVector3 n = (tri[1] - tri[0]).Cross(tri[2] - tri[0]);
    double h0 = (p0 - tri[0]).Dot(n);
    double h1 = (p1 - tri[0]).Dot(n);
    // The heights are scaled by |n|, which changes neither their signs nor the ratio used below.
    // An end point lying in the plane counts as a crossing.
    if ((h0 <= 0.0 && h1 >= 0.0) || (h0 >= 0.0 && h1 <= 0.0)) {
        // Equal heights can get here only when both are zero: the segment lies in the plane, or
        // the triangle has no area. There is no single crossing point then, and the minimum below
        // decides.
        if (h0 != h1) {
            // Heights of -1 and 3 give -1 / (-1 - 3) = 0.25, a quarter of the way from p0.
            MgcVector3 x = p0 + (p1 - p0) * (h0 / (h0 - h1));
            // The computed crossing is off the plane by rounding, so a squared distance below
            // 1e-24, that is 1e-12 in length, counts as a hit.
            if (refPointTriangle(x, tri) < 1e-24)
                return 0.0;
        }
    }
    return std::min({refPointTriangle(p0, tri), refPointTriangle(p1, tri), refSegmentSegment(p0, p1, tri[0], tri[1]),
                     refSegmentSegment(p0, p1, tri[1], tri[2]), refSegmentSegment(p0, p1, tri[2], tri[0])});
}

// Turns triangle parameters back into a point: (0, 0), (1, 0) and (0, 1) are the vertices, and s +
// t = 1 is the edge between tri[1] and tri[2].
MgcVector3 trianglePoint(const MgcVector3 tri[3], double s, double t)
{
    return tri[0] + (tri[1] - tri[0]) * s + (tri[2] - tri[0]) * t;
}

// Passed wherever a query asks for a face normal, so the expected results have to come out without
// a usable one.
const MgcVector3 NO_NORMAL(0.0, 0.0, 0.0);

// Largest deviation found in a randomized run, with the case that gave it.
struct Worst {
    double error = 0.0;
    // Stays -1 as long as no deviation above zero has been noted.
    int index = -1;
    void note(double e, int i)
    {
        if (!(e <= error)) {  // NaN counts as worst
            error = e;
            index = i;
        }
    }
};

constexpr int ORACLE_CASES = 10000;
constexpr double ORACLE_TOLERANCE = 1e-9;
constexpr double PARAM_SLACK = 1e-5;  // region boundaries are parameter tolerances of 1e-5

}  // namespace

// ---- oracle -----------------------------------------------------------------

TEST(DistanceOracle, PointTriangleAgreesWithReferenceAndParameters)
{
    support::Random rng(11);
    Worst value, reproduce, range;
    for (int i = 0; i < ORACLE_CASES; ++i) {
        MgcVector3 tri[3] = {rng.point(), rng.point(), rng.point()};
        MgcVector3 p = rng.point(1.5);
        // Starting outside the valid range makes a parameter that is never written show up as a
        // range error of at least 1.
        double s = -1, t = -1;
        double d = distanceSq_pnt2tri(p, tri, s, t);
        value.note(std::fabs(d - refPointTriangle(p, tri)), i);
        // Measures from the point that s and t describe, which ties the parameters to the returned
        // distance.
        reproduce.note(std::fabs((trianglePoint(tri, s, t) - p).SquaredLength() - d), i);
        // How far the parameters leave the triangle: s = 0.7 with t = 0.4 gives 0.1. The 0.0 in
        // the list turns every point inside into no deviation.
        range.note(std::max({-s, -t, s + t - 1.0, 0.0}), i);
    }
    EXPECT_LE(value.error, ORACLE_TOLERANCE) << "case " << value.index;
    EXPECT_LE(reproduce.error, ORACLE_TOLERANCE) << "case " << reproduce.index;
    EXPECT_LE(range.error, 1e-12) << "case " << range.index;
}

TEST(DistanceOracle, SegmentSegmentAgreesWithReferenceAndParameters)
{
    support::Random rng(12);
    Worst value, reproduce, range;
    for (int i = 0; i < ORACLE_CASES; ++i) {
        MgcVector3 p0 = rng.point(), p1 = rng.point(), q0 = rng.point(), q1 = rng.point();
        // The factor may be negative or small, so parallel segments of opposite direction and of
        // very different lengths occur as well.
        if (i % 10 == 0)  // exactly parallel directions now and then
            q1 = q0 + (p1 - p0) * rng.uniform(-2.0, 2.0);
        double s = -1, t = -1;
        double d = distanceSq_seg2seg(p0, p1, q0, q1, s, t);
        value.note(std::fabs(d - refSegmentSegment(p0, p1, q0, q1)), i);
        MgcVector3 a = p0 + (p1 - p0) * s, b = q0 + (q1 - q0) * t;
        reproduce.note(std::fabs((a - b).SquaredLength() - d), i);
        range.note(std::max({-s, -t, s - 1.0, t - 1.0, 0.0}), i);
    }
    EXPECT_LE(value.error, ORACLE_TOLERANCE) << "case " << value.index;
    EXPECT_LE(reproduce.error, ORACLE_TOLERANCE) << "case " << reproduce.index;
    EXPECT_LE(range.error, PARAM_SLACK) << "case " << range.index;
}

TEST(DistanceOracle, SegmentTriangleAgreesWithReferenceAndParameters)
{
    support::Random rng(13);
    Worst value, reproduce;
    for (int i = 0; i < ORACLE_CASES; ++i) {
        MgcVector3 tri[3] = {rng.point(), rng.point(), rng.point()};
        MgcVector3 p0 = rng.point(1.5), p1 = rng.point(1.5);
        // Parameters from -1 to 2 reach beyond the triangle on all sides, so these segments may
        // lie inside, cross an edge or miss it.
        if (i % 10 == 0) {  // a segment in the triangle's plane now and then
            p0 = trianglePoint(tri, rng.uniform(-1, 2), rng.uniform(-1, 2));
            p1 = trianglePoint(tri, rng.uniform(-1, 2), rng.uniform(-1, 2));
        }
        double u = -1, s = -1, t = -1;
        // In this run the parameters are checked only through the points they give, not for their
        // range.
        double d = distanceSq_seg2tri(p0, p1, tri, NO_NORMAL, u, s, t);
        value.note(std::fabs(d - refSegmentTriangle(p0, p1, tri)), i);
        reproduce.note(std::fabs((p0 + (p1 - p0) * u - trianglePoint(tri, s, t)).SquaredLength() - d), i);
    }
    EXPECT_LE(value.error, ORACLE_TOLERANCE) << "case " << value.index;
    EXPECT_LE(reproduce.error, ORACLE_TOLERANCE) << "case " << reproduce.index;
}

TEST(DistanceOracle, TriangleTriangleAgreesWithReferenceAndPoints)
{
    support::Random rng(14);
    Worst value, reproduce;
    for (int i = 0; i < 2000; ++i) {
        MgcVector3 a[3] = {rng.point(), rng.point(), rng.point()};
        MgcVector3 b[3] = {rng.point(), rng.point(), rng.point()};
        // One offset for all three vertices moves b without changing its shape, which varies the
        // gap between the triangles.
        MgcVector3 offset = rng.point(1.5);
        for (MgcVector3& v : b)
            v += offset;
        double ref = NO_PAIR_DISTANCE_SQ;
        // Six runs of an edge against the other triangle are enough: triangles that cross have an
        // edge of one meeting the other, and for separate ones some closest pair has a point on an
        // edge.
        for (int k = 0; k < 3; ++k) {
            ref = std::min(ref, refSegmentTriangle(a[k], a[(k + 1) % 3], b));
            ref = std::min(ref, refSegmentTriangle(b[k], b[(k + 1) % 3], a));
        }
        MgcVector3 pa, pb;
        double d = distanceSq_tri2tri(a, NO_NORMAL, b, NO_NORMAL, pa, pb);
        value.note(std::fabs(d - ref), i);
        reproduce.note(std::fabs((pa - pb).SquaredLength() - d), i);
    }
    EXPECT_LE(value.error, ORACLE_TOLERANCE) << "case " << value.index;
    EXPECT_LE(reproduce.error, ORACLE_TOLERANCE) << "case " << reproduce.index;
}

// Short segments must be measured as well as long ones: the parallel and
// region tests are relative to the segments' lengths.
TEST(DistanceOracle, SmallSegmentsAndTrianglesAgreeWithReference)
{
    support::Random rng(15);
    for (double scale : {0.05, 1e-3, 1e-5}) {
        Worst value;
        for (int i = 0; i < 2000; ++i) {
            MgcVector3 p0 = rng.point(scale), p1 = rng.point(scale), q0 = rng.point(scale), q1 = rng.point(scale);
            double s, t;
            double d = distanceSq_seg2seg(p0, p1, q0, q1, s, t);
            // Squared distances shrink with the square of the scale. At 1e-5 they are around
            // 1e-10, so an absolute tolerance of 1e-9 would accept almost any answer; dividing by
            // scale * scale keeps the check equally strict at each size.
            value.note(std::fabs(d - refSegmentSegment(p0, p1, q0, q1)) / (scale * scale), i);
        }
        EXPECT_LE(value.error, 1e-9) << "scale " << scale << " case " << value.index;

        Worst triangle;
        for (int i = 0; i < 2000; ++i) {
            MgcVector3 tri[3] = {rng.point(scale), rng.point(scale), rng.point(scale)};
            MgcVector3 p0 = rng.point(scale), p1 = rng.point(scale);
            double u, s, t;
            double d = distanceSq_seg2tri(p0, p1, tri, NO_NORMAL, u, s, t);
            triangle.note(std::fabs(d - refSegmentTriangle(p0, p1, tri)) / (scale * scale), i);
        }
        EXPECT_LE(triangle.error, 1e-9) << "scale " << scale << " case " << triangle.index;
    }
}

// ---- segment-segment cases ----------------------------------------------------

TEST(SegmentSegmentDistance, ShortPerpendicularSegmentsAreNotTakenAsParallel)
{
    // 0.05 long, perpendicular, 0.01 apart: the gap is 0.01, not the distance
    // between two end points.
    double s, t;
    // Both squared lengths are 0.0025, so even at a right angle the determinant of the line
    // equations is only 6.25e-6. A fixed cutoff could take that for parallel and fall back on end
    // points, where the squared distance is at least 0.000725 instead of 0.0001.
    double d = distanceSq_seg2seg(MgcVector3(-0.025, 0, 0), MgcVector3(0.025, 0, 0), MgcVector3(0, -0.025, 0.01),
                                  MgcVector3(0, 0.025, 0.01), s, t);
    EXPECT_NEAR(d, 1e-4, 1e-15);
    EXPECT_NEAR(s, 0.5, 1e-12);
    EXPECT_NEAR(t, 0.5, 1e-12);
}

TEST(SegmentSegmentDistance, CrossingSegmentsGiveZeroAtTheCrossing)
{
    double s, t;
    double d =
        distanceSq_seg2seg(MgcVector3(0, 0, 0), MgcVector3(4, 0, 0), MgcVector3(1, -1, 0), MgcVector3(1, 3, 0), s, t);
    EXPECT_NEAR(d, 0.0, 1e-15);
    // The crossing (1, 0, 0) is 1 of 4 along the first segment and, from y = -1 to 3, also 1 of 4
    // along the second.
    EXPECT_NEAR(s, 0.25, 1e-15);
    EXPECT_NEAR(t, 0.25, 1e-15);
}

TEST(SegmentSegmentDistance, SideBySideParallelSegmentsGiveTheGapAtTheOverlapEnd)
{
    double s, t;
    double d = distanceSq_seg2seg(MgcVector3(0, 0, 0), MgcVector3(2, 0, 0), MgcVector3(1, 0.5, 0),
                                  MgcVector3(3, 0.5, 0), s, t);
    EXPECT_NEAR(d, 0.25, 1e-15);
    // Every facing pair between x = 1 and x = 2 is equally near, so the distance does not settle
    // the parameters. With t = 0 the second point is (1, 0.5, 0) and s has to be 0.5; the rebuilt
    // points below confirm the pair.
    EXPECT_TRUE(s == 0.0 || t == 0.0);
    MgcVector3 a = MgcVector3(2, 0, 0) * s, b = MgcVector3(1, 0.5, 0) + MgcVector3(2, 0, 0) * t;
    EXPECT_NEAR((a - b).SquaredLength(), 0.25, 1e-15);
}

TEST(SegmentSegmentDistance, SegmentAgainstItselfReversedIsZero)
{
    MgcVector3 a(1, 2, 3), b(4, -1, 2);
    double s, t;
    // Each point of the segment coincides with one of the reversed segment, so s and t have no
    // single right value and are not checked.
    EXPECT_NEAR(distanceSq_seg2seg(a, b, b, a, s, t), 0.0, 1e-14);
}

TEST(SegmentSegmentDistance, PointSegmentsMeasureToTheOtherSegment)
{
    struct Case {
        MgcVector3 p0, p1, q0, q1;
        double distanceSq;
    };
    const Case cases[] = {
        // first segment a point above the middle of the second
        {MgcVector3(1, 1, 0), MgcVector3(1, 1, 0), MgcVector3(0, 0, 0), MgcVector3(2, 0, 0), 1.0},
        // second segment a point
        {MgcVector3(0, 0, 0), MgcVector3(2, 0, 0), MgcVector3(1, 0, 3), MgcVector3(1, 0, 3), 9.0},
        // both points
        {MgcVector3(0, 0, 0), MgcVector3(0, 0, 0), MgcVector3(0, 3, 4), MgcVector3(0, 3, 4), 25.0},
    };
    for (const Case& c : cases) {
        double s, t;
        double d = distanceSq_seg2seg(c.p0, c.p1, c.q0, c.q1, s, t);
        EXPECT_NEAR(d, c.distanceSq, 1e-14);
        // The parameter of a zero-length segment does not move its point, so no particular value
        // is asked for. It must still be finite, because a 0 / 0 would spoil the points rebuilt
        // below.
        EXPECT_TRUE(std::isfinite(s) && std::isfinite(t));
        MgcVector3 a = c.p0 + (c.p1 - c.p0) * s, b = c.q0 + (c.q1 - c.q0) * t;
        EXPECT_NEAR((a - b).SquaredLength(), d, 1e-14);
    }
}

// ---- point-triangle and segment-triangle cases ----------------------------------

TEST(PointTriangleDistance, VerticesGiveZeroAtTheirParameters)
{
    const MgcVector3 tri[3] = {MgcVector3(0, 0, 0), MgcVector3(2, 0, 0), MgcVector3(0, 3, 1)};
    const double expected[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int i = 0; i < 3; ++i) {
        double s = -1, t = -1;
        // Exact comparison is meant: at a vertex neither the distance nor the parameters may carry
        // rounding.
        EXPECT_EQ(distanceSq_pnt2tri(tri[i], tri, s, t), 0.0);
        EXPECT_EQ(s, expected[i][0]);
        EXPECT_EQ(t, expected[i][1]);
    }
}

TEST(PointTriangleDistance, ZeroAreaTriangleMeasuresToItsEdges)
{
    // All vertices lie on the x axis, so the cross product of the edges is zero. The nearest point
    // (1.5, 0, 0) can be written as s = 0.5, t = 0.5 or as s = 0, t = 0.75, so the test checks the
    // point and not the parameters.
    const MgcVector3 tri[3] = {MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(2, 0, 0)};
    double s, t;
    double d = distanceSq_pnt2tri(MgcVector3(1.5, 2, 0), tri, s, t);
    EXPECT_NEAR(d, 4.0, 1e-15);
    EXPECT_NEAR((trianglePoint(tri, s, t) - MgcVector3(1.5, 2, 0)).SquaredLength(), 4.0, 1e-15);
}

TEST(SegmentTriangleDistance, PiercingSegmentGivesExactlyZero)
{
    const MgcVector3 tri[3] = {MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(0, 1, 0)};
    double u, s, t;
    double d = distanceSq_seg2tri(MgcVector3(0.25, 0.25, -1), MgcVector3(0.25, 0.25, 3), tri, NO_NORMAL, u, s, t);
    // A piercing segment has to give a true zero, not a tiny remainder; the overlap test on random
    // triangles likewise compares with 0.0.
    EXPECT_EQ(d, 0.0);
    EXPECT_NEAR(u, 0.25, 1e-15);
    EXPECT_NEAR(s, 0.25, 1e-15);
    EXPECT_NEAR(t, 0.25, 1e-15);
}

TEST(SegmentTriangleDistance, InPlaneSegmentOutsideMeasuresToTheNearestEdge)
{
    const MgcVector3 tri[3] = {MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(0, 1, 0)};
    double u, s, t;
    double d = distanceSq_seg2tri(MgcVector3(-1, 2.5, 0), MgcVector3(2.5, -1, 0), tri, NO_NORMAL, u, s, t);
    // the segment x + y = 1.5 runs parallel to the hypotenuse x + y = 1
    EXPECT_NEAR(d, 0.125, 1e-14);
    // The gap is 0.5 / sqrt(2), squared 0.125. Many pairs share it, so the test only asks that the
    // triangle point lies on the hypotenuse.
    EXPECT_NEAR(s + t, 1.0, 1e-14);
}

TEST(SegmentTriangleDistance, ZeroLengthSegmentIsItsPoint)
{
    const MgcVector3 tri[3] = {MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(0, 1, 0)};
    double u, s, t;
    double d = distanceSq_seg2tri(MgcVector3(0.2, 0.2, 2), MgcVector3(0.2, 0.2, 2), tri, NO_NORMAL, u, s, t);
    // Both end points are the same, so u may take any value without moving the point and is left
    // unchecked.
    EXPECT_NEAR(d, 4.0, 1e-15);
    EXPECT_NEAR(s, 0.2, 1e-15);
    EXPECT_NEAR(t, 0.2, 1e-15);
}

TEST(SegmentTriangleDistance, PointsFormReturnsTheClosestPair)
{
    const MgcVector3 tri[3] = {MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(0, 1, 0)};
    MgcVector3 a, b;
    // The segment passes the plane at (2, 0, 0), outside the triangle, so the pair joins the
    // middle of the segment to the vertex (1, 0, 0).
    double d = distanceSq_seg2triPoints(MgcVector3(2, 0, 1), MgcVector3(2, 0, -1), tri, NO_NORMAL, a, b);
    EXPECT_NEAR(d, 1.0, 1e-15);
    EXPECT_NEAR((a - MgcVector3(2, 0, 0)).Length(), 0.0, 1e-12);
    EXPECT_NEAR((b - MgcVector3(1, 0, 0)).Length(), 0.0, 1e-12);
    EXPECT_NEAR((a - b).SquaredLength(), d, 1e-14);
}

// ---- polygons, triangles and meshes ----------------------------------------

TEST(PolygonDistance, TwoVertexPolygonsExamineNothing)
{
    const MgcVector3 poly2[2] = {MgcVector3(0, 0, 0), MgcVector3(1, 0, 0)};
    const MgcVector3 square[4] = {MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(1, 1, 0), MgcVector3(0, 1, 0)};
    const MgcVector3 marker(7, 7, 7);
    // The marker is a point that no closest pair here could give, so any write to a or b would
    // show.
    MgcVector3 a = marker, b = marker;
    EXPECT_EQ(distanceSq_seg2poly(MgcVector3(0, 0, 1), MgcVector3(1, 0, 1), poly2, 2, NO_NORMAL, a, b),
              3.4028234663852886e38);
    // The short polygon is tried in both positions, since either one alone has to stop the search
    // and leave the outputs as they were.
    EXPECT_EQ(distanceSq_poly2poly(poly2, 2, NO_NORMAL, square, 4, NO_NORMAL, a, b), 3.4028234663852886e38);
    EXPECT_EQ(distanceSq_poly2poly(square, 4, NO_NORMAL, poly2, 2, NO_NORMAL, a, b), 3.4028234663852886e38);
    EXPECT_EQ(a, marker);
    EXPECT_EQ(b, marker);
}

TEST(PolygonDistance, SquaresStackedMeasureTheirGap)
{
    // The upper square is shifted by half a side, so the two still face each other over a quarter
    // of their area and the gap is purely vertical: 0.3 squared is 0.09.
    const MgcVector3 lower[4] = {MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(1, 1, 0), MgcVector3(0, 1, 0)};
    MgcVector3 upper[4];
    for (int i = 0; i < 4; ++i)
        upper[i] = lower[i] + MgcVector3(0.5, 0.5, 0.3);
    MgcVector3 a, b;
    EXPECT_NEAR(distanceSq_poly2poly(lower, 4, NO_NORMAL, upper, 4, NO_NORMAL, a, b), 0.09, 1e-14);
    EXPECT_NEAR((a - b).SquaredLength(), 0.09, 1e-14);
    // The segment hangs above the square and its lower end, at z = 1, is the nearest point.
    EXPECT_NEAR(distanceSq_seg2poly(MgcVector3(0.5, 0.5, 2), MgcVector3(0.5, 0.5, 1), lower, 4, NO_NORMAL, a, b), 1.0,
                1e-14);
    EXPECT_NEAR((b - MgcVector3(0.5, 0.5, 0)).Length(), 0.0, 1e-14);
}

TEST(TriangleDistance, SharedVertexGivesZeroAndCoincidentPoints)
{
    const MgcVector3 a[3] = {MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(0, 1, 0)};
    const MgcVector3 b[3] = {MgcVector3(1, 0, 0), MgcVector3(2, 1, 1), MgcVector3(2, -1, 1)};
    MgcVector3 pa, pb;
    EXPECT_NEAR(distanceSq_tri2tri(a, NO_NORMAL, b, NO_NORMAL, pa, pb), 0.0, 1e-15);
    // Lengths get a wider tolerance than squared distances: a squared error of 1e-15 is already
    // about 3e-8 as a length.
    EXPECT_NEAR((pa - pb).Length(), 0.0, 1e-7);
    EXPECT_NEAR((pa - MgcVector3(1, 0, 0)).Length(), 0.0, 1e-7);
}

TEST(TriangleDistance, ParametersFormMatchesPointsForm)
{
    support::Random rng(21);
    for (int i = 0; i < 100; ++i) {
        MgcVector3 a[3] = {rng.point(), rng.point(), rng.point()};
        MgcVector3 b[3] = {rng.point() + MgcVector3(2, 0, 0), rng.point() + MgcVector3(2, 0, 0),
                           rng.point() + MgcVector3(2, 0, 0)};
        double sA, tA, sB, tB;
        double d = distanceSq_tri2triParams(a, NO_NORMAL, b, NO_NORMAL, sA, tA, sB, tB);
        MgcVector3 pa, pb;
        // The two forms must agree to the last bit, not just within a tolerance. This call also
        // fills pa and pb for the checks below.
        EXPECT_EQ(distanceSq_tri2tri(a, NO_NORMAL, b, NO_NORMAL, pa, pb), d);
        EXPECT_NEAR((trianglePoint(a, sA, tA) - pa).Length(), 0.0, 1e-15);
        EXPECT_NEAR((trianglePoint(b, sB, tB) - pb).Length(), 0.0, 1e-15);
    }
}

// ---- meshes --------------------------------------------------------------------

namespace {

// One square face at height z with the given world normal.
ZYKmesh* squareMesh(double z, double normalZ, double shiftX)
{
    // The caller owns the mesh and has to hand it to destroyMesh. The shift goes into the world
    // vertices only, so local and world positions differ as they do for a moved body.
    ZYKmesh* mesh = allocateMesh(4, 1);
    const MgcVector3 corners[4] = {MgcVector3(0, 0, z), MgcVector3(1, 0, z), MgcVector3(1, 1, z), MgcVector3(0, 1, z)};
    for (int i = 0; i < 4; ++i) {
        mesh->vertices[i] = corners[i];
        mesh->worldVertices[i] = corners[i] + MgcVector3(shiftX, 0, 0);
        mesh->faces[0].vertexIndices[i] = static_cast<std::uint32_t>(i);
    }
    mesh->faces[0].numVertices = 4;
    // The vertex order is the same for either sign of normalZ, so the stored normal alone decides
    // which way the face looks. A pure shift turns nothing, which is why the local and world
    // normals are equal.
    mesh->faceNormals[0] = mesh->worldFaceNormals[0] = MgcVector3(0, 0, normalZ);
    return mesh;
}

}  // namespace

TEST(MeshDistance, FacingFacesGiveTheirGapFaceIdsAndPoints)
{
    ZYKmesh* a = squareMesh(0.0, 1.0, 0.0);
    ZYKmesh* b = squareMesh(0.5, -1.0, 0.5);
    // Starting at 7, which is not a face of these meshes, shows whether the query really sets the
    // ids.
    int fa = 7, fb = 7;
    MgcVector3 pa, pb;
    // The lower face looks up and the upper one down, and they overlap from x = 0.5 to 1, so the
    // gap is 0.5 straight up.
    EXPECT_NEAR(distanceSq_mesh2mesh(*a, *b, fa, fb, pa, pb), 0.25, 1e-15);
    EXPECT_EQ(fa, 0);
    EXPECT_EQ(fb, 0);
    EXPECT_NEAR((pa - pb).SquaredLength(), 0.25, 1e-15);
    // The checks above are EXPECT and not ASSERT, so a failed one still lets the test reach these
    // calls and release both meshes.
    destroyMesh(&a);
    destroyMesh(&b);
}

TEST(MeshDistance, FacesTurnedTheSameWayAreNeverPaired)
{
    ZYKmesh* a = squareMesh(0.0, 1.0, 0.0);
    // The squares are just 0.5 apart, but both normals point up. No pair is examined, which the
    // query reports with the large start distance and -1 for both ids.
    ZYKmesh* b = squareMesh(0.5, 1.0, 0.0);
    int fa = 7, fb = 7;
    MgcVector3 pa, pb;
    EXPECT_EQ(distanceSq_mesh2mesh(*a, *b, fa, fb, pa, pb), 3.4028234663852886e38);
    EXPECT_EQ(fa, -1);
    EXPECT_EQ(fb, -1);
    destroyMesh(&a);
    destroyMesh(&b);
}
