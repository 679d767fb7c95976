/*
 * Builds sphere meshes and checks them against facts of geometry: vertex count, closedness, volume
 * and the direction of the normals. Counts too small to enclose a volume must give a null pointer.
 */
#include "examples/zyksim/SceneMeshes.h"

#include <gtest/gtest.h>

#include <memory>

#include "geometry/math/Constants.h"
#include "geometry/mesh/MassProperties.h"
#include "geometry/mesh/ZYKmesh.h"
#include "support/MeshFacts.h"

TEST(SceneMeshes, SphereIsClosedAndNearlyTheBallsVolume)
{
    const Mgc::MgcVector3 centre(1.0, -2.0, 0.5);
    std::unique_ptr<ZYKmesh> sphere(makeSphereMesh(2.0, 16, 32, centre));
    ASSERT_NE(sphere, nullptr);
    // Sixteen rings leave 15 circles of 32 vertices between the poles; with the two poles that
    // makes 482.
    EXPECT_EQ(sphere->numVertices, 2u + 15u * 32u);
    EXPECT_TRUE(support::isClosed(*sphere));
    // An inscribed polyhedron: a little less than the ball.
    const double ball = 4.0 / 3.0 * zyk::kPi * 8.0;
    const double v = computeMeshVolume(*sphere);
    EXPECT_LT(v, ball);
    EXPECT_GT(v, 0.97 * ball);
    // Normals point away from the centre.
    for (uint32_t f = 0; f < sphere->numFaces; ++f)
        EXPECT_GT(sphere->faceNormals[f].Dot(sphere->vertices[sphere->faces[f].vertexIndices[0]] - centre), 0.0) << f;
}

TEST(SceneMeshes, TooFewRingsOrSegmentsGiveNoSphere)
{
    EXPECT_EQ(makeSphereMesh(1.0, 1, 8), nullptr);
    EXPECT_EQ(makeSphereMesh(1.0, 4, 2), nullptr);
}
