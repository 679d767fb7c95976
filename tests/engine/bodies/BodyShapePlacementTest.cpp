/*
 * Tests the helpers that carry a shape between world and body coordinates, build a box mesh, guard
 * scale factors and shift inertia. The placement test removes a pose from a mesh and from an info
 * record, puts it back and compares with the start; the other tests use small inputs whose results
 * can be worked out by hand.
 */
#include "engine/bodies/BodyShapePlacement.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "engine/bodies/HardBodyInfo.h"
#include "examples/zyksim/SceneMeshes.h"
#include "geometry/mesh/MeshPlacement.h"
#include "geometry/mesh/ZYKmesh.h"
#include "support/TestMath.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

// Moving a mesh into body coordinates and placing it back with the same
// position, rotation and scale gives the input vertices.
TEST(BodyShapePlacementTest, BodyCoordinatesRoundTrip)
{
    std::unique_ptr<ZYKmesh> input(makeSphereMesh(1.0, 5, 7, MgcVector3(2, -1, 0.5)));
    for (const auto& pl : support::randomPlacements(10, 3)) {
        std::unique_ptr<ZYKmesh> m(new ZYKmesh(*input));
        // The inverse pose undoes x = R(Sx') + p: subtract p, turn by the transpose, divide by the
        // scale. The mesh is a fresh copy for each placement because the commit rewrites its
        // vertices.
        placeAndCommitMesh(m.get(), -pl.p, pl.R.Transpose(), inverseScale(pl.S));
        meshTransformSRT(m.get(), pl.p, pl.R, pl.S);
        for (uint32_t i = 0; i < m->numVertices; ++i)
            EXPECT_LT((m->worldVertices[i] - input->vertices[i]).Length(), 1e-12);

        HardBodyInfo info;
        info.localCentre = MgcVector3(2, -1, 0.5);
        infoToBodyCoordinates(info, pl.p, pl.R, pl.S);
        const MgcVector3 c = info.localCentre;
        EXPECT_LT(
            (pl.R * MgcVector3(pl.S.x * c.x, pl.S.y * c.y, pl.S.z * c.z) + pl.p - MgcVector3(2, -1, 0.5)).Length(),
            1e-12);
        EXPECT_EQ(info.scale.y, pl.S.y);
    }
}

TEST(BodyShapePlacementTest, BoxMeshIsCommittedWithItsBoundingRadius)
{
    ZYKbox box;
    box.center = MgcVector3(1, 2, 3);
    box.axes = support::rotationAbout(MgcVector3(0, 0, 1), 0.3);
    box.extents[0] = 1;
    box.extents[1] = 2;
    box.extents[2] = 2;
    ZYKmesh mesh;
    fillBoxMesh(&mesh, box);
    ASSERT_EQ(mesh.numVertices, 8u);
    // The half extents 1, 2, 2 put each corner at sqrt(1 + 4 + 4) = 3 from the centre, whatever
    // the rotation.
    EXPECT_DOUBLE_EQ(mesh.radius, 3.0);
    EXPECT_EQ(mesh.center.z, 3.0);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_NEAR((mesh.vertices[i] - box.center).Length(), 3.0, 1e-12);

    HardBodyInfo info;
    setInfoFromBox(info, box);
    const ZYKbox back = boxOfInfo(info);
    EXPECT_EQ(back.extents[1], 2.0);
    // The record keeps full edge lengths and the box half lengths, so 2 becomes 4 here and
    // boxOfInfo halves it again.
    EXPECT_EQ(info.extents.y, 4.0);
    EXPECT_EQ(back.center.x, 1.0);
}

TEST(BodyShapePlacementTest, ZeroScaleComponentsAreNotUsed)
{
    const MgcVector3 s = usableScale(MgcVector3(0.0, 2.0, std::numeric_limits<double>::infinity()));
    EXPECT_EQ(s.x, 1.0);
    EXPECT_EQ(s.y, 2.0);
    EXPECT_EQ(s.z, 1.0);
    EXPECT_EQ(inverseScale(MgcVector3(4, 0, 0.5)).x, 0.25);
    EXPECT_EQ(inverseScale(MgcVector3(4, 0, 0.5)).y, 1.0);
    EXPECT_EQ(largestComponent(MgcVector3(1, 3, 2)), 3.0);
}

TEST(BodyShapePlacementTest, InertiaOffsetIsTheParallelAxisTransfer)
{
    MgcMatrix3 I;
    addInertiaOffset(I, 2.0, MgcVector3(1, 2, 3));
    // With mass m and offset d, a diagonal term gains m times the squares of the other two
    // components, here 2(4 + 9) = 26, and an off-diagonal one gets -m times the product of its
    // two, here -2 * 1 * 2 = -4.
    EXPECT_EQ(I(0, 0), 26.0);
    EXPECT_EQ(I(1, 1), 20.0);
    EXPECT_EQ(I(2, 2), 10.0);
    EXPECT_EQ(I(0, 1), -4.0);
    EXPECT_EQ(I(2, 0), -6.0);
    EXPECT_EQ(I(1, 2), -12.0);
}
