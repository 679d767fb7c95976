/*
 * Cuts engine meshes by a plane and checks the result code, closedness, volume and face normals of
 * what remains. The mesh is changed in place and keeps the side the normal points to, so one mesh
 * can be cut several times in a row. Simple boxes with volumes known by hand come first. A table
 * of solids then goes through both mesh overloads and the results are compared exactly, and a last
 * test starts from wrong group labels.
 */
#include <gtest/gtest.h>

#include "geometry/cutting/CutDriver.h"
#include "geometry/mesh/MassProperties.h"
#include "support/MeshFacts.h"
#include "support/TestMeshes.h"

using Mgc::MgcVector3;

TEST(CutDriverEngineMesh, PlaneMissingTheMeshReturnsAtOnce)
{
    support::MeshPtr cube =
        support::meshOf(support::box(MgcVector3(0, 0, 0), MgcVector3(1, 1, 1)), support::kPlacedWithUVs);
    // The cube spans x from 0 to 1 and the plane stands at x = -1. With the normal along +x the
    // whole cube is on the kept side; with it reversed, the whole cube is on the removed side.
    EXPECT_EQ(cutMeshByPlane(cube.get(), MgcVector3(1, 0, 0), MgcVector3(-1, 0, 0), false), kCutKeptWhole);
    EXPECT_EQ(cutMeshByPlane(cube.get(), MgcVector3(-1, 0, 0), MgcVector3(-1, 0, 0), true), kCutNothingLeft);
    // Even the call that reports nothing left keeps the eight vertices, so the result code is what
    // tells the caller to drop the mesh.
    EXPECT_EQ(cube->numVertices, 8u);
    // The cast picks the engine mesh overload, as a bare nullptr would fit both mesh types.
    EXPECT_EQ(cutMeshByPlane(static_cast<ZYKmesh*>(nullptr), MgcVector3(1, 0, 0), MgcVector3(), true), kCutNothingLeft);
}

TEST(CutDriverEngineMesh, CutIsClosedInTheMeshUnits)
{
    support::MeshPtr cube =
        support::meshOf(support::box(MgcVector3(0, 0, 0), MgcVector3(1, 1, 1)), support::kPlacedWithUVs);
    ASSERT_EQ(cutMeshByPlane(cube.get(), MgcVector3(1, 0, 0), MgcVector3(0.3, 0, 0), false), kCutMade);
    EXPECT_TRUE(support::isClosed(*cube));
    // The plane at x = 0.3 keeps the part from 0.3 to 1, so the volume is 0.7.
    EXPECT_NEAR(computeMeshVolume(*cube), 0.7, 1e-9);
    // Covers the faces that close the cut as well as the old ones.
    for (unsigned f = 0; f < cube->numFaces; ++f)
        EXPECT_NEAR(cube->faceNormals[f].Length(), 1.0, 1e-12);
}

TEST(CutDriverEngineMesh, GroupsAreCutOneByOne)
{
    support::MeshPtr mesh = support::meshOf(support::join({support::box(MgcVector3(0, 0, 0), MgcVector3(1, 1, 1)),
                                                           support::box(MgcVector3(3, 0, 0), MgcVector3(4, 1, 1))}),
                                            support::kPlacedWithUVs);
    // Each unit cube loses its part below y = 0.25 and keeps 0.75, which gives 1.5 for the two.
    ASSERT_EQ(cutMeshByPlane(mesh.get(), MgcVector3(0, 1, 0), MgcVector3(0, 0.25, 0), true), kCutMade);
    EXPECT_TRUE(support::isClosed(*mesh));
    EXPECT_NEAR(computeMeshVolume(*mesh), 1.5, 1e-9);
    // Removing one whole group is a cut too.
    ASSERT_EQ(cutMeshByPlane(mesh.get(), MgcVector3(1, 0, 0), MgcVector3(2, 0, 0), true), kCutMade);
    // The plane x = 2 runs through the gap between the cubes, so the first goes entirely and the
    // second keeps its 0.75 untouched.
    EXPECT_NEAR(computeMeshVolume(*mesh), 0.75, 1e-9);
    // The remaining cube spans x from 3 to 4, so the centre must have been recomputed from the
    // kept group alone.
    EXPECT_NEAR(mesh->worldCenter.x, 3.5, 1e-12);
}

namespace {

// The same placement (rotation, non-uniform scale, translation) applied to
// the local vertices and normals of either mesh record.
template <class Mesh>
void placeTilted(Mesh& m)
{
    Mgc::MgcMatrix3 R;
    // The cross product supplies a unit axis at right angles to both vectors, so the rotation is
    // aligned with no coordinate axis.
    R.FromAxisAngle(MgcVector3(0.0, 0.8, -0.5).UnitCross(MgcVector3(0.3, 0.0, 1.0)), 0.7);
    const MgcVector3 S(1.5, 0.75, 2.0), T(0.25, -1.0, 3.0);
    m.rotation = R;
    m.scale = S;
    m.translation = T;
    for (unsigned i = 0; i < m.numVertices; ++i) {
        const MgcVector3& l = m.vertices[i];
        // Scale comes first, in the local axes, then rotation, then translation. Another order
        // would disagree with the stored placement, because the scale is not uniform.
        m.worldVertices[i] = R * MgcVector3(l.x * S.x, l.y * S.y, l.z * S.z) + T;
    }
    // Normals are rotated only, which keeps their length. Scaling along the local axes does not
    // turn the normal of an axis-aligned box face.
    for (unsigned f = 0; f < m.numFaces; ++f)
        m.worldFaceNormals[f] = R * m.faceNormals[f];
}

}  // namespace

// Both mesh records take the same road through the cut (clip, cut by parts,
// rebuild from the kept parts): a solid cut as a cuttable mesh and as an
// engine mesh gives the same vertices bit for bit, the same faces and the
// same closed volume.
TEST(CutDriverEngineMesh, CutsLikeTheCuttableMeshBitForBit)
{
    struct Case {
        const char* what;
        support::Solid solid;
        // For a placed case the point is an offset from the mean of the placed vertices, otherwise
        // a world position.
        MgcVector3 normal, point;
        bool byParts, placed;
    };
    const support::Solid twoCubes = support::join({support::box(MgcVector3(0, 0, 0), MgcVector3(1, 1, 1)),
                                                   support::box(MgcVector3(3, 0, 0), MgcVector3(4, 1, 1))});
    // The inner cube lies wholly within the outer one. The cut at z = 3 keeps the outer slab from
    // 3 to 4 and removes the inner cube, which ends at z = 2.
    const support::Solid nestedCubes = support::join({support::box(MgcVector3(0, 0, 0), MgcVector3(4, 4, 4)),
                                                      support::box(MgcVector3(1, 1, 1), MgcVector3(2, 2, 2))});
    const support::Solid threeParts =
        support::join({support::box(MgcVector3(0, 0, 0), MgcVector3(1, 1, 1)), support::lPrism(),
                       support::box(MgcVector3(0.2, 3, 0.1), MgcVector3(1.7, 4.3, 0.9))});
    const Case cases[] = {
        {"cube, axis plane",
         support::box(MgcVector3(0, 0, 0), MgcVector3(1, 1, 1)),
         {1, 0, 0},
         {0.3, 0, 0},
         false,
         false},
        {"cube, oblique plane, placed",
         support::box(MgcVector3(0, 0, 0), MgcVector3(1, 1, 1)),
         {1, 1, 0.5},
         {0.1, -0.2, 0.05},
         false,
         true},
        {"L prism through the notch", support::lPrism(), {0.7, -0.2, 0.1}, {1.2, 1.5, 0.3}, false, false},
        {"two cubes, both cut", twoCubes, {0, 1, 0}, {0, 0.25, 0}, true, false},
        {"two cubes, one removed", twoCubes, {1, 0, 0}, {2, 0, 0}, true, false},
        {"two cubes, placed", twoCubes, {-0.3, 0.2, 1}, {0, 0.2, 0}, true, true},
        {"nested cubes, cut beside the inner one", nestedCubes, {0, 0, 1}, {0, 0, 3}, true, false},
        {"three parts", threeParts, {0.7, -0.2, 0.1}, {1.2, 1.5, 0.3}, true, false},
        {"three parts unlabelled, placed", threeParts, {1, 1, 0.5}, {0, 0, 0}, false, true},
    };
    for (const Case& c : cases) {
        // Adds the case name to each failure message, since all cases share the same checks.
        SCOPED_TRACE(c.what);
        support::DFMeshPtr cuttable = support::dfMeshOf(c.solid);
        support::MeshPtr engine = support::meshOf(c.solid, support::kPlacedWithUVs);
        MgcVector3 point = c.point;
        if (c.placed) {
            placeTilted(*cuttable);
            placeTilted(*engine);
            // The plane point is taken relative to the placed vertices' mean.
            MgcVector3 mean;
            for (unsigned i = 0; i < engine->numVertices; ++i)
                mean += engine->worldVertices[i];
            // Anchoring the plane at the mean keeps it near the solid after the placement has
            // moved it. The same point is then passed to both cuts, so they start from equal
            // input.
            point += mean / static_cast<double>(engine->numVertices);
        }
        const int cuttableResult = cutMeshByPlane(cuttable.get(), c.normal, point, c.byParts);
        ASSERT_EQ(cutMeshByPlane(engine.get(), c.normal, point, c.byParts), cuttableResult);
        // Equal results alone would also pass if both meshes were missed by the plane, so a real
        // cut is required too.
        ASSERT_EQ(cuttableResult, kCutMade);
        // These counts must stop the test on a mismatch, because the loops below index both meshes
        // by the engine mesh's counts.
        ASSERT_EQ(engine->numVertices, cuttable->numVertices);
        ASSERT_EQ(engine->numFaces, cuttable->numFaces);
        ASSERT_EQ(engine->numUVs, cuttable->numUVs);
        for (unsigned i = 0; i < engine->numVertices; ++i) {
            for (int k = 0; k < 3; ++k) {
                // Compared without a tolerance, in world and local coordinates, so a change in the
                // order of arithmetic on one road alone can fail here.
                EXPECT_EQ(engine->worldVertices[i][k], cuttable->worldVertices[i][k]);
                EXPECT_EQ(engine->vertices[i][k], cuttable->vertices[i][k]);
            }
        }
        for (unsigned f = 0; f < engine->numFaces; ++f) {
            // Checked before the corner loop, which reads both faces up to the engine face's
            // corner count.
            ASSERT_EQ(engine->faces[f].numVertices, cuttable->faces[f].numVertices);
            for (unsigned k = 0; k < engine->faces[f].numVertices; ++k) {
                EXPECT_EQ(engine->faces[f].vertexIndices[k], cuttable->faces[f].vertexIndices[k]);
                EXPECT_EQ(engine->faces[f].uvIndices[k], cuttable->faces[f].uvIndices[k]);
            }
        }
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(engine->worldCenter[k], cuttable->worldCenter[k]);
        EXPECT_TRUE(support::isClosed(*engine));
        EXPECT_TRUE(support::isClosed(*cuttable));
        // Exact equality is fair here, as both volumes come from identical vertices and faces.
        EXPECT_EQ(computeMeshVolume(*engine), computeMeshVolume(*cuttable));
    }
}

// A stored group count of 2 with stale labels is labelled afresh before the
// cut, so no group's faces are lost from the rebuilt mesh.
TEST(CutDriverEngineMesh, StaleGroupLabelsAreRenewedBeforeTheCut)
{
    support::MeshPtr mesh = support::meshOf(support::join({support::box(MgcVector3(0, 0, 0), MgcVector3(1, 1, 1)),
                                                           support::box(MgcVector3(3, 0, 0), MgcVector3(4, 1, 1))}),
                                            support::kPlacedWithUVs);
    mesh->numMeshGroups = 2;
    // One label on all faces contradicts the stored count of 2, so neither cube can be told apart
    // by its label.
    for (unsigned f = 0; f < mesh->numFaces; ++f)
        mesh->faces[f].groupId = 7;
    // The last argument does not ask for a cut by parts, yet both cubes must still be cut and
    // kept.
    ASSERT_EQ(cutMeshByPlane(mesh.get(), MgcVector3(0, 1, 0), MgcVector3(0, 0.25, 0), false), kCutMade);
    EXPECT_TRUE(support::isClosed(*mesh));
    // Each cube contributes 0.75, so losing one group's faces would show up as 0.75 instead of
    // 1.5.
    EXPECT_NEAR(computeMeshVolume(*mesh), 1.5, 1e-9);
}
