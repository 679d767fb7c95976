/*
 * Cuts a ZYK_DFmesh into pieces connected through shared edges and checks the renumbered copies
 * against the source arrays. splitMeshPieces returns the number of pieces handed out, 0 for a mesh
 * without faces and -1 for one with a bad index. The array it fills can have more slots than that
 * number, since a merged piece leaves a null slot behind. A plain cube gets no array at all, and
 * the source mesh itself stands for the piece.
 */
#include "geometry/mesh/MeshConnectedParts.h"

#include <gtest/gtest.h>

#include <vector>

#include "geometry/cutting/BVDFmesh.h"
#include "geometry/mesh/MassProperties.h"
#include "support/MeshFacts.h"
#include "support/TestMeshes.h"

using Mgc::MgcVector3;

namespace {

// Owns the array and the meshes in it. The length must be set after the split and is the number of
// slots before merging, not the number returned: for a cube within a cube the split returns 1 but
// the length is 2.
struct PieceList {
    ZYK_DFmesh** list = nullptr;
    unsigned length = 0;
    ~PieceList()
    {
        for (unsigned i = 0; i < length; ++i)
            destroyDFMesh(&list[i]);
        delete[] list;
    }
};

support::Solid cubeAt(double x, double y, double z, double size = 1.0)
{
    return support::box(MgcVector3(x, y, z), MgcVector3(x + size, y + size, z + size));
}

// Every face index of the piece lies in range.
bool indicesInRange(const ZYK_DFmesh& m)
{
    for (unsigned f = 0; f < m.numFaces; ++f) {
        const DFmeshFace& face = m.faces[f];
        for (unsigned k = 0; k < face.numVertices; ++k) {
            if (face.vertexIndices[k] >= m.numVertices)
                return false;
            // A mesh without UVs has nothing for uvIndices to refer to, so they are checked only
            // when numUVs is not zero.
            if (m.numUVs != 0 && face.uvIndices[k] >= m.numUVs)
                return false;
        }
    }
    return true;
}

}  // namespace

TEST(MeshPieces, CubeIsOnePieceAndLeavesTheOutArgumentAlone)
{
    support::DFMeshPtr cube = support::dfMeshOf(cubeAt(0, 0, 0));
    EXPECT_FALSE(meshHasPieces(cube.get()));
    // This address is only compared, never read through. Had the split written even a null to the
    // argument, the comparison below would fail.
    ZYK_DFmesh** sentinel = reinterpret_cast<ZYK_DFmesh**>(0x1);
    ZYK_DFmesh** out = sentinel;
    EXPECT_EQ(splitMeshPieces(cube.get(), &out), 1);
    EXPECT_EQ(out, sentinel);
}

TEST(MeshPieces, DisjointCubesSplitIntoRenumberedPiecesInSourceOrder)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::join({cubeAt(0, 0, 0), cubeAt(3, 0, 0), cubeAt(0, 3, 0)}));
    EXPECT_TRUE(meshHasPieces(mesh.get()));
    PieceList pieces;
    ASSERT_EQ(splitMeshPieces(mesh.get(), &pieces.list), 3);
    pieces.length = 3;
    for (unsigned p = 0; p < 3; ++p) {
        const ZYK_DFmesh& piece = *pieces.list[p];
        ASSERT_EQ(piece.numVertices, 8u);
        ASSERT_EQ(piece.numFaces, 6u);
        EXPECT_EQ(piece.numUVs, 8u);
        for (unsigned v = 0; v < 8; ++v) {
            // Piece p owns source vertices 8p to 8p + 7 and faces 6p to 6p + 5. Vertex 2 of the
            // third piece is thus source vertex 18, and a source face index of 18 becomes 2.
            EXPECT_EQ(piece.vertices[v].x, mesh->vertices[8 * p + v].x);
            EXPECT_EQ(piece.worldVertices[v].y, mesh->worldVertices[8 * p + v].y);
            EXPECT_EQ(piece.uvs[v].x, mesh->uvs[8 * p + v].x);
        }
        for (unsigned f = 0; f < 6; ++f)
            for (unsigned k = 0; k < 4; ++k)
                EXPECT_EQ(piece.faces[f].vertexIndices[k], mesh->faces[6 * p + f].vertexIndices[k] - 8 * p);
        EXPECT_TRUE(support::isClosed(piece));
        EXPECT_NEAR(computeMeshVolume(piece), 1.0, 1e-12);
        // A piece needs a usable pose as well: with a rotation or scale left at zero it would
        // collapse when placed.
        EXPECT_EQ(piece.rotation(0, 0), 1.0);
        EXPECT_EQ(piece.scale.z, 1.0);
    }
}

TEST(MeshPieces, CubeInsideALargerCubeMergesBackToOne)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::join({cubeAt(0, 0, 0, 4.0), cubeAt(1, 1, 1)}));
    PieceList pieces;
    ASSERT_EQ(splitMeshPieces(mesh.get(), &pieces.list), 1);
    pieces.length = 2;
    ASSERT_NE(pieces.list[0], nullptr);
    EXPECT_EQ(pieces.list[1], nullptr);
    EXPECT_EQ(pieces.list[0]->numVertices, 16u);
    EXPECT_EQ(pieces.list[0]->numFaces, 12u);
    // The larger cube held face 0, so its faces come first.
    EXPECT_EQ(pieces.list[0]->vertices[7].x, 4.0);
    // The inner cube's first face starts at vertex 0 of its own piece, which moves up by the 8
    // vertices now ahead of it.
    EXPECT_EQ(pieces.list[0]->faces[6].vertexIndices[0], 8u);
}

TEST(MeshPieces, MeshWithoutFacesHasNoPiece)
{
    ZYK_DFmesh empty;
    ZYK_DFmesh** out = nullptr;
    EXPECT_FALSE(meshHasPieces(&empty));
    // No faces is a valid input with the answer 0, kept apart from the -1 for a damaged mesh.
    EXPECT_EQ(splitMeshPieces(&empty, &out), 0);
    EXPECT_EQ(out, nullptr);
}

TEST(MeshPieces, FaceIndexOutOfRangeIsRejectedAndTheMeshKept)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::join({cubeAt(0, 0, 0), cubeAt(3, 0, 0)}));
    // With 16 vertices the last valid index is 15, so this is the smallest one out of range. It
    // sits in the second cube, after six good faces.
    mesh->faces[7].vertexIndices[2] = mesh->numVertices;
    // A marker label, to see afterwards whether labels were written before the bad index was
    // found.
    for (unsigned f = 0; f < mesh->numFaces; ++f)
        mesh->faces[f].pieceId = 9;
    EXPECT_FALSE(meshHasPieces(mesh.get()));
    ZYK_DFmesh** out = nullptr;
    EXPECT_EQ(splitMeshPieces(mesh.get(), &out), -1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(mesh->numFaces, 12u);
    EXPECT_EQ(mesh->faces[0].pieceId, 9);
}

TEST(MeshPieces, UnusedVerticesBelongToNoPiece)
{
    support::Solid s = support::join({cubeAt(0, 0, 0), cubeAt(3, 0, 0)});
    s.points.emplace_back(50, 50, 50);  // used by no face
    support::DFMeshPtr mesh = support::dfMeshOf(s);
    PieceList pieces;
    ASSERT_EQ(splitMeshPieces(mesh.get(), &pieces.list), 2);
    pieces.length = 2;
    // 17 points go in and 8 + 8 = 16 come out, because vertices are gathered through the faces
    // that use them.
    EXPECT_EQ(pieces.list[0]->numVertices + pieces.list[1]->numVertices, 16u);
}

TEST(MeshPieces, EveryPieceCarriesEveryUVSet)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::join({cubeAt(0, 0, 0), cubeAt(3, 0, 0)}), 2);
    PieceList pieces;
    ASSERT_EQ(splitMeshPieces(mesh.get(), &pieces.list), 2);
    pieces.length = 2;
    for (unsigned p = 0; p < 2; ++p) {
        const ZYK_DFmesh& piece = *pieces.list[p];
        // The count includes the base set held in uvs, so two sets fill extraUVs[0] only.
        EXPECT_EQ(piece.numUVSets, 2u);
        ASSERT_NE(piece.extraUVs[0], nullptr);
        EXPECT_EQ(piece.extraUVs[1], nullptr);
        EXPECT_EQ(piece.numUVs, 8u);
        for (unsigned v = 0; v < 8; ++v)
            EXPECT_EQ(piece.extraUVs[0][v].x, mesh->extraUVs[0][8 * p + v].x);
        for (unsigned f = 0; f < 6; ++f)
            for (unsigned k = 0; k < 4; ++k)
                EXPECT_LT(piece.faces[f].extraUVIndices[0][k], 8u);
    }
}

TEST(MeshPieces, PiecesMeetingAtAVertexEachGetTheirOwnCopy)
{
    // Two tetrahedra sharing vertex 0 only: two pieces, each with 4 vertices.
    support::Solid s;
    // Points 4 to 6 are points 1 to 3 mirrored through the origin. Mirroring turns faces inside
    // out, so the second tetrahedron lists its corners the other way round to keep a positive
    // volume.
    s.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    s.faces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}, {0, 4, 5}, {0, 6, 4}, {0, 5, 6}, {4, 6, 5}};
    support::DFMeshPtr mesh = support::dfMeshOf(s);
    PieceList pieces;
    ASSERT_EQ(splitMeshPieces(mesh.get(), &pieces.list), 2);
    pieces.length = 2;
    for (unsigned p = 0; p < 2; ++p) {
        const ZYK_DFmesh& piece = *pieces.list[p];
        // The shared vertex is duplicated: seven source points become 4 + 4 = 8.
        EXPECT_EQ(piece.numVertices, 4u);
        EXPECT_EQ(piece.numUVs, 4u);
        EXPECT_TRUE(indicesInRange(piece));
        EXPECT_TRUE(support::isClosed(piece));
        EXPECT_NEAR(computeMeshVolume(piece), 1.0 / 6.0, 1e-12);
        EXPECT_EQ(piece.vertices[0].SquaredLength(), 0.0);  // the shared apex, first in source order
    }
}

TEST(MeshPieces, UVsSharedAcrossPiecesAreCopiedIntoEach)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::join({cubeAt(0, 0, 0), cubeAt(3, 0, 0)}));
    // Both cubes use only the UVs 0..7 of the first.
    for (unsigned f = 6; f < 12; ++f)
        for (unsigned k = 0; k < 4; ++k)
            mesh->faces[f].uvIndices[k] -= 8;
    PieceList pieces;
    ASSERT_EQ(splitMeshPieces(mesh.get(), &pieces.list), 2);
    pieces.length = 2;
    for (unsigned p = 0; p < 2; ++p) {
        const ZYK_DFmesh& piece = *pieces.list[p];
        // A UV used by both pieces must not go to the first one alone, or the second would have
        // indices with nothing behind them.
        EXPECT_EQ(piece.numUVs, 8u);
        EXPECT_TRUE(indicesInRange(piece));
        for (unsigned v = 0; v < 8; ++v)
            EXPECT_EQ(piece.uvs[v].x, mesh->uvs[v].x);
    }
}

TEST(MeshPieces, MergeAppendsTheSecondMeshWithShiftedIndices)
{
    support::DFMeshPtr a = support::dfMeshOf(cubeAt(0, 0, 0), 3);
    support::DFMeshPtr b = support::dfMeshOf(cubeAt(3, 0, 0), 3);
    // The result is a new mesh with its own owner; a and b stay intact and are read again below.
    support::DFMeshPtr merged(mergeDFmeshes(nullptr, a.get(), b.get()));
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->numVertices, 16u);
    EXPECT_EQ(merged->numUVs, 16u);
    EXPECT_EQ(merged->numFaces, 12u);
    EXPECT_EQ(merged->numUVSets, 3u);
    for (unsigned f = 0; f < 6; ++f)
        for (unsigned k = 0; k < 4; ++k) {
            const DFmeshFace& face = merged->faces[6 + f];
            EXPECT_EQ(face.vertexIndices[k], b->faces[f].vertexIndices[k] + 8);
            EXPECT_EQ(face.uvIndices[k], b->faces[f].uvIndices[k] + 8);
            EXPECT_EQ(face.extraUVIndices[1][k], b->faces[f].extraUVIndices[1][k] + 8);
        }
    // Entry 9 lies past the 8 entries of a, so it is entry 9 - 8 = 1 of b.
    EXPECT_EQ(merged->extraUVs[1][9].x, b->extraUVs[1][1].x);
    EXPECT_TRUE(support::isClosed(*merged));
    EXPECT_NEAR(computeMeshVolume(*merged), 2.0, 1e-12);
}

TEST(MeshPieces, NestedMergeLeavesSeparateMeshesAlone)
{
    // The last cube spans 7 to 8 in x and lies within the third, which spans 6 to 10. The first
    // two lie apart from everything else.
    support::DFMeshPtr mesh =
        support::dfMeshOf(support::join({cubeAt(0, 0, 0), cubeAt(3, 0, 0), cubeAt(6, 0, 0, 4.0), cubeAt(7, 1, 1)}));
    PieceList pieces;
    ASSERT_EQ(splitMeshPieces(mesh.get(), &pieces.list), 3);
    // Four slots were made before the merge, though only three pieces are returned.
    pieces.length = 4;
    EXPECT_EQ(pieces.list[2]->numVertices, 16u);  // the nested pair, merged in place
    EXPECT_EQ(pieces.list[3], nullptr);
}

TEST(MeshPieces, FacesSharingAnEdgeStayInOnePiece)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::cubesSharingAnEdge());
    ZYK_DFmesh** out = nullptr;
    // Sharing an edge connects faces, unlike the single shared vertex of the tetrahedra above, so
    // both cubes form one piece.
    EXPECT_EQ(splitMeshPieces(mesh.get(), &out), 1);
    EXPECT_EQ(mesh->numPieces, 1);
    delete[] out;
}

// A shell that encloses no volume (faces looking inwards) is no solid of
// its own: it joins the piece around it, or the largest piece when none is
// around it, and no piece of negative volume is handed out.
TEST(MeshPieces, HollowShellsJoinThePieceAroundThemOrTheLargest)
{
    struct Case {
        const char* name;
        support::Solid solid;
        std::vector<double> volumes;  // of the pieces handed out, in order
    };
    // Volume is signed, so a reversed shell subtracts from the piece it joins: 4 * 4 * 4 - 1 = 63
    // for the cavity, and 2 * 2 * 2 - 1 = 7 for the reversed cube that lies outside.
    const std::vector<Case> cases = {
        {"cavity in the second of two cubes",
         support::join({cubeAt(0, 0, 0), cubeAt(3, 0, 0, 4.0), support::reversed(cubeAt(4, 1, 1))}),
         {1.0, 63.0}},
        {"inside-out cube beside a cube",
         support::join({cubeAt(0, 0, 0, 2.0), support::reversed(cubeAt(5, 0, 0))}),
         {7.0}},
    };
    for (const Case& c : cases) {
        support::DFMeshPtr mesh = support::dfMeshOf(c.solid);
        PieceList pieces;
        const int made = splitMeshPieces(mesh.get(), &pieces.list);
        pieces.length = static_cast<unsigned>(mesh->numPieces);
        ASSERT_EQ(made, static_cast<int>(c.volumes.size())) << c.name;
        std::vector<double> volumes;
        for (unsigned p = 0; p < pieces.length; ++p) {
            // A slot is null once its piece has been merged into another, and there is no list
            // when the mesh was left whole.
            if (pieces.list == nullptr || pieces.list[p] == nullptr)
                continue;
            EXPECT_TRUE(support::isClosed(*pieces.list[p])) << c.name;
            volumes.push_back(computeMeshVolume(*pieces.list[p]));
        }
        // One piece without a copy means that the source mesh is the piece, so its own volume is
        // measured.
        if (made == 1 && volumes.empty())
            volumes.push_back(computeMeshVolume(*mesh));
        ASSERT_EQ(volumes.size(), c.volumes.size()) << c.name;
        for (size_t i = 0; i < volumes.size(); ++i)
            EXPECT_NEAR(volumes[i], c.volumes[i], 1e-12) << c.name;
    }
}
