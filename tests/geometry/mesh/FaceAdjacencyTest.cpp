/*
 * Tests how the corner lists of faces become edge and vertex records, and how faces joined through
 * shared edges are grouped under one label. buildFaceAdjacency fills the wrapper's records and
 * writes each face's edge indices into the mesh; bit 1 of its argument asks for edge records and
 * bit 2 for vertex records. computeMeshGroups labels faces from those records, making them itself
 * if needed, and numbers the groups from 1 in face order. Small hand-made meshes pin down record
 * order and special cases, and random meshes are compared with a separate union-find.
 */
#include "geometry/mesh/FaceAdjacency.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>

#include "geometry/bounds/BVmesh.h"
#include "geometry/cutting/BVDFmesh.h"
#include "support/TestMeshes.h"

using Mgc::MgcVector3;

namespace {

// Owns the mesh passed in, so a test can hand over a new mesh and leave at any ASSERT without
// leaking it. Init with 0 builds no records, which leaves that step to the test.
struct Wrapped {
    ZYKmesh* mesh;
    BVmesh wrapper;
    explicit Wrapped(ZYKmesh* m) : mesh(m) { wrapper.init(m, 0); }
    ~Wrapped()
    {
        // The wrapper goes first, while the mesh it was initialised with still exists.
        wrapper.destroy();
        destroyMesh(&mesh);
    }
};

std::vector<MgcVector3> triangleVertices()
{
    return {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}};
}

}  // namespace

TEST(FaceAdjacency, OneTriangleHasThreeOpenEdgesInCornerOrder)
{
    Wrapped w(support::makeMesh(triangleVertices(), {{0, 1, 2}}));
    ASSERT_TRUE(buildFaceAdjacency(&w.wrapper, 3));
    ASSERT_EQ(w.wrapper.numEdges, 3u);
    // Edge i runs from corner i to the next one, and the last wraps round to corner 0. An open
    // edge names its only face in both face0 and face1, which is why both are 0 here.
    const uint32_t ends[3][2] = {{0, 1}, {1, 2}, {2, 0}};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(w.wrapper.edges[i].vertex0, ends[i][0]);
        EXPECT_EQ(w.wrapper.edges[i].vertex1, ends[i][1]);
        EXPECT_EQ(w.wrapper.edges[i].face0, 0u);
        EXPECT_EQ(w.wrapper.edges[i].face1, 0u);
        EXPECT_EQ(w.mesh->faces[0].edges[i], i);
    }
    EXPECT_TRUE(w.wrapper.hasOpenEdges());
    computeMeshGroups(&w.wrapper);
    EXPECT_EQ(w.mesh->numMeshGroups, 1);
    EXPECT_EQ(w.mesh->faces[0].groupId, 1);
}

TEST(FaceAdjacency, ClosedCubeSharesTwelveEdgesAndFormsOneGroup)
{
    Wrapped w(support::makeMesh(support::cubePoints(), support::boxFaces()));
    ASSERT_TRUE(buildFaceAdjacency(&w.wrapper, 3));
    EXPECT_TRUE(w.wrapper.isConnectEdges());
    EXPECT_TRUE(w.wrapper.isConnectVertex());
    // Six faces with four sides make 24 sides, and in a closed cube each is shared by two faces,
    // which leaves 12 records. None may name the same face twice, as that would mark it open.
    ASSERT_EQ(w.wrapper.numEdges, 12u);
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_NE(w.wrapper.edges[i].face0, w.wrapper.edges[i].face1);
    EXPECT_FALSE(w.wrapper.hasOpenEdges());
    for (uint32_t v = 0; v < 8; ++v) {
        EXPECT_EQ(w.wrapper.vertexRecords[v].numFaces, 3u);
        EXPECT_EQ(w.wrapper.vertexRecords[v].numEdges, 3u);
        for (uint32_t k = 0; k < 3; ++k) {
            const connect_edge& e = w.wrapper.edges[w.wrapper.vertexRecords[v].edges[k]];
            EXPECT_TRUE(e.vertex0 == v || e.vertex1 == v);
        }
    }
    for (uint32_t f = 0; f < 6; ++f) {
        const MeshFace& face = w.mesh->faces[f];
        ASSERT_EQ(face.numEdges, 4u);
        // Edge k runs from corner k to corner k+1 and names this face.
        for (uint32_t k = 0; k < 4; ++k) {
            // A record keeps one direction only, and the two faces of an edge walk it in opposite
            // directions here, so either order of the ends is accepted.
            const connect_edge& e = w.wrapper.edges[face.edges[k]];
            const uint32_t a = face.vertexIndices[k], b = face.vertexIndices[(k + 1) % 4];
            EXPECT_TRUE((e.vertex0 == a && e.vertex1 == b) || (e.vertex0 == b && e.vertex1 == a));
            EXPECT_TRUE(e.face0 == f || e.face1 == f);
        }
    }
    computeMeshGroups(&w.wrapper);
    EXPECT_EQ(w.mesh->numMeshGroups, 1);
    EXPECT_EQ(w.wrapper.getNumMeshGroups(), 1);
}

TEST(FaceAdjacency, SharedRecordsComeInTheOrderTheirSecondFaceReachedThem)
{
    // Two triangles sharing edge {1, 2}; a third leaves edge {2, 3} open.
    Wrapped w(support::makeMesh(triangleVertices(), {{0, 1, 2}, {2, 1, 3}}));
    // Face 0 opens (0,1), (1,2) and (2,0). Face 1 starts with side (2,1), which completes (1,2)
    // and puts it among the shared records, then opens (1,3) and (3,2). Open records are numbered
    // first and shared ones after them, so the shared edge gets index 4.
    ASSERT_TRUE(buildFaceAdjacency(&w.wrapper, 1));
    ASSERT_EQ(w.wrapper.numEdges, 5u);
    // Open records in creation order: (0,1), (2,0), (1,3), (3,2); then the
    // shared (1,2).
    const uint32_t ends[5][2] = {{0, 1}, {2, 0}, {1, 3}, {3, 2}, {1, 2}};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(w.wrapper.edges[i].vertex0, ends[i][0]) << i;
        EXPECT_EQ(w.wrapper.edges[i].vertex1, ends[i][1]) << i;
    }
    EXPECT_EQ(w.wrapper.edges[4].face0, 0u);
    EXPECT_EQ(w.wrapper.edges[4].face1, 1u);
}

TEST(FaceAdjacency, LabelCasesTable)
{
    struct Case {
        const char* name;
        std::vector<MgcVector3> vertices;
        support::FaceList faces;
        int groups;
        std::vector<uint16_t> labels;
    };
    std::vector<MgcVector3> twoCubes = support::cubePoints();
    for (const MgcVector3& p : support::cubePoints(MgcVector3(3, 0, 0)))
        twoCubes.push_back(p);
    // The faces on vertices 8 to 15 are listed first, so the cube added second gets label 1.
    // Labels follow the order of the faces, not that of the vertices.
    support::FaceList twoCubeFaces = support::boxFaces(8);
    for (const auto& f : support::boxFaces(0))
        twoCubeFaces.push_back(f);
    // Vertices 3 to 5 repeat the positions of 0 to 2. Edges are matched by vertex index, so the
    // two triangles stay in separate groups although they coincide.
    std::vector<MgcVector3> samePositions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // In the last case, faces 0 and 1 have only vertex 1 in common. Face 2 shares edge {1,2} with
    // face 0 and edge {1,3} with face 1, so the flood from face 0 must pass through face 2 to
    // reach face 1.
    const std::vector<Case> cases = {
        {"two cubes, second cube first in face order", twoCubes, twoCubeFaces, 2, {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2}},
        {"triangles sharing one vertex only", triangleVertices(), {{0, 1, 2}, {1, 4, 3}}, 2, {1, 2}},
        {"same positions, distinct indices", samePositions, {{0, 1, 2}, {3, 5, 4}}, 2, {1, 2}},
        {"inconsistent winding still shares the edge", triangleVertices(), {{0, 1, 2}, {1, 2, 3}}, 1, {1, 1}},
        {"chain reached only through a later face",
         triangleVertices(),
         {{0, 1, 2}, {1, 4, 3}, {2, 1, 3}},
         1,
         {1, 1, 1}},
    };
    for (const Case& c : cases) {
        Wrapped w(support::makeMesh(c.vertices, c.faces));
        for (uint32_t f = 0; f < w.mesh->numFaces; ++f)
            w.mesh->faces[f].groupId = 77;  // stale labels
        // No build comes before this call, so the labelling has to make the edge records itself.
        // The old label 77 must be overwritten on every face.
        computeMeshGroups(&w.wrapper);
        EXPECT_EQ(w.mesh->numMeshGroups, c.groups) << c.name;
        for (uint32_t f = 0; f < w.mesh->numFaces; ++f)
            EXPECT_EQ(w.mesh->faces[f].groupId, c.labels[f]) << c.name;
    }
}

TEST(FaceAdjacency, ThirdFaceOnAnEdgeStartsANewOpenRecord)
{
    std::vector<MgcVector3> v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}};
    // All three faces use edge {0,1}. The first opens a record, the second completes it, and the
    // third finds no open one left and starts another: one shared and one open record, not one
    // record with three faces.
    Wrapped w(support::makeMesh(v, {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}}));
    ASSERT_TRUE(buildFaceAdjacency(&w.wrapper, 1));
    int sharedOn01 = 0, openOn01 = 0;
    for (uint32_t i = 0; i < w.wrapper.numEdges; ++i) {
        const connect_edge& e = w.wrapper.edges[i];
        if (std::min(e.vertex0, e.vertex1) == 0 && std::max(e.vertex0, e.vertex1) == 1)
            (e.face0 == e.face1 ? openOn01 : sharedOn01) += 1;
    }
    EXPECT_EQ(sharedOn01, 1);
    EXPECT_EQ(openOn01, 1);
    EXPECT_TRUE(w.wrapper.hasOpenEdges());
}

TEST(FaceAdjacency, SecondFaceUVsGoToTheMatchingEnds)
{
    // Face 1 runs the shared edge the same way as face 0 (1 -> 2).
    ZYKmesh* m = support::makeMesh(triangleVertices(), {{0, 1, 2}, {3, 1, 2}}, support::MeshFill{.uvs = true});
    // Each UV index names its face in the tens and its vertex in the units: 21 is face 1 at vertex
    // 1. Both faces hold the edge at corners 1 and 2.
    m->faces[0].uvIndices[1] = 11;
    m->faces[0].uvIndices[2] = 12;
    m->faces[1].uvIndices[1] = 21;
    m->faces[1].uvIndices[2] = 22;
    Wrapped w(m);
    ASSERT_TRUE(buildFaceAdjacency(&w.wrapper, 1));
    const connect_edge* shared = nullptr;
    for (uint32_t i = 0; i < w.wrapper.numEdges; ++i)
        if (w.wrapper.edges[i].face0 != w.wrapper.edges[i].face1)
            shared = &w.wrapper.edges[i];
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->vertex0, 1u);
    // The index into uvAt0 and uvAt1 is the side, 0 for face0 and 1 for face1. Since both faces
    // run from 1 to 2, assuming the usual opposite direction would swap 21 and 22.
    EXPECT_EQ(shared->uvAt0[0], 11u);
    EXPECT_EQ(shared->uvAt1[0], 12u);
    EXPECT_EQ(shared->uvAt0[1], 21u);
    EXPECT_EQ(shared->uvAt1[1], 22u);
}

TEST(FaceAdjacency, VertexRecordsWithoutEdgesStayEmpty)
{
    Wrapped w(support::makeMesh(support::cubePoints(), support::boxFaces()));
    // Vertex records alone still count as a successful build. There is one for each of the 8
    // vertices, but their lists are filled from edge records, so the counts stay 0.
    EXPECT_TRUE(buildFaceAdjacency(&w.wrapper, 2));
    EXPECT_FALSE(w.wrapper.isConnectEdges());
    EXPECT_TRUE(w.wrapper.isConnectVertex());
    ASSERT_EQ(w.wrapper.numVertexRecords, 8u);
    for (uint32_t v = 0; v < 8; ++v) {
        EXPECT_EQ(w.wrapper.vertexRecords[v].numFaces, 0u);
        EXPECT_EQ(w.wrapper.vertexRecords[v].numEdges, 0u);
    }
}

TEST(FaceAdjacency, MeshWithoutFacesYieldsNoEdgesAndNoGroups)
{
    ZYKmesh* m = support::makeMesh(triangleVertices(), {{0, 1, 2}});
    // The face array stays allocated and only the count is hidden, which gives a mesh with
    // vertices but no faces.
    m->numFaces = 0;
    Wrapped w(m);
    EXPECT_FALSE(buildFaceAdjacency(&w.wrapper, 1));
    EXPECT_EQ(w.wrapper.edges, nullptr);
    EXPECT_FALSE(w.wrapper.isConnectEdges());
    computeMeshGroups(&w.wrapper);
    EXPECT_EQ(m->numMeshGroups, 0);
    m->numFaces = 1;  // let the mesh release its face array
}

TEST(FaceAdjacency, WrapperWithoutMeshDoesNothing)
{
    BVmesh empty;
    EXPECT_FALSE(buildFaceAdjacency(&empty, 3));
    computeMeshGroups(&empty);
    // The wrapper was never initialised, so each of these calls has to return before it reaches
    // for a mesh or, here, for a starting face.
    floodFillGroup(&empty, nullptr);
    EXPECT_FALSE(empty.hasOpenEdges());
    EXPECT_EQ(empty.getNumMeshGroups(), 0);
}

TEST(FaceAdjacency, RebuildReleasesTheEarlierBlock)
{
    Wrapped w(support::makeMesh(support::cubePoints(), support::boxFaces()));
    ASSERT_TRUE(buildFaceAdjacency(&w.wrapper, 3));
    // The count must be 12 again afterwards and not 24: a second build replaces the records and
    // does not add to them.
    ASSERT_TRUE(buildFaceAdjacency(&w.wrapper, 3));  // leak checker verifies the release
    EXPECT_EQ(w.wrapper.numEdges, 12u);
}

TEST(FaceAdjacency, CuttableMeshPiecesFollowTheSameRules)
{
    std::vector<MgcVector3> v = support::cubePoints();
    for (const MgcVector3& p : support::cubePoints(MgcVector3(3, 0, 0)))
        v.push_back(p);
    support::FaceList faces = support::boxFaces(0);
    for (const auto& f : support::boxFaces(8))
        faces.push_back(f);
    ZYK_DFmesh* m = support::makeDFMesh(v, faces, 0);
    {
        BVDFmesh w;
        // Bits 1 and 2 ask for the records and bit 4 for the piece labels, which are checked below
        // without a separate labelling call.
        ASSERT_TRUE(w.init(m, 4 | 3));
        EXPECT_EQ(w.numEdges, 24u);
        EXPECT_FALSE(w.hasOpenEdges());
        EXPECT_EQ(m->numPieces, 2);
        for (uint32_t f = 0; f < 12; ++f)
            EXPECT_EQ(m->faces[f].pieceId, f < 6 ? 1 : 2);
        for (uint32_t f = 0; f < 12; ++f)
            EXPECT_EQ(m->faces[f].numEdges, 4u);
    }
    // The inner scope has ended the wrapper by now, so nothing refers to the mesh when it is
    // destroyed.
    destroyDFMesh(&m);
}

// Labels must agree with connected components found independently by a
// union-find over shared (unordered) vertex-index pairs.
TEST(FaceAdjacency, GroupsAgreeWithUnionFindOnRandomMeshes)
{
    std::mt19937 rng(12345);
    for (int trial = 0; trial < 20; ++trial) {
        const uint32_t nv = 30 + trial * 5;
        const uint32_t nf = 20 + trial * 7;
        std::vector<MgcVector3> v(nv);
        // Positions play no part in the grouping; only the vertex indices drawn below decide which
        // faces share an edge.
        for (uint32_t i = 0; i < nv; ++i)
            v[i] = MgcVector3(i, (i * 7) % 13, (i * 3) % 5);
        support::FaceList faces;
        std::uniform_int_distribution<uint32_t> pick(0, nv - 1), corners(3, 5);
        for (uint32_t f = 0; f < nf; ++f) {
            std::vector<uint32_t> face;
            const uint32_t n = corners(rng);
            while (face.size() < n) {
                const uint32_t c = pick(rng);
                // Repeated corners are drawn again, so no side joins a vertex to itself. With at
                // least 30 vertices and at most 5 corners, the loop soon finds enough.
                if (std::find(face.begin(), face.end(), c) == face.end())
                    face.push_back(c);
            }
            faces.push_back(face);
        }
        // Union-find over faces joined by a shared edge record: along the
        // face walk, the occurrences of one vertex pair pair up in turn (the
        // first with the second, the third with the fourth, ...).
        std::vector<uint32_t> parent(nf);
        std::iota(parent.begin(), parent.end(), 0u);
        // Follows parents up to the root and shortens the path on the way by pointing each visited
        // entry at its grandparent.
        auto find = [&](uint32_t x) {
            while (parent[x] != x)
                x = parent[x] = parent[parent[x]];
            return x;
        };
        std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> occurrences;
        for (uint32_t f = 0; f < nf; ++f) {
            for (size_t k = 0; k < faces[f].size(); ++k) {
                uint32_t a = faces[f][k], b = faces[f][(k + 1) % faces[f].size()];
                occurrences[std::make_pair(std::min(a, b), std::max(a, b))].push_back(f);
            }
        }
        // With three faces on one pair, j = 0 joins the first two and the loop ends, so the third
        // stays unjoined here, just like the open record it gets in the build. Joining all three
        // would expect too few groups.
        for (const auto& [key, fs] : occurrences)
            for (size_t j = 0; j + 1 < fs.size(); j += 2)
                parent[find(fs[j])] = find(fs[j + 1]);
        Wrapped w(support::makeMesh(v, faces));
        computeMeshGroups(&w.wrapper);
        std::map<uint32_t, uint16_t> labelOfRoot;
        // Roots are numbered when their first face comes up, which matches the labelling's face
        // order. After the loop, next - 1 is the number of groups.
        uint16_t next = 1;
        for (uint32_t f = 0; f < nf; ++f) {
            const uint32_t root = find(f);
            if (!labelOfRoot.count(root))
                labelOfRoot[root] = next++;
            EXPECT_EQ(w.mesh->faces[f].groupId, labelOfRoot[root]) << "trial " << trial << " face " << f;
        }
        EXPECT_EQ(w.mesh->numMeshGroups, next - 1);
    }
}
