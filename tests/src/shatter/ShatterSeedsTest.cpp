// Seed helpers: points along a curve, sharp corners, centres of the centres style.
#include "support/ShatterTestFixture.h"

#include <cmath>
#include <set>

#include "host/MFnNurbsCurve.h"
#include "src/shatter/ShatterMeshBridge.h"
#include "src/shatter/ShatterSeedCentres.h"
#include "src/shatter/ShatterSeeds.h"
#include "support/CutPartMeshes.h"

using Mgc::MgcVector3;

namespace {

// Checks how seed positions are gained: by sampling a curve, by picking the sharp vertices of a
// mesh, by mixing such corners with interior points, and by reading the points of a preview
// locator. Results are compared with positions worked out by hand on small cubes and a bent curve,
// in world space.
class ShatterSeeds : public ShatterFixture {
public:
    // True for any of the eight corners of an origin-centred cube with half side h, since only the
    // absolute values are compared.
    static bool isCubeCorner(const MgcVector3& p, double h)
    {
        return std::abs(std::abs(p.x) - h) < 1e-9 && std::abs(std::abs(p.y) - h) < 1e-9 &&
               std::abs(std::abs(p.z) - h) < 1e-9;
    }
};

}  // namespace

TEST_F(ShatterSeeds, CurveIsSampledOverItsDomainWithoutItsEnd)
{
    MPointArray cvs;
    cvs.append(MPoint(0, 0, 0));
    cvs.append(MPoint(2, 0, 0));
    cvs.append(MPoint(2, 4, 0));
    MFnNurbsCurve curve;
    MStatus st;
    const MObject transform = curve.createWithEditPoints(cvs, MObject::kNullObj, &st);
    ASSERT_TRUE(st);
    ASSERT_TRUE(run("move -r 0 0 1 " + MFnDependencyNode(transform).name()));
    // Four samples split the domain into four equal steps and take the start of each. With the
    // corner at the middle of the domain, that gives two points on each leg, and the end (2, 4) is
    // left out.
    MgcVector3 points[4];
    ASSERT_TRUE(sampleCurvePoints(curve, points, 4));
    EXPECT_EQ(points[0], MgcVector3(0, 0, 1));
    EXPECT_EQ(points[1], MgcVector3(1, 0, 1));
    EXPECT_EQ(points[2], MgcVector3(2, 0, 1));
    EXPECT_EQ(points[3], MgcVector3(2, 2, 1)) << "world space; the end is not sampled";

    MFnNurbsCurve unattached;
    EXPECT_FALSE(sampleCurvePoints(unattached, points, 4));
}

TEST_F(ShatterSeeds, SharpVerticesAreTheCornersOfASubdividedCube)
{
    ASSERT_TRUE(run("polyCube -sx 2 -sy 2 -sz 2 -n cube"));
    MgcVector3 points[16];
    // The count goes in as the room in the array and comes out as the number of vertices found.
    // The 26 vertices of this cube would not fit, but only its 8 corners qualify.
    int count = 16;
    findSharpVertices(meshOf("cube"), points, count, 5);
    ASSERT_EQ(count, 8) << "edge and face vertices score above the mean";
    // Collected in a set because one corner returned eight times would pass the corner check
    // alone.
    std::set<std::tuple<double, double, double>> distinct;
    for (int i = 0; i < count; ++i) {
        EXPECT_TRUE(isCubeCorner(points[i], 0.5)) << i;
        distinct.insert({points[i].x, points[i].y, points[i].z});
    }
    EXPECT_EQ(distinct.size(), 8u);

    // With less room than corners the result is cut to 3.
    count = 3;
    findSharpVertices(meshOf("cube"), points, count, 5);
    EXPECT_EQ(count, 3);
}

TEST_F(ShatterSeeds, CentresAreSharpCornersThenInteriorPoints)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    MFnMesh fn(meshOf("cube"));
    MStringArray names;
    cutparts::Part mesh(buildZykDFmeshFromMesh(fn, MIntArray(), names));
    MgcVector3 centres[5];
    ASSERT_TRUE(computeSeedCentres(5, centres, 3, meshOf("cube"), mesh.get()));
    EXPECT_TRUE(isCubeCorner(centres[0], 0.5));
    EXPECT_TRUE(isCubeCorner(centres[1], 0.5));
    // Of five centres two are corners; the other three are only required to lie within the cube's
    // box, with a little slack for rounding.
    for (int i = 2; i < 5; ++i) {
        EXPECT_LE(std::abs(centres[i].x), 0.5 + 1e-9) << i;
        EXPECT_LE(std::abs(centres[i].y), 0.5 + 1e-9) << i;
        EXPECT_LE(std::abs(centres[i].z), 0.5 + 1e-9) << i;
    }
    MgcVector3 one[1];
    ASSERT_TRUE(computeSeedCentres(1, one, 3, meshOf("cube"), mesh.get()));
    EXPECT_FALSE(isCubeCorner(one[0], 0.5)) << "one centre is one interior point";
}

TEST_F(ShatterSeeds, LocatorPointsComeWithTheTransformsWorldMatrix)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    ASSERT_TRUE(run("move -r 0 5 0 cube"));
    EXPECT_EQ(findShatterLocatorPoints(pathOf("cube")), nullptr);
    addPreviewLocator("cube", {{0, 5, 0}});
    ShatterPointSet* set = findShatterLocatorPoints(pathOf("cube"));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->matrix, pathOf("cube").inclusiveMatrix());
    // Points are stored relative to the transform and multiplied from the left, so the world point
    // (0, 5, 0) is kept as the origin of the moved cube.
    EXPECT_EQ(set->points[0] * set->matrix, MPoint(0, 5, 0));
}
