/*
 * Tests point and plane queries on convex meshes, clamping to a box, Gaussian pairs and the
 * sampling of outside vertices, with cases small enough to work by hand. The mesh tests build
 * their own cube from 0 to 1 on each axis and place points around its faces, some only 1e-6 away.
 * Random draws come from a generator shared through Mgc::Math, so the tests that compare or
 * measure drawn values seed it first. Meshes built with makeMesh or makeDFMesh are destroyed by
 * the test that built them.
 */
#include "geometry/mesh/PointInMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "geometry/math/MgcMath.h"
#include "support/TestMeshes.h"

using Mgc::MgcVector3;

TEST(PointInConvexMesh, ToleranceDecidesPointsJustOutside)
{
    support::OwnedCube cube;
    EXPECT_TRUE(pointInConvexMesh(MgcVector3(0.5, 0.5, 0.5), cube.m, 0.0));
    EXPECT_FALSE(pointInConvexMesh(MgcVector3(1 + 1e-6, 0.5, 0.5), cube.m, 0.0));
    EXPECT_TRUE(pointInConvexMesh(MgcVector3(1 + 1e-6, 0.5, 0.5), cube.m, 1e-5));
    ZYKmesh empty;
    // With no faces there is nothing to reject a point, so even a far one counts as inside.
    EXPECT_TRUE(pointInConvexMesh(MgcVector3(9, 9, 9), &empty, 0.0));
}

TEST(PointsOnSameSide, OnlyTheSameOutsideFaceSeparates)
{
    support::OwnedCube cube;
    EXPECT_FALSE(pointsOnSameSide(MgcVector3(2, 0.5, 0.5), MgcVector3(3, 0.2, 0.7), cube.m));
    // Both points are outside, but one is beyond x = 1 and the other beyond y = 1, so no single
    // face has both in front of it.
    EXPECT_TRUE(pointsOnSameSide(MgcVector3(2, 0.5, 0.5), MgcVector3(0.5, 3, 0.5), cube.m));
    EXPECT_TRUE(pointsOnSameSide(MgcVector3(0.5, 0.5, 0.5), MgcVector3(2, 0.5, 0.5), cube.m));
}

TEST(PointsInsideConvexMesh, PointsMustLieStrictlyBehindEveryFace)
{
    support::OwnedCube cube;
    const MgcVector3 onFace(1.0, 0.5, 0.5), justInside(1.0 - 2e-5, 0.5, 0.5), centre(0.5, 0.5, 0.5);
    EXPECT_FALSE(pointsInsideConvexMesh(cube.m, &onFace, 1));
    EXPECT_TRUE(pointsInsideConvexMesh(cube.m, &justInside, 1));
    const MgcVector3 both[2] = {centre, onFace};
    // One failing point fails the whole array, wherever it stands: here the centre comes first and
    // passes.
    EXPECT_FALSE(pointsInsideConvexMesh(cube.m, both, 2));
    ZYK_DFmesh* df = support::makeDFMesh(support::cubePoints(), support::boxFaces(), 0);
    EXPECT_TRUE(pointsInsideConvexMesh(df, &justInside, 1));
    EXPECT_FALSE(pointsInsideConvexMesh(df, &onFace, 1));
    destroyDFMesh(&df);
    // The cube's points are 0 to 7, so 8 is the first index past them; the answer must be false
    // even for the centre.
    cube.m->faces[3].vertexIndices[0] = 8;  // out of range
    EXPECT_FALSE(pointsInsideConvexMesh(cube.m, &centre, 1));
    cube.m->faces[3].vertexIndices[0] = 2;
}

TEST(PushPointIntoMesh, PointBeyondAFaceEndsJustInsideIt)
{
    support::OwnedCube cube;
    // The result must be the same from every one of these generator states, not just from a lucky
    // one.
    for (int seed = 1; seed <= 12; ++seed) {
        Mgc::Math::SeedRandom(static_cast<unsigned>(seed));
        MgcVector3 p(2.0, 0.5, 0.5);
        EXPECT_TRUE(pushPointIntoMesh(cube.m, p, false));
        EXPECT_DOUBLE_EQ(p.x, 1.0 - 1e-5);
        EXPECT_EQ(p.y, 0.5);
        EXPECT_EQ(p.z, 0.5);
        EXPECT_TRUE(pointInConvexMesh(p, cube.m, 0.0));
    }
}

TEST(PushPointIntoMesh, SnapMovesACentredPointToTheFirstFace)
{
    // The centre is 0.5 from all six faces, so the snap below has to break a tie.
    support::OwnedCube cube;
    MgcVector3 p(0.5, 0.5, 0.5);
    EXPECT_FALSE(pushPointIntoMesh(cube.m, p, false));
    EXPECT_EQ(p, MgcVector3(0.5, 0.5, 0.5));
    // Still false although the point moves: the result can't be read as "the point was changed".
    EXPECT_FALSE(pushPointIntoMesh(cube.m, p, true));
    // Face 0 is the -x face: the point ends 1e-5 inside x = 0.
    EXPECT_NEAR(p.x, 1e-5, 1e-15);
    EXPECT_EQ(p.y, 0.5);
}

TEST(ClassifyMeshByPlane, SidesOfACube)
{
    support::OwnedCube cube;
    struct Case {
        MgcVector3 normal, point;
        int expected;
    };
    // With normal +x through x = -1 the cube lies 1 to 2 in front, giving 1; through x = 2 it lies
    // wholly behind, giving -1; through x = 0.5 it straddles, giving 0. The last plane faces down
    // from 2e-6 above the top, a gap still large enough to count as in front.
    const Case cases[] = {
        {{1, 0, 0}, {0.5, 0, 0}, 0},       {{1, 0, 0}, {-1, 0, 0}, 1},
        {{1, 0, 0}, {2, 0, 0}, -1},        {{3, 0, 0}, {2, 0, 0}, -1},  // any length: made unit first
        {{1, 0, 0}, {0.0, 0, 0}, 1},                                    // vertices on the plane count for neither side
        {{0, 0, -1}, {0, 0, 1 + 2e-6}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classifyMeshByPlane(cube.m, c.normal, c.point), c.expected);
    ZYK_DFmesh* df = support::makeDFMesh(support::cubePoints(), support::boxFaces(), 0);
    EXPECT_EQ(classifyMeshByPlane(df, MgcVector3(1, 0, 0), MgcVector3(0.5, 0, 0)), 0);
    destroyDFMesh(&df);
    ZYKmesh empty;
    // A mesh without vertices gives 1, the same answer as one wholly in front, so callers can't
    // tell the two apart by the result.
    EXPECT_EQ(classifyMeshByPlane(&empty, MgcVector3(1, 0, 0), MgcVector3()), 1);
}

TEST(MeshesIntersect, InterpenetratingCubesIntersectSeparateOnesDoNot)
{
    support::OwnedCube a, b(MgcVector3(0.5, 0.5, 0.5)), c(MgcVector3(3, 0, 0));
    EXPECT_TRUE(meshesIntersect(a.m, b.m));
    EXPECT_FALSE(meshesIntersect(a.m, c.m));
}

TEST(ClampPointToBox, ComponentsBeyondTheToleranceAreClamped)
{
    MgcVector3 out;
    MgcVector3 p(1.05, -0.2, 0.5);
    // x is 0.05 past its bound, within the tolerance, and stays 1.05; y is 0.2 past and goes to
    // the bound 0 itself, not to -0.1.
    clampPointToBox(out, p, MgcVector3(0, 0, 0), MgcVector3(1, 1, 1), 0.1);
    EXPECT_EQ(out, MgcVector3(1.05, 0, 0.5));
    // The input point is overwritten too, which is why each later call starts from a fresh one.
    EXPECT_EQ(p, out);
    MgcVector3 q(1.05, -0.2, 0.5);
    // The box corners are swapped here: either order gives the same box.
    clampPointToBox(out, q, MgcVector3(1, 1, 1), MgcVector3(0, 0, 0), 0.1);
    EXPECT_EQ(out, MgcVector3(1.05, 0, 0.5));
    MgcVector3 far(3, -3, 0.5);
    clampPointToBox(out, far, MgcVector3(0, 0, 0), MgcVector3(1, 1, 1), 0.1);
    EXPECT_EQ(out, MgcVector3(1, 0, 0.5));
}

TEST(ClampQuaternionToBox, SameRuleOnFourComponents)
{
    Mgc::Quaternion out;
    // Components are in the order w, x, y, z. The result (1, 0, 0.05, 0.2) is not of unit length,
    // so clamping does not normalise.
    Mgc::Quaternion q(1.5, -0.5, 0.05, 0.2);
    clampQuaternionToBox(out, q, Mgc::Quaternion(0, 0, 0, 0), Mgc::Quaternion(1, 1, 1, 1), 0.1);
    EXPECT_EQ(out.w, 1.0);
    EXPECT_EQ(out.x, 0.0);
    EXPECT_EQ(out.y, 0.05);
    EXPECT_EQ(out.z, 0.2);
}

TEST(GaussianRandomPair, StandardNormalStatistics)
{
    Mgc::Math::SeedRandom(4242);
    Mgc::MgcMatrix3 identity;
    identity.SetIdentity();
    double sum[3] = {0, 0, 0}, sumSq[3] = {0, 0, 0};
    const int draws = 20000;
    MgcVector3 out[2];
    for (int i = 0; i < draws; ++i) {
        const MgcVector3 second = gaussianRandomPair(MgcVector3(), MgcVector3(1, 1, 1), identity, out);
        EXPECT_EQ(second, out[1]);
        for (int k = 0; k < 2; ++k)
            for (int a = 0; a < 3; ++a) {
                sum[a] += out[k][a];
                sumSq[a] += out[k][a] * out[k][a];
            }
    }
    // Each draw gives two vectors, so 40,000 values per axis. The mean then has a standard error
    // of 0.005 and the mean square about 0.007, which leaves the bounds below at six to seven
    // standard errors.
    const double n = 2.0 * draws;
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(sum[a] / n, 0.0, 0.03);
        EXPECT_NEAR(sumSq[a] / n, 1.0, 0.05);
    }
}

TEST(GaussianRandomPair, ScaleActsAlongWorldAxesAfterTheRotation)
{
    // A quarter turn about z maps x to y; the scale (1, 10, 1) then
    // stretches what ended on y.
    const Mgc::MgcMatrix3 quarter(0, -1, 0, 1, 0, 0, 0, 0, 1);
    Mgc::Math::SeedRandom(7);
    MgcVector3 plain[2];
    Mgc::MgcMatrix3 identity;
    identity.SetIdentity();
    gaussianRandomPair(MgcVector3(), MgcVector3(1, 1, 1), identity, plain);
    // Seeding alike again repeats the same underlying draws, so the plain pair predicts this one
    // exactly.
    Mgc::Math::SeedRandom(7);
    MgcVector3 out[2];
    gaussianRandomPair(MgcVector3(5, 0, 0), MgcVector3(1, 10, 1), quarter, out);
    // The turn takes (x, y) to (-y, x), then the scale and the centre give 5 - y and 10x. Scaling
    // before the turn would give 5 - 10y and x instead.
    EXPECT_DOUBLE_EQ(out[0].x, 5.0 - plain[0].y);
    EXPECT_DOUBLE_EQ(out[0].y, 10.0 * plain[0].x);
    EXPECT_DOUBLE_EQ(out[0].z, plain[0].z);
}

TEST(SampleVerticesOutsideHull, StrideSamplingAndTheWholeSetWhenFew)
{
    support::OwnedCube hull;
    std::vector<MgcVector3> v;
    for (int i = 0; i < 10; ++i)
        v.emplace_back(2.0 + i, 0.5, 0.5);  // outside
    // The first of these, at z = 0, lies on the hull's face and must not count as outside.
    for (int i = 0; i < 5; ++i)
        v.emplace_back(0.5, 0.5, 0.1 * i);  // inside
    // The one face names only three vertices, yet all fifteen are candidates: sampling goes by
    // vertex, not by face.
    ZYKmesh* mesh = support::makeMesh(v, {{0, 1, 2}});
    MgcVector3 out[12];
    // Ten outside vertices for five places make a stride of 2: v[0], v[2], up to v[8].
    ASSERT_EQ(sampleVerticesOutsideHull(mesh, hull.m, 5, out), 5u);
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ(out[j], v[2 * j]);
    // No more outside vertices than asked for: every one of them.
    ASSERT_EQ(sampleVerticesOutsideHull(mesh, hull.m, 12, out), 10u);
    for (int j = 0; j < 10; ++j)
        EXPECT_EQ(out[j], v[j]);
    ASSERT_EQ(sampleVerticesOutsideHull(mesh, hull.m, 10, out), 10u);
    destroyMesh(&mesh);

    ZYKmesh* inside = support::makeMesh({{0.5, 0.5, 0.5}, {0.2, 0.2, 0.2}, {0.1, 0.9, 0.3}}, {{0, 1, 2}});
    // Marker values show that the output is left unwritten when no vertex is outside.
    MgcVector3 marker[2] = {MgcVector3(7, 7, 7), MgcVector3(7, 7, 7)};
    EXPECT_EQ(sampleVerticesOutsideHull(inside, hull.m, 2, marker), 0u);
    EXPECT_EQ(marker[0], MgcVector3(7, 7, 7));
    destroyMesh(&inside);
}
