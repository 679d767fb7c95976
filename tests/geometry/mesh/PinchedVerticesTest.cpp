#include "geometry/mesh/PinchedVertices.h"

#include <gtest/gtest.h>

#include <vector>

#include "geometry/mesh/ZYK_DFmesh.h"
#include "support/ShardFacts.h"
#include "support/TestMeshes.h"

using Mgc::MgcVector3;

namespace {

// Two unit cubes, [0,1]^3 and [1,2]^3, sharing the vertex (1,1,1) by index:
// two shells touching at one vertex.
support::Solid cubesSharingAVertex()
{
    return support::weldedToBox(support::box(MgcVector3(0, 0, 0), MgcVector3(1, 1, 1)),
                                support::box(MgcVector3(1, 1, 1), MgcVector3(2, 2, 2)));
}

}  // namespace

TEST(PinchedVertices, OnlyVerticesWithSeveralFansOnACrowdedEdgeOrInOneShellAreSplit)
{
    struct Case {
        const char* name;
        support::Solid solid;
        unsigned copies;
        int pinchedAfter;
    };
    const Case cases[] = {
        {"a cube", support::unitCube(), 0, 0},
        {"a triangulated L prism", support::triangulated(support::lPrism()), 0, 0},
        {"cubes sharing an edge", support::cubesSharingAnEdge(), 2, 0},
        {"cubes sharing a vertex", cubesSharingAVertex(), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const support::DFMeshPtr mesh = support::dfMeshOf(c.solid, 1);
        const std::uint32_t vertices = mesh->numVertices;
        std::vector<std::vector<std::uint32_t>> before;
        for (std::uint32_t f = 0; f < mesh->numFaces; ++f)
            before.emplace_back(mesh->faces[f].vertexIndices,
                                mesh->faces[f].vertexIndices + mesh->faces[f].numVertices);
        EXPECT_EQ(splitPinchedVertices(*mesh), c.copies);
        ASSERT_EQ(mesh->numVertices, vertices + c.copies);
        EXPECT_EQ(support::pinchedVertices(*mesh), c.pinchedAfter);
        for (std::uint32_t f = 0; f < mesh->numFaces; ++f) {
            for (std::uint32_t k = 0; k < mesh->faces[f].numVertices; ++k) {
                const std::uint32_t now = mesh->faces[f].vertexIndices[k];
                const std::uint32_t was = before[f][k];
                if (now != was) {
                    // A copy stands where its vertex stood.
                    EXPECT_GE(now, vertices);
                    EXPECT_EQ(mesh->worldVertices[now], mesh->worldVertices[was]);
                    EXPECT_EQ(mesh->vertices[now], mesh->vertices[was]);
                }
            }
        }
    }
}
