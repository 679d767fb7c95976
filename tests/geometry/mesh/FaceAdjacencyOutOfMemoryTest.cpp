// Building the edge records and labelling the faces when memory runs out:
// every allocation is made to fail in turn (the test program's heap hooks).
// A build that fails leaves the faces as they were; a labelling that fails
// throws std::bad_alloc with the labels as they were, never labels flooded
// over missing edge records.

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

#include "geometry/bounds/BVmesh.h"
#include "geometry/cutting/BVDFmesh.h"
#include "geometry/mesh/FaceAdjacency.h"
#include "support/HeapCounter.h"
#include "support/TestMeshes.h"

namespace {

constexpr std::uint16_t kStaleLabel = 9;

struct Solid {
    const char* name;
    support::Solid solid;
    int pieces;  // connected pieces of the solid
};

std::vector<Solid> solids()
{
    return {
        {"non-convex prism", support::lPrism(), 1},
        {"two apart cubes", support::join({support::box({0, 0, 0}, {1, 1, 1}), support::box({3, 0, 0}, {4, 1, 1})}), 2},
        // Four faces on one edge: the third and fourth pair on a record of
        // their own, and each cube is a piece.
        {"cubes sharing an edge", support::cubesSharingAnEdge(), 2},
    };
}

// Edge count and edge list of every face.
template <class Mesh>
std::vector<std::vector<std::uint32_t>> edgeListsOf(const Mesh& m)
{
    std::vector<std::vector<std::uint32_t>> lists(m.numFaces);
    for (std::uint32_t f = 0; f < m.numFaces; ++f)
        lists[f].assign(m.faces[f].edges, m.faces[f].edges + m.faces[f].numEdges);
    return lists;
}

template <class Mesh>
std::vector<int> labelsOf(const Mesh& m)
{
    std::vector<int> labels;
    for (std::uint32_t f = 0; f < m.numFaces; ++f) {
        if constexpr (std::is_same_v<Mesh, ZYK_DFmesh>)
            labels.push_back(m.faces[f].pieceId);
        else
            labels.push_back(m.faces[f].groupId);
    }
    return labels;
}

// Stale labels and count, so that a labelling that changes them shows.
void setStale(ZYK_DFmesh& m)
{
    for (std::uint32_t f = 0; f < m.numFaces; ++f)
        m.faces[f].pieceId = kStaleLabel;
    m.numPieces = kStaleLabel;
}
void setStale(ZYKmesh& m)
{
    for (std::uint32_t f = 0; f < m.numFaces; ++f)
        m.faces[f].groupId = kStaleLabel;
    m.numMeshGroups = kStaleLabel;
}
int labelCount(const ZYK_DFmesh& m)
{
    return m.numPieces;
}
int labelCount(const ZYKmesh& m)
{
    return m.numMeshGroups;
}
void label(BVDFmesh& w)
{
    computeDFmeshPieces(&w);
}
void label(BVmesh& w)
{
    computeMeshGroups(&w);
}

// Fails each allocation of the labelling in turn, on a wrapper that holds no
// edge records (the labelling builds them first).
template <class Wrapper, class Mesh>
void checkLabellingUnderFailures(Mesh* mesh, int pieces)
{
    std::vector<int> expected;
    {
        Wrapper w;
        ASSERT_TRUE(w.init(mesh, 0));
        label(w);
        ASSERT_EQ(labelCount(*mesh), pieces);
        expected = labelsOf(*mesh);
    }
    int throws = 0;
    bool completed = false;
    for (long k = 1; k < 1000 && !completed; ++k) {
        Wrapper w;
        ASSERT_TRUE(w.init(mesh, 0));
        ASSERT_EQ(w.connectFlags & 1u, 0u);
        setStale(*mesh);
        const auto edgeLists = edgeListsOf(*mesh);
        bool threw = false;
        heapcounter::failAllocationNumber(k);
        try {
            label(w);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        const bool reached = heapcounter::stopFailing();
        if (threw) {
            ++throws;
            EXPECT_EQ(labelCount(*mesh), kStaleLabel) << "allocation " << k;
            EXPECT_EQ(labelsOf(*mesh), std::vector<int>(mesh->numFaces, kStaleLabel)) << "allocation " << k;
            EXPECT_EQ(edgeListsOf(*mesh), edgeLists) << "allocation " << k;
        } else {
            // Whether or not a failure was absorbed (a table of neighbours
            // given up), the labels are the true ones.
            completed = !reached;
            EXPECT_EQ(labelCount(*mesh), pieces) << "allocation " << k;
            EXPECT_EQ(labelsOf(*mesh), expected) << "allocation " << k;
        }
    }
    EXPECT_TRUE(completed);
    EXPECT_GE(throws, 2);  // the floods' room and the edge records
}

}  // namespace

TEST(FaceAdjacencyOutOfMemory, FailedLabellingThrowsWithTheLabelsAsTheyWere)
{
    for (const Solid& s : solids()) {
        SCOPED_TRACE(s.name);
        support::DFMeshPtr df = support::dfMeshOf(s.solid);
        checkLabellingUnderFailures<BVDFmesh>(df.get(), s.pieces);
        support::MeshPtr mesh = support::meshOf(s.solid);
        checkLabellingUnderFailures<BVmesh>(mesh.get(), s.pieces);
    }
}

TEST(FaceAdjacencyOutOfMemory, FailedBuildLeavesTheFacesAndNoEdgeRecords)
{
    for (const Solid& s : solids()) {
        SCOPED_TRACE(s.name);
        support::DFMeshPtr mesh = support::dfMeshOf(s.solid);
        // Stale edge counts: a build that started on the faces would change them.
        for (std::uint32_t f = 0; f < mesh->numFaces; ++f)
            mesh->faces[f].numEdges = 0;
        const auto stale = edgeListsOf(*mesh);
        int failures = 0;
        bool completed = false;
        for (long k = 1; k < 1000 && !completed; ++k) {
            BVDFmesh w;
            ASSERT_TRUE(w.init(mesh.get(), 0));
            heapcounter::failAllocationNumber(k);
            const bool built = buildFaceAdjacency(&w, kConnectEdgeRecords | kConnectVertexRecords);
            const bool reached = heapcounter::stopFailing();
            if (!built) {
                ++failures;
                EXPECT_TRUE(reached) << "allocation " << k;
                EXPECT_EQ(edgeListsOf(*mesh), stale) << "allocation " << k;
                EXPECT_EQ(w.connectFlags & 3u, 0u);
                EXPECT_EQ(w.numEdges, 0u);
                EXPECT_EQ(w.edges, nullptr);
                EXPECT_EQ(w.vertexRecords, nullptr);
                EXPECT_EQ(w.numVertexRecords, 0u);
            } else {
                completed = !reached;
                EXPECT_EQ(w.connectFlags & 3u, 3u);
                for (std::uint32_t f = 0; f < mesh->numFaces; ++f)
                    EXPECT_EQ(mesh->faces[f].numEdges, mesh->faces[f].numVertices);
                // The next attempt starts from stale counts again.
                for (std::uint32_t f = 0; f < mesh->numFaces; ++f)
                    mesh->faces[f].numEdges = 0;
            }
        }
        EXPECT_TRUE(completed);
        EXPECT_GE(failures, 3);  // working records, their lookup table and its ends
    }
}
