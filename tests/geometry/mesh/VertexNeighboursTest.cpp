// The flat table of vertex neighbours: it lists, for every vertex record,
// the far ends of the record's edges in the record's order, follows the
// wrapper's adjacency block through copies and releases, and is not read
// once the wrapper holds another block.

#include "geometry/mesh/VertexNeighbours.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "geometry/bounds/BVmesh.h"
#include "geometry/mesh/FaceAdjacency.h"
#include "support/ConvexShapes.h"
#include "support/TestMath.h"
#include "support/TestMeshes.h"

using Mgc::MgcVector3;

namespace {

// The far ends of each vertex record's edges, read from the edge records.
std::vector<std::vector<uint32_t>> edgeEnds(const BVmesh& bv)
{
    std::vector<std::vector<uint32_t>> ends(bv.numVertexRecords);
    for (uint32_t v = 0; v < bv.numVertexRecords; ++v) {
        const connect_vertex& record = bv.vertexRecords[v];
        for (uint32_t k = 0; k < record.numEdges; ++k) {
            const connect_edge& e = bv.edges[record.edges[k]];
            ends[v].push_back(v == e.vertex0 ? e.vertex1 : e.vertex0);
        }
    }
    return ends;
}

std::vector<std::vector<uint32_t>> tableEnds(const VertexNeighbours& table)
{
    std::vector<std::vector<uint32_t>> ends(table.first.size() - 1);
    for (size_t v = 0; v + 1 < table.first.size(); ++v)
        ends[v].assign(table.vertex.begin() + table.first[v], table.vertex.begin() + table.first[v + 1]);
    return ends;
}

}  // namespace

TEST(VertexNeighbours, ListTheFarEndsOfEveryRecordsEdgesInOrder)
{
    std::mt19937 rng(7);
    const std::vector<std::vector<MgcVector3>> shapes = {
        support::boxPoints(0.5, 0.5, 0.5), support::tetrahedronPoints(0.4), support::randomPoints(rng, 60, 1.0)};
    for (const std::vector<MgcVector3>& points : shapes) {
        support::PlacedHull hull(points, support::identity(), MgcVector3(0, 0, 0));
        const VertexNeighbours* table = vertexNeighboursOf(hull.bv);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(tableEnds(*table), edgeEnds(hull.bv));
    }
}

// The table knows when every record has three neighbours (the corners of a
// box or of a tetrahedron) and lays them out three to a record; a hull
// whose corners join more faces is not taken for one.
TEST(VertexNeighbours, KnowWhenEveryRecordHasThreeNeighbours)
{
    std::mt19937 rng(5);
    struct Case {
        std::vector<MgcVector3> points;
        bool threeEach;
    };
    const Case cases[] = {{support::boxPoints(0.5, 0.25, 1.0), true},
                          {support::tetrahedronPoints(0.4), true},
                          {support::boxPoints(2.0, 1e-3, 2.0), true},
                          {support::randomPoints(rng, 60, 1.0), false}};
    for (const Case& c : cases) {
        support::PlacedHull hull(c.points, support::identity(), MgcVector3(0, 0, 0));
        const VertexNeighbours* table = vertexNeighboursOf(hull.bv);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->threeEach, c.threeEach);
        const std::vector<std::vector<uint32_t>> ends = edgeEnds(hull.bv);
        bool everyRecordHasThree = true;
        for (const std::vector<uint32_t>& own : ends)
            everyRecordHasThree = everyRecordHasThree && own.size() == 3;
        EXPECT_EQ(table->threeEach, everyRecordHasThree);
        if (table->threeEach) {
            for (size_t v = 0; v < ends.size(); ++v)
                for (size_t k = 0; k < 3; ++k)
                    EXPECT_EQ(table->vertex[3 * v + k], ends[v][k]);
        }
    }
}

TEST(VertexNeighbours, FollowTheAdjacencyBlockThroughCopiesAndReleases)
{
    support::PlacedHull hull(support::boxPoints(0.5, 0.25, 1.0), support::identity(), MgcVector3(0, 0, 0));
    BVmesh copy(hull.bv);
    const VertexNeighbours* copied = vertexNeighboursOf(copy);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, vertexNeighboursOf(hull.bv));  // each wrapper owns its own
    EXPECT_EQ(tableEnds(*copied), edgeEnds(copy));

    // Vertex records only: records without edges, so no neighbours.
    ASSERT_TRUE(buildFaceAdjacency(&copy, kConnectVertexRecords));
    if (const VertexNeighbours* table = vertexNeighboursOf(copy)) {
        EXPECT_EQ(tableEnds(*table), edgeEnds(copy));
        EXPECT_TRUE(table->vertex.empty());
    }
    ASSERT_TRUE(buildFaceAdjacency(&copy, kConnectEdgeRecords | kConnectVertexRecords));
    ASSERT_NE(vertexNeighboursOf(copy), nullptr);
    EXPECT_EQ(tableEnds(*vertexNeighboursOf(copy)), edgeEnds(copy));

    copy.destroy();
    EXPECT_EQ(copy.vertexNeighbours, nullptr);
    EXPECT_EQ(vertexNeighboursOf(copy), nullptr);
}

TEST(VertexNeighbours, ATableOfAnotherBlockIsNotRead)
{
    support::PlacedHull hull(support::boxPoints(0.5, 0.5, 0.5), support::identity(), MgcVector3(0, 0, 0));
    ASSERT_NE(vertexNeighboursOf(hull.bv), nullptr);
    // The wrapper's block changed behind the table's back.
    const uint32_t edges = hull.bv.numEdges;
    hull.bv.numEdges = edges - 1;
    EXPECT_EQ(vertexNeighboursOf(hull.bv), nullptr);
    hull.bv.numEdges = edges;
    EXPECT_NE(vertexNeighboursOf(hull.bv), nullptr);
}
