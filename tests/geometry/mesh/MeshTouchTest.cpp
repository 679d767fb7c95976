/*
 * Checks two ways of deciding whether meshes touch, one by opposite faces and one by closest
 * vertices, along with the test for edges of no length. The mesh cases run from tables that move a
 * second cube against a fixed one, and the row name is printed on failure.
 */
#include "geometry/mesh/MeshTouch.h"

#include <gtest/gtest.h>

#include "geometry/mesh/FaceAdjacency.h"
#include "support/TestMeshes.h"

using Mgc::MgcVector3;

TEST(MeshesTouch, OppositeFacesWithinTheToleranceTable)
{
    struct Case {
        const char* name;
        MgcVector3 offset;
        double tolerance;
        bool touch;
    };
    // The gap between the facing planes is the x offset minus 1, so 1.01 leaves 0.01, which fails
    // at 1e-4 and passes at 0.02. The row moved by 5 in y still touches: a true result does not
    // prove that the faces overlap.
    const Case cases[] = {
        {"sharing the face x = 1", {1, 0, 0}, 1e-4, true},
        {"0.01 apart, tight tolerance", {1.01, 0, 0}, 1e-4, false},
        {"0.01 apart, wide tolerance", {1.01, 0, 0}, 0.02, true},
        {"planes only: moved along the shared plane", {1, 5, 0}, 1e-4, true},
        {"far apart", {4, 0, 0}, 1e-4, false},
    };
    support::OwnedCube a;
    for (const Case& c : cases) {
        support::OwnedCube b(c.offset);
        EXPECT_EQ(meshesTouch(a.m, b.m, c.tolerance), c.touch) << c.name;
    }
}

TEST(MeshesTouchByVertices, ClosestVerticesAndTheirFaces)
{
    struct Case {
        const char* name;
        MgcVector3 offset;
        bool touch;
    };
    // At (1, 1, 1) the cubes share just one corner, which is enough. At 1.5 on each axis the
    // closest corners are about 0.87 apart.
    const Case cases[] = {
        {"sharing a face", {1, 0, 0}, true},
        {"meeting at one corner", {1, 1, 1}, true},
        {"apart along a diagonal", {1.5, 1.5, 1.5}, false},
    };
    support::OwnedCube a;
    for (const Case& c : cases) {
        support::OwnedCube b(c.offset);
        EXPECT_EQ(meshesTouchByVertices(a.m, b.m, 1e-4), c.touch) << c.name;
        // The fracture body's form with a direction answers the same.
        EXPECT_EQ(meshesTouchByVertices(a.m, b.m, MgcVector3(1, 0, 0), 1e-4), c.touch) << c.name;
    }
}

TEST(MeshesTouchByVertices, MeshWithoutVerticesNeverTouches)
{
    support::OwnedCube a;
    ZYKmesh empty;
    EXPECT_FALSE(meshesTouchByVertices(a.m, &empty, 1.0));
    EXPECT_FALSE(meshesTouchByVertices(&empty, a.m, 1.0));
}

TEST(IsZeroLengthEdge, SameVertexOrCloseEnds)
{
    // The distances from vertex 0 bracket the threshold: 0.001 counts as zero length, 0.01 does
    // not.
    const MgcVector3 v[4] = {{0, 0, 0}, {0.001, 0, 0}, {0.01, 0, 0}, {5, 5, 5}};
    connect_edge e{};
    e.vertex0 = 3;
    e.vertex1 = 3;
    EXPECT_TRUE(isZeroLengthEdge(e, v));
    e.vertex0 = 0;
    e.vertex1 = 1;
    EXPECT_TRUE(isZeroLengthEdge(e, v));
    e.vertex1 = 2;
    EXPECT_FALSE(isZeroLengthEdge(e, v));
}
