// A cut that runs out of memory leaves the mesh as it was: every allocation
// of the cut is made to fail in turn (the test program's heap hooks), and
// the mesh is compared with an untouched twin after each failed cut.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "geometry/cutting/CutDriver.h"
#include "support/HeapCounter.h"
#include "support/TestMeshes.h"

using Mgc::MgcVector3;

namespace {

bool sameVectors(const MgcVector3* a, const MgcVector3* b, std::uint32_t count)
{
    if (count == 0)
        return true;
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::memcmp(a, b, count * sizeof(MgcVector3)) == 0;
}

bool sameIndices(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t count)
{
    if (count == 0)
        return true;
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::memcmp(a, b, count * sizeof(std::uint32_t)) == 0;
}

// Empty when the two meshes hold the same contents (every counted entry,
// face marks, normals, centre and count of connected parts), else the
// first difference.
std::string differenceOf(const ZYK_DFmesh& a, const ZYK_DFmesh& b)
{
    if (a.numVertices != b.numVertices || a.numUVs != b.numUVs || a.numFaces != b.numFaces)
        return "counts";
    if (a.numPieces != b.numPieces || a.numUVSets != b.numUVSets || a.flags != b.flags)
        return "connected parts, UV sets or flags";
    if (!sameVectors(&a.worldCenter, &b.worldCenter, 1))
        return "world centre";
    if (!sameVectors(a.vertices, b.vertices, a.numVertices) ||
        !sameVectors(a.worldVertices, b.worldVertices, a.numVertices))
        return "positions";
    if (!sameVectors(a.uvs, b.uvs, a.numUVs))
        return "UVs";
    for (std::uint32_t s = 1; s < a.numUVSets; ++s)
        if (!sameVectors(a.extraUVs[s - 1], b.extraUVs[s - 1], a.numUVs))
            return "UV set " + std::to_string(s);
    if (!sameVectors(a.faceNormals, b.faceNormals, a.numFaces) ||
        !sameVectors(a.worldFaceNormals, b.worldFaceNormals, a.numFaces))
        return "face normals";
    for (std::uint32_t f = 0; f < a.numFaces; ++f) {
        const DFmeshFace& x = a.faces[f];
        const DFmeshFace& y = b.faces[f];
        const std::string face = "face " + std::to_string(f);
        if (x.numVertices != y.numVertices || x.numEdges != y.numEdges || x.numUVSets != y.numUVSets)
            return face + " counts";
        if (x.alive != y.alive || x.flags != y.flags || x.pieceId != y.pieceId || x.shadingIndex != y.shadingIndex)
            return face + " marks";
        if (!sameIndices(x.vertexIndices, y.vertexIndices, x.numVertices) ||
            !sameIndices(x.uvIndices, y.uvIndices, x.numVertices) || !sameIndices(x.edges, y.edges, x.numEdges))
            return face + " indices";
        for (std::uint32_t s = 1; s < x.numUVSets; ++s)
            if (!sameIndices(x.extraUVIndices[s - 1], y.extraUVIndices[s - 1], x.numVertices))
                return face + " UV set " + std::to_string(s);
    }
    return "";
}

// Every corner names an existing vertex and UV.
bool indicesInRange(const ZYK_DFmesh& m)
{
    for (std::uint32_t f = 0; f < m.numFaces; ++f)
        for (std::uint32_t k = 0; k < m.faces[f].numVertices; ++k)
            if (m.faces[f].vertexIndices[k] >= m.numVertices || (m.numUVs > 0 && m.faces[f].uvIndices[k] >= m.numUVs))
                return false;
    return true;
}

struct Case {
    const char* name;
    support::Solid solid;
    unsigned uvSets;
    MgcVector3 normal, point;
    bool byPieces;
    bool alternateFacesWithFirstSetOnly = false;
};

support::DFMeshPtr meshFor(const Case& c)
{
    support::DFMeshPtr mesh = support::dfMeshOf(c.solid, c.uvSets, true);
    // Faces differing in their sets: the edges they share carry each side's.
    for (std::uint32_t f = 1; c.alternateFacesWithFirstSetOnly && f < mesh->numFaces; f += 2) {
        DFmeshFace& face = mesh->faces[f];
        const std::uint32_t n = face.numVertices;
        const std::vector<std::uint32_t> vertices(face.vertexIndices, face.vertexIndices + n);
        const std::vector<std::uint32_t> uvs(face.uvIndices, face.uvIndices + n);
        face.resize(n, 1);
        std::copy(vertices.begin(), vertices.end(), face.vertexIndices);
        std::copy(uvs.begin(), uvs.end(), face.uvIndices);
        for (std::uint32_t k = 0; k < n; ++k)
            face.edges[k] = k;
        face.numVertices = face.numEdges = n;
    }
    // Labels the connected parts as every cut with byPieces does before anything
    // else (the plane keeps the whole mesh).
    cutMeshByPlane(mesh.get(), MgcVector3(1, 0, 0), MgcVector3(-100, 0, 0), c.byPieces);
    return mesh;
}

// The cut of a fresh mesh with its k-th allocation made to fail, beside an
// untouched twin: whether it threw, whether the failing allocation was
// reached at all, and the result when it did not throw.
struct FailedCut {
    support::DFMeshPtr mesh;
    support::DFMeshPtr twin;
    bool threw = false;
    bool reached = false;
    int result = 0;
};

FailedCut cutFailingAllocation(const Case& c, long k)
{
    FailedCut cut{meshFor(c), meshFor(c)};
    heapcounter::failAllocationNumber(k);
    try {
        cut.result = cutMeshByPlane(cut.mesh.get(), c.normal, c.point, c.byPieces);
    } catch (const std::bad_alloc&) {
        cut.threw = true;
    }
    cut.reached = heapcounter::stopFailing();
    return cut;
}

const Case kCases[] = {
    {"non-convex prism, three UV sets", support::lPrism(), 3, {1, 0.3, 0.1}, {0.7, 0.6, 0.5}, false},
    {"non-convex prism, every other face with the first of three UV sets only",
     support::lPrism(),
     3,
     {1, 0.3, 0.1},
     {0.7, 0.6, 0.5},
     false,
     true},
    // The kept half touches itself along an edge: its vertices are split.
    {"cubes sharing an edge, cut across", support::cubesSharingAnEdge(), 1, {0, 0, 1}, {0, 0, 0.5}, false},
    // The plane passes vertices: faces are re-formed a second time.
    {"triangulated cube, plane through vertices",
     support::triangulated(support::unitCube()),
     1,
     {1, 1, 0},
     {0.5, 0.5, 0},
     false},
    {"two cubes cut part by part",
     support::join({support::box({0, 0, 0}, {1, 1, 1}), support::box({3, 0, 0}, {4, 1, 1})}),
     2,
     {1, 0.2, 0},
     {0.5, 0.5, 0.5},
     true},
};

}  // namespace

TEST(CutDriverOutOfMemory, EveryFailedAllocationLeavesTheMeshAsItWas)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        support::DFMeshPtr reference = meshFor(c);
        const int expected = cutMeshByPlane(reference.get(), c.normal, c.point, c.byPieces);
        ASSERT_EQ(expected, kCutMade);
        // A cut by parts whose split runs out of memory cuts the parts as one:
        // the cut of the same mesh taken as a single part.
        support::DFMeshPtr asOne = meshFor(c);
        const int parts = asOne->numPieces;
        asOne->numPieces = 1;
        const int expectedAsOne = cutMeshByPlane(asOne.get(), c.normal, c.point, false);
        asOne->numPieces = parts;

        int failedCuts = 0;
        bool completed = false;
        for (long k = 1; k < 20000 && !completed; ++k) {
            const FailedCut cut = cutFailingAllocation(c, k);
            const bool threw = cut.threw, reached = cut.reached;
            const int result = cut.result;
            const ZYK_DFmesh* const mesh = cut.mesh.get();
            const ZYK_DFmesh* const twin = cut.twin.get();
            if (threw) {
                ++failedCuts;
                ASSERT_EQ(differenceOf(*mesh, *twin), "") << "allocation " << k;
            } else if (!reached) {
                // Every allocation of the cut went through: the cut is the
                // same as without the hooks.
                completed = true;
                EXPECT_EQ(result, expected);
                EXPECT_EQ(differenceOf(*mesh, *reference), "");
            } else {
                // A failure the cut handled itself (the parts cut as one): a
                // sound mesh, and the cut of the mesh taken whole. A rebuild
                // from the cut parts that runs out of memory throws instead
                // (the mesh is still whole: no result may say otherwise).
                EXPECT_TRUE(indicesInRange(*mesh)) << "allocation " << k;
                if (c.byPieces) {
                    const bool cutAsOne = result == expectedAsOne && differenceOf(*mesh, *asOne).empty();
                    EXPECT_TRUE(cutAsOne) << "allocation " << k << ": result " << result;
                }
            }
        }
        EXPECT_TRUE(completed);
        EXPECT_GT(failedCuts, 10);
    }
}

// A cut by parts of a mesh of one connected part labels it first. A labelling
// that runs out of memory must fail the cut like any other failure (nothing
// else is left to do: the labels cannot be trusted), never cut the mesh as
// if every face were a part of its own. So every failed allocation either
// throws with the mesh as it was, or the cut is the one without the hooks.
TEST(CutDriverOutOfMemory, OnePartCutByPartsThrowsOrMakesTheSameCut)
{
    const Case cases[] = {
        {"non-convex prism", support::lPrism(), 3, {1, 0.3, 0.1}, {0.7, 0.6, 0.5}, true},
        {"non-convex prism, plane through the notch", support::lPrism(), 1, {1, 1, 0}, {1, 1, 0.5}, true},
        {"triangulated non-convex prism",
         support::triangulated(support::lPrism()),
         2,
         {0, 1, 0.2},
         {0.5, 0.5, 0.5},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::DFMeshPtr reference = meshFor(c);
        ASSERT_EQ(reference->numPieces, 1);
        const int expected = cutMeshByPlane(reference.get(), c.normal, c.point, c.byPieces);
        ASSERT_EQ(expected, kCutMade);
        ASSERT_EQ(reference->numPieces, 1);

        int failedCuts = 0;
        bool completed = false;
        for (long k = 1; k < 20000 && !completed; ++k) {
            const FailedCut cut = cutFailingAllocation(c, k);
            const bool threw = cut.threw, reached = cut.reached;
            const int result = cut.result;
            const ZYK_DFmesh* const mesh = cut.mesh.get();
            const ZYK_DFmesh* const twin = cut.twin.get();
            if (threw) {
                ++failedCuts;
                ASSERT_EQ(differenceOf(*mesh, *twin), "") << "allocation " << k;
            } else {
                completed = !reached;
                ASSERT_EQ(result, expected) << "allocation " << k;
                ASSERT_EQ(differenceOf(*mesh, *reference), "") << "allocation " << k;
            }
        }
        EXPECT_TRUE(completed);
        EXPECT_GT(failedCuts, 10);
    }
}
