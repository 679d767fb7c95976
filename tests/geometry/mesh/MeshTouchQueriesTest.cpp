/*
 * Checks the geometric helpers behind mesh contact queries, from a prefix comparison and box
 * corners up to whole meshes. The inputs are small shapes on or near the axes, so an expected
 * value can be redone by hand. Several helpers answer in more than one place, a return value plus
 * counts, indices or arrays owned by the caller, and the tests check these together. The tests
 * share no state, and those that build meshes free them with destroyMesh.
 */
#include "geometry/mesh/MeshTouchQueries.h"

#include <gtest/gtest.h>

#include "geometry/mesh/ShapeRecords.h"
#include "support/TestMeshes.h"

using Mgc::MgcVector3;

TEST(CompareCommonPrefix, FirstDifferenceOrPrefix)
{
    // The first differing character decides the sign. A result of 0 means only that one string is
    // a prefix of the other, not that they are equal.
    EXPECT_EQ(compareCommonPrefix("abc", "abd"), -1);
    EXPECT_EQ(compareCommonPrefix("abd", "abc"), 1);
    EXPECT_EQ(compareCommonPrefix("ab", "abcdef"), 0);
    EXPECT_EQ(compareCommonPrefix("", "x"), 0);
}

TEST(BoxCornersDistanceSq, NearestCornerPair)
{
    ZYKbox a, b;
    a.axes.SetIdentity();
    b.axes.SetIdentity();
    a.extents[0] = a.extents[1] = a.extents[2] = 1.0;
    b.extents[0] = b.extents[1] = b.extents[2] = 1.0;
    // Extents are half lengths: a ends at x = 1 and b starts at 3 - 1 = 2, so the nearest corners
    // are 1 apart.
    b.center = MgcVector3(3, 0, 0);
    EXPECT_DOUBLE_EQ(boxCornersDistanceSq(a, b), 1.0);
}

TEST(PointInPolygonByNormal, EitherWindingAndTooFewVertices)
{
    const MgcVector3 square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const MgcVector3 reversed[4] = {{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}};
    EXPECT_TRUE(pointInPolygonByNormal(MgcVector3(0.5, 0.5, 0), square, 4, MgcVector3(0, 0, 1)));
    EXPECT_TRUE(pointInPolygonByNormal(MgcVector3(0.5, 0.5, 0), reversed, 4, MgcVector3(0, 0, 1)));
    EXPECT_FALSE(pointInPolygonByNormal(MgcVector3(1.5, 0.5, 0), square, 4, MgcVector3(0, 0, 1)));
    // This point lies 5e-6 beyond the edge x = 1 and still counts as inside, so the edge test has
    // a small slack.
    EXPECT_TRUE(pointInPolygonByNormal(MgcVector3(1 + 5e-6, 0.5, 0), square, 4, MgcVector3(0, 0, 1)));
    EXPECT_FALSE(pointInPolygonByNormal(MgcVector3(0.5, 0.5, 0), square, 2, MgcVector3(0, 0, 1)));
}

TEST(SplitPolygonByPlane, WholeOrCutWithCrossingPoints)
{
    const MgcVector3 square[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    MgcVector3 lower[6], upper[6];
    unsigned nu = 0;
    // The return value counts the vertices behind the plane and nu those on the side its normal
    // points to. An uncut polygon goes whole to one side: 0 and 4 for x = -1, 4 and 0 for x = 3.
    EXPECT_EQ(splitPolygonByPlane(square, 4, MgcVector3(1, 0, 0), MgcVector3(1, 0, 0), lower, upper, nu), 4u);
    EXPECT_EQ(nu, 4u);
    EXPECT_EQ(splitPolygonByPlane(square, 4, MgcVector3(-1, 0, 0), MgcVector3(1, 0, 0), lower, upper, nu), 0u);
    EXPECT_EQ(nu, 4u);
    EXPECT_EQ(splitPolygonByPlane(square, 4, MgcVector3(3, 0, 0), MgcVector3(1, 0, 0), lower, upper, nu), 4u);
    EXPECT_EQ(nu, 0u);
    // Cut at x = 1: each crossing edge gives its crossing point to both sides.
    ASSERT_EQ(splitPolygonByPlane(square, 4, MgcVector3(1, 0, 0), MgcVector3(1, 0, 0), lower, upper, nu), 4u);
    ASSERT_EQ(nu, 4u);
    // Both parts keep the winding of the square. The upper part starts with a crossing point
    // because edge 0 - 1 is cut before vertex 1 is reached.
    const MgcVector3 expectLower[4] = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0}};
    const MgcVector3 expectUpper[4] = {{1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, 2, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(lower[i], expectLower[i]);
        EXPECT_EQ(upper[i], expectUpper[i]);
    }
}

TEST(IntersectRaySphere, RootsInIncreasingOrder)
{
    MgcVector3 pts[2];
    int n = 0;
    EXPECT_TRUE(intersectRaySphere(MgcVector3(-5, 0, 0), MgcVector3(1, 0, 0), MgcVector3(), 1.0, pts, n));
    ASSERT_EQ(n, 2);
    EXPECT_EQ(pts[0], MgcVector3(-1, 0, 0));
    EXPECT_EQ(pts[1], MgcVector3(1, 0, 0));
    // From the centre the roots are -1 and 1, and only the one ahead of the start is reported.
    // From x = 5 both roots, -6 and -4, lie behind, so there is no hit.
    EXPECT_TRUE(intersectRaySphere(MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(), 1.0, pts, n));
    EXPECT_EQ(n, 1);
    EXPECT_FALSE(intersectRaySphere(MgcVector3(5, 0, 0), MgcVector3(1, 0, 0), MgcVector3(), 1.0, pts, n));
    EXPECT_FALSE(intersectRaySphere(MgcVector3(-5, 3, 0), MgcVector3(1, 0, 0), MgcVector3(), 1.0, pts, n));
}

TEST(FindCoincidentFaces, StackedCubesShareAFace)
{
    ZYKmesh* a = support::makeMesh(support::cubePoints(), support::boxFaces());
    ZYKmesh* b = support::makeMesh(support::cubePoints(MgcVector3(1, 0, 0)), support::boxFaces());
    ZYKmesh* c = support::makeMesh(support::cubePoints(MgcVector3(5, 5, 5)), support::boxFaces());
    int fa = 0, fb = 0;
    EXPECT_TRUE(findCoincidentFaces(a, b, fa, fb));
    EXPECT_EQ(a->worldFaceNormals[fa], MgcVector3(-1, 0, 0));  // first parallel pair in face order
    EXPECT_FALSE(findCoincidentFaces(a, c, fa, fb));
    // A miss overwrites both indices with -1, so test the return value before using them to index
    // faces.
    EXPECT_EQ(fa, -1);
    EXPECT_EQ(fb, -1);
    destroyMesh(&a);
    destroyMesh(&b);
    destroyMesh(&c);
}

TEST(ListCornerVertices, MidpointOfAStraightEdgeIsNoCorner)
{
    // Two triangles along the x axis sharing vertex 1 at the midpoint of the
    // straight line 0 - 1 - 2.
    ZYKmesh* m = support::makeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}}, {{0, 1, 3}, {1, 2, 3}});
    MgcVector3 out[4];
    ASSERT_EQ(listCornerVertices(m, out), 3u);
    EXPECT_EQ(out[0], MgcVector3(0, 0, 0));
    EXPECT_EQ(out[1], MgcVector3(2, 0, 0));
    EXPECT_EQ(out[2], MgcVector3(1, 1, 0));
    destroyMesh(&m);
}
