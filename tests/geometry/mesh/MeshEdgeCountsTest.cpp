/*
 * Counts how the faces of a mesh share their edges and turns the counts into a warning text. The
 * first test gives each solid in three forms, as a ZYK_DFmesh, a ZYKmesh and plain index lists,
 * and expects the same counts from all of them. The second checks the wording, which is empty for
 * a closed mesh.
 */
#include "geometry/mesh/MeshEdgeCounts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"
#include "support/TestMeshes.h"

using Mgc::MgcVector3;

TEST(MeshEdgeCounts, CountsTellClosedMeshesFromOpenAndDamagedOnes)
{
    // The turned face runs along its 4 edges in the same direction as its neighbours do, which
    // gives 4 flipped edges but no open ones.
    support::Solid flipped = support::unitCube();
    std::reverse(flipped.faces[0].begin(), flipped.faces[0].end());
    struct Case {
        const char* name;
        support::Solid solid;
        MeshEdgeCounts expected;
        bool closed = false;
    };
    // An edge counts once however many faces use it. Triangulating adds one diagonal to each of 6
    // faces, 12 + 6 = 18; two cubes sharing an edge have 12 + 12 - 1 = 23; the 3 by 3 grid has 24,
    // of which the 12 on its rim have a single face.
    const std::vector<Case> cases = {
        {"cube", support::unitCube(), {12, 0, 0, 0, 0}, true},
        {"triangulated cube", support::triangulated(support::unitCube()), {18, 0, 0, 0, 0}, true},
        {"cup", support::openCup(), {12, 4, 0, 0, 0}},
        {"tube", support::openTube(), {12, 8, 0, 0, 0}},
        {"grid", support::flatGrid(3), {24, 12, 0, 0, 0}},
        {"cubes sharing an edge", support::cubesSharingAnEdge(), {23, 0, 1, 0, 0}},
        {"cube with a face turned", flipped, {12, 0, 0, 4, 0}},
        {"cube with a face naming no vertex", support::unitCube(), {12, 4, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        support::DFMeshPtr df = support::dfMeshOf(c.solid);
        support::MeshPtr mesh = support::meshOf(c.solid);
        if (c.expected.badFaces != 0) {
            // Index 99 is beyond the 8 points, so face 2 is left out. Its 4 edges keep only the
            // neighbouring face and become open, while the total stays 12.
            df->faces[2].vertexIndices[1] = 99;
            mesh->faces[2].vertexIndices[1] = 99;
        }
        // The same faces as plain index lists, as a host mesh is read.
        std::vector<std::vector<std::uint32_t>> lists;
        for (const auto& face : c.solid.faces)
            lists.emplace_back(face.begin(), face.end());
        if (c.expected.badFaces != 0)
            lists[2][1] = 99;
        const auto listed = countMeshEdges(lists, static_cast<std::uint32_t>(c.solid.points.size()));
        for (const MeshEdgeCounts& counts : {countMeshEdges(*df), countMeshEdges(*mesh), listed}) {
            EXPECT_EQ(counts.edges, c.expected.edges) << c.name;
            EXPECT_EQ(counts.openEdges, c.expected.openEdges) << c.name;
            EXPECT_EQ(counts.nonManifoldEdges, c.expected.nonManifoldEdges) << c.name;
            EXPECT_EQ(counts.flippedEdges, c.expected.flippedEdges) << c.name;
            EXPECT_EQ(counts.badFaces, c.expected.badFaces) << c.name;
            EXPECT_EQ(counts.closed(), c.closed) << c.name;
        }
    }
}

TEST(MeshEdgeCounts, WarningNamesTheMeshAndItsCounts)
{
    EXPECT_EQ(meshEdgeWarning("pCube1", countMeshEdges(*support::dfMeshOf(support::unitCube()))), "");
    EXPECT_EQ(meshEdgeWarning("teapot", countMeshEdges(*support::dfMeshOf(support::openCup()))),
              "teapot is not a closed mesh: 4 open edges; its shards can be open or inside out");
    MeshEdgeCounts counts;
    counts.openEdges = 12;
    counts.nonManifoldEdges = 1;
    counts.flippedEdges = 2;
    counts.badFaces = 1;
    // Setting all four counts shows their order in the text, and the mix of 1 and larger numbers
    // shows both singular and plural.
    EXPECT_EQ(meshEdgeProblems(counts),
              "12 open edges, 1 non-manifold edge, 2 inconsistently wound edges, 1 face with a missing vertex");
    EXPECT_EQ(meshEdgeWarning("scan", counts),
              "scan is not a closed mesh: 12 open edges, 1 non-manifold edge, 2 inconsistently wound edges, 1 face "
              "with a missing vertex; its shards can be open or inside out");
}
