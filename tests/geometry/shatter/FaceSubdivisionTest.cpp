/*
 * Checks the splitting of mesh faces into quads, one per corner, each made of the midpoint before
 * the corner, the corner, the midpoint after it and the face's centre. The tests build small
 * meshes, mark or list faces, split them and measure the result with the helpers below: area and
 * volume must survive the split, and edges matched by vertex index show whether neighbouring quads
 * share their points. The same split is reached by flag mask, by face list, by level on a list
 * mesh and in place on one face; these differ in where the quads go. Tests release the meshes they
 * make.
 */
#include "geometry/shatter/FaceSubdivision.h"

#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "support/Comparisons.h"
#include "support/TestMeshes.h"
#include <gtest/gtest.h>

namespace {
using support::expectNear;

using Mgc::MgcVector3;

// Allowance for rounding in sums, thirds and undone placements. Coordinates that are halves of
// small integers are exact in binary, so those are mostly compared with EXPECT_EQ instead.
constexpr double kTight = 1e-12;

// Half the sum of the cross products of consecutive corners: its length is the area of a planar
// face and its direction follows the winding. For the unit square the z parts are 0, 1, 1 and 0,
// so the result is (0, 0, 1). The modulo closes the loop from the last corner back to the first.
MgcVector3 newellVector(const ZYK_DFmesh& mesh, const DFmeshFace& face)
{
    MgcVector3 sum;
    for (unsigned k = 0; k < face.numVertices; ++k) {
        const MgcVector3& a = mesh.worldVertices[face.vertexIndices[k]];
        const MgcVector3& b = mesh.worldVertices[face.vertexIndices[(k + 1) % face.numVertices]];
        sum += a.Cross(b);
    }
    return sum * 0.5;
}

// Adds lengths, so a face wound the wrong way still counts as positive area; winding has to be
// checked through the sign of newellVector or through volume. The alive flag is not looked at.
double totalArea(const ZYK_DFmesh& mesh)
{
    double area = 0.0;
    for (unsigned f = 0; f < mesh.numFaces; ++f) {
        area += newellVector(mesh, mesh.faces[f]).Length();
    }
    return area;
}

// Signed volume by the divergence theorem over fan triangles.
double volume(const ZYK_DFmesh& mesh)
{
    // Each term a.(b x c) is six times the signed volume of the tetrahedron from the origin to a
    // fan triangle, hence the one division at the end. The sum is independent of the origin only
    // for a closed surface, and is positive when the faces are wound outwards.
    double sixTimes = 0.0;
    for (unsigned f = 0; f < mesh.numFaces; ++f) {
        const DFmeshFace& face = mesh.faces[f];
        const MgcVector3& a = mesh.worldVertices[face.vertexIndices[0]];
        for (unsigned k = 1; k + 1 < face.numVertices; ++k) {
            const MgcVector3& b = mesh.worldVertices[face.vertexIndices[k]];
            const MgcVector3& c = mesh.worldVertices[face.vertexIndices[k + 1]];
            sixTimes += a.Dot(b.Cross(c));
        }
    }
    return sixTimes / 6.0;
}

// Directed edges of all faces, counted.
std::map<std::pair<unsigned, unsigned>, int> directedEdges(const ZYK_DFmesh& mesh)
{
    std::map<std::pair<unsigned, unsigned>, int> edges;
    for (unsigned f = 0; f < mesh.numFaces; ++f) {
        const DFmeshFace& face = mesh.faces[f];
        for (unsigned k = 0; k < face.numVertices; ++k) {
            // The key keeps the direction of the edge, so two neighbours with the same winding
            // give (a, b) and (b, a), not one key counted twice. A new key starts at zero, so its
            // first use makes it 1.
            ++edges[{face.vertexIndices[k], face.vertexIndices[(k + 1) % face.numVertices]}];
        }
    }
    return edges;
}

// Every edge used once in each direction: a closed, consistently wound surface.
bool isClosed(const ZYK_DFmesh& mesh)
{
    // Edges are matched by vertex index, not by position: two faces that meet at separate copies
    // of a point count as open here. A true result therefore also shows that points along shared
    // edges are welded. A mesh without faces counts as closed.
    const auto edges = directedEdges(mesh);
    for (const auto& [edge, uses] : edges) {
        if (uses != 1) {
            return false;
        }
        const auto back = edges.find({edge.second, edge.first});
        if (back == edges.end() || back->second != 1) {
            return false;
        }
    }
    return true;
}

// Distinct positions among the vertices the faces use, and the number of used vertices.
std::pair<std::size_t, std::size_t> usedPositions(const ZYK_DFmesh& mesh)
{
    // Goes through the faces because vertices that no face refers to, such as the original corners
    // left behind by a split, must not be counted.
    std::set<unsigned> used;
    for (unsigned f = 0; f < mesh.numFaces; ++f) {
        for (unsigned k = 0; k < mesh.faces[f].numVertices; ++k) {
            used.insert(mesh.faces[f].vertexIndices[k]);
        }
    }
    // Positions are compared exactly. Equal counts mean that no two used vertices have the same
    // coordinates; copies that differ by rounding would still count as distinct.
    std::set<std::tuple<double, double, double>> positions;
    for (unsigned i : used) {
        const MgcVector3& p = mesh.worldVertices[i];
        positions.insert({p[0], p[1], p[2]});
    }
    return {positions.size(), used.size()};
}

// The first UV set is indexed by uvIndices and set s by extraUVIndices[s - 1], all against the
// same numUVs. A failed ASSERT leaves only this helper, so the calling test carries on after it.
void expectValidIndices(const ZYK_DFmesh& mesh)
{
    for (unsigned f = 0; f < mesh.numFaces; ++f) {
        const DFmeshFace& face = mesh.faces[f];
        for (unsigned k = 0; k < face.numVertices; ++k) {
            ASSERT_LT(face.vertexIndices[k], mesh.numVertices);
            if (mesh.numUVSets > 0) {
                ASSERT_LT(face.uvIndices[k], mesh.numUVs);
                for (unsigned s = 1; s < face.numUVSets; ++s) {
                    ASSERT_LT(face.extraUVIndices[s - 1][k], mesh.numUVs);
                }
            }
        }
    }
}

TEST(FaceSubdivision, CornerMidpointsAlternateCornersAndEdgeMidpoints)
{
    const MgcVector3 points[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    const unsigned indices[4] = {0, 1, 2, 3};
    MgcVector3 out[8];
    // Four corners write eight points, so the output needs room for twice the count. Each corner
    // is followed by the midpoint of the edge to the next one, and the last edge wraps round: (0,
    // 2, 0) and (0, 0, 0) give (0, 1, 0).
    EXPECT_EQ(cornerMidpoints(indices, 4, points, out), 8u);
    const MgcVector3 expected[8] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0},
                                    {2, 2, 0}, {1, 2, 0}, {0, 2, 0}, {0, 1, 0}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(out[i], expected[i]) << i;
    }
    EXPECT_EQ(cornerMidpoints(indices, 0, points, out), 0u);
}

TEST(FaceSubdivision, SquareBecomesFourQuadsAroundItsCentre)
{
    ZYK_DFmesh* mesh = support::makeDFMesh(support::unitSquare(), 2);
    mesh->faces[0].flags = 8;
    mesh->faces[0].pieceId = 3;
    mesh->faces[0].shadingIndex = 5;
    ASSERT_TRUE(subdivideFlaggedFaces(mesh, 8, 1));
    ASSERT_EQ(mesh->numFaces, 4u);
    EXPECT_EQ(mesh->numVertices, 4u + 9u);  // 4 corner copies, 4 midpoints, 1 centre
    EXPECT_EQ(mesh->numUVs, 4u + 9u);
    expectValidIndices(*mesh);

    // Quad k = (midpoint of edge (k-1)-k, corner k, midpoint of edge k-(k+1), centre).
    const MgcVector3 corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const MgcVector3 centre(0.5, 0.5, 0);
    for (unsigned k = 0; k < 4; ++k) {
        const DFmeshFace& quad = mesh->faces[k];
        ASSERT_EQ(quad.numVertices, 4u);
        // Adding 3 modulo 4 steps back one corner without going below zero: for k = 0 the previous
        // corner is 3, so the quad starts at (0, 0.5, 0).
        const MgcVector3 expected[4] = {(corners[(k + 3) % 4] + corners[k]) * 0.5, corners[k],
                                        (corners[k] + corners[(k + 1) % 4]) * 0.5, centre};
        for (unsigned c = 0; c < 4; ++c) {
            EXPECT_EQ(mesh->worldVertices[quad.vertexIndices[c]], expected[c]) << k << " " << c;
            EXPECT_EQ(mesh->vertices[quad.vertexIndices[c]], expected[c]);
            // UV set s of the fixture is (x + s, y): the quads' UVs follow their corners.
            EXPECT_EQ(mesh->uvs[quad.uvIndices[c]], MgcVector3(expected[c][0], expected[c][1], 0));
            EXPECT_EQ(mesh->extraUVs[0][quad.extraUVIndices[0][c]], MgcVector3(expected[c][0] + 1, expected[c][1], 0));
        }
        // The quads inherit the face's flag 8 and gain bit 4, while piece and shading index are
        // copied unchanged.
        EXPECT_EQ(quad.flags, 8 | 4);
        EXPECT_EQ(quad.pieceId, 3);
        EXPECT_EQ(quad.shadingIndex, 5);
        EXPECT_EQ(quad.alive, 1);
        EXPECT_EQ(mesh->worldFaceNormals[k], MgcVector3(0, 0, 1));
        EXPECT_EQ(mesh->faceNormals[k], MgcVector3(0, 0, 1));
        EXPECT_NEAR(newellVector(*mesh, quad)[2], 0.25, kTight);  // wound like the square
    }
    EXPECT_NEAR(totalArea(*mesh), 1.0, kTight);
    destroyDFMesh(&mesh);
}

// A face with n corners gives n quads and 2n + 1 new points: here 3 corner copies, 3 midpoints and
// the centroid (1, 1, 0), which is the last corner of each quad. The area stays 3 * 3 / 2 = 4.5.
TEST(FaceSubdivision, TriangleBecomesThreeQuads)
{
    ZYK_DFmesh* mesh = support::makeDFMesh({{0, 0, 0}, {3, 0, 0}, {0, 3, 0}}, {{0, 1, 2}}, 1);
    mesh->faces[0].flags = 1;
    ASSERT_TRUE(subdivideFlaggedFaces(mesh, 1, 0));
    ASSERT_EQ(mesh->numFaces, 3u);
    EXPECT_EQ(mesh->numVertices, 3u + 7u);
    expectValidIndices(*mesh);
    for (unsigned k = 0; k < 3; ++k) {
        EXPECT_EQ(mesh->faces[k].numVertices, 4u);
        expectNear(mesh->worldVertices[mesh->faces[k].vertexIndices[3]], MgcVector3(1, 1, 0), kTight);
    }
    EXPECT_NEAR(totalArea(*mesh), 4.5, kTight);
    destroyDFMesh(&mesh);
}

TEST(FaceSubdivision, OnlyFlaggedFacesAreReplacedAndKeptFacesComeFirst)
{
    ZYK_DFmesh* mesh = support::makeDFMesh(support::unitCube(), 1);
    mesh->faces[1].flags = 8;  // the top face
    mesh->faces[4].flags = 8;
    // Face 2 lands in slot 1 once face 1 is taken out, which is where its cleared flag is looked
    // for below.
    mesh->faces[2].alive = 0;
    ASSERT_TRUE(subdivideFlaggedFaces(mesh, 8, 1));
    ASSERT_EQ(mesh->numFaces, 4u + 8u);
    const unsigned keptOriginal[4] = {0, 2, 3, 5};
    // A second, untouched cube stands for the state before the split, since the call rearranges
    // the faces of the first.
    ZYK_DFmesh* reference = support::makeDFMesh(support::unitCube(), 1);
    for (unsigned i = 0; i < 4; ++i) {
        const DFmeshFace& kept = mesh->faces[i];
        const DFmeshFace& original = reference->faces[keptOriginal[i]];
        for (unsigned c = 0; c < 4; ++c) {
            EXPECT_EQ(kept.vertexIndices[c], original.vertexIndices[c]);
        }
        EXPECT_EQ(mesh->faceNormals[i], reference->faceNormals[keptOriginal[i]]);
    }
    EXPECT_EQ(mesh->faces[1].alive, 0);  // kept faces keep their alive flag
    // The kept neighbours do not gain the new midpoints, so the surface is not closed by index,
    // but the quads cover the same flat squares and the volume sum is unchanged.
    EXPECT_NEAR(volume(*mesh), 1.0, kTight);
    EXPECT_NEAR(totalArea(*mesh), 6.0, kTight);
    expectValidIndices(*mesh);
    destroyDFMesh(&reference);
    destroyDFMesh(&mesh);
}

// Finding nothing to split counts as success, even with two levels asked for, and adds no vertices
// or UVs.
TEST(FaceSubdivision, MaskMatchingNoFaceLeavesTheMeshAsItWas)
{
    ZYK_DFmesh* mesh = support::makeDFMesh(support::unitCube(), 2);
    ZYK_DFmesh* reference = support::makeDFMesh(support::unitCube(), 2);
    ASSERT_TRUE(subdivideFlaggedFaces(mesh, 16, 2));
    ASSERT_EQ(mesh->numFaces, 6u);
    ASSERT_EQ(mesh->numVertices, 8u);
    EXPECT_EQ(mesh->numUVs, 8u);
    for (unsigned f = 0; f < 6; ++f) {
        for (unsigned c = 0; c < 4; ++c) {
            EXPECT_EQ(mesh->faces[f].vertexIndices[c], reference->faces[f].vertexIndices[c]);
            EXPECT_EQ(mesh->faces[f].extraUVIndices[0][c], reference->faces[f].extraUVIndices[0][c]);
        }
        EXPECT_EQ(mesh->faces[f].alive, 1);
        EXPECT_EQ(mesh->worldFaceNormals[f], reference->worldFaceNormals[f]);
    }
    destroyDFMesh(&reference);
    destroyDFMesh(&mesh);
}

// The second level splits four quads that share edges. Each shared midpoint must become one
// vertex, or more than 25 would be in use; the 4 original corners stay in the array unused, which
// gives 29.
TEST(FaceSubdivision, TwoLevelsOnSquareGiveSixteenQuadsWithWeldedMidpoints)
{
    ZYK_DFmesh* mesh = support::makeDFMesh(support::unitSquare(), 1);
    mesh->faces[0].flags = 8;
    ASSERT_TRUE(subdivideFlaggedFaces(mesh, 8, 2));
    ASSERT_EQ(mesh->numFaces, 16u);
    expectValidIndices(*mesh);
    EXPECT_NEAR(totalArea(*mesh), 1.0, kTight);
    // A 4 x 4 grid of quads has 25 distinct grid points, each one vertex.
    const auto [positions, used] = usedPositions(*mesh);
    EXPECT_EQ(positions, 25u);
    EXPECT_EQ(used, 25u);
    EXPECT_EQ(mesh->numVertices, 4u + 25u);
    // Inner edges are shared by two quads, in opposite directions.
    const auto edges = directedEdges(*mesh);
    int shared = 0;
    for (const auto& [edge, uses] : edges) {
        EXPECT_EQ(uses, 1);
        if (edges.count({edge.second, edge.first}) != 0) {
            ++shared;
        }
    }
    // A 4 x 4 grid has 3 inner lines of 4 edges each way, 24 in all. The loop meets each of them
    // twice, once per direction.
    EXPECT_EQ(shared, 2 * 24);  // 24 inner edges of the grid
    for (unsigned f = 0; f < 16; ++f) {
        EXPECT_NEAR(newellVector(*mesh, mesh->faces[f])[2], 1.0 / 16.0, kTight);
    }
    destroyDFMesh(&mesh);
}

// Welding has to reach across faces as well as within them, because isClosed needs both sides of a
// cube edge to use the same indices.
TEST(FaceSubdivision, TwoLevelsOnWholeCubeStayClosedAndKeepVolume)
{
    ZYK_DFmesh* mesh = support::makeDFMesh(support::unitCube(), 3);
    for (unsigned f = 0; f < 6; ++f) {
        mesh->faces[f].flags = 8;
    }
    ASSERT_TRUE(subdivideFlaggedFaces(mesh, 8, 2));
    ASSERT_EQ(mesh->numFaces, 96u);
    expectValidIndices(*mesh);
    EXPECT_TRUE(isClosed(*mesh));
    EXPECT_NEAR(volume(*mesh), 1.0, kTight);
    EXPECT_NEAR(totalArea(*mesh), 6.0, kTight);
    const auto [positions, used] = usedPositions(*mesh);
    EXPECT_EQ(positions, used);  // no duplicate vertices
    // The surface points of a 5 x 5 x 5 grid: 125 less the 27 inside, or 8 corners, 12 * 3 points
    // along edges and 6 * 9 within faces.
    EXPECT_EQ(used, 98u);        // 6 * 25 grid points, shared along the cube's edges
    destroyDFMesh(&mesh);
}

// The first level makes three quads of each triangle, the later ones four of each quad: 4 * 3 * 4
// * 4 = 192. Centroids bring in thirds, so points along shared edges are subject to rounding; near
// copies would pass the count of positions but fail isClosed.
TEST(FaceSubdivision, ThreeLevelsKeepAreaAndClosedness)
{
    ZYK_DFmesh* mesh = support::makeDFMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                           {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}}, 1);
    for (unsigned f = 0; f < 4; ++f) {
        mesh->faces[f].flags = 2;
    }
    ASSERT_TRUE(subdivideFlaggedFaces(mesh, 2, 3));
    EXPECT_EQ(mesh->numFaces, 4u * 3u * 4u * 4u);
    EXPECT_TRUE(isClosed(*mesh));
    EXPECT_NEAR(volume(*mesh), 1.0 / 6.0, kTight);
    const auto [positions, used] = usedPositions(*mesh);
    EXPECT_EQ(positions, used);
    destroyDFMesh(&mesh);
}

TEST(FaceSubdivision, LocalPositionsUndoThePlacement)
{
    ZYK_DFmesh* mesh = support::makeDFMesh(support::unitSquare(), 0);
    // world = R * (scale * local) + T with R a quarter turn about z.
    mesh->rotation = Mgc::MgcMatrix3(0, -1, 0, 1, 0, 0, 0, 0, 1);
    // Different factors along x and y make the order of scaling and turning matter: undoing them
    // in the wrong order would not lead back to the same local points.
    mesh->scale = MgcVector3(2, 4, 1);
    mesh->translation = MgcVector3(5, 0, 1);
    for (unsigned i = 0; i < 4; ++i) {
        const MgcVector3 local = mesh->vertices[i];
        const MgcVector3 scaled(local[0] * 2, local[1] * 4, local[2]);
        mesh->worldVertices[i] = mesh->rotation * scaled + mesh->translation;
    }
    mesh->worldFaceNormals[0] = MgcVector3(0, 0, 1);
    mesh->faces[0].flags = 8;
    ASSERT_TRUE(subdivideFlaggedFaces(mesh, 8, 1));
    ASSERT_EQ(mesh->numVertices, 13u);
    // Vertices 0 to 3 were placed by the test itself. Only 4 to 12 come from the call, and placing
    // their local positions again must give their world positions.
    for (unsigned i = 4; i < 13; ++i) {
        const MgcVector3 local = mesh->vertices[i];
        const MgcVector3 scaled(local[0] * 2, local[1] * 4, local[2]);
        expectNear(mesh->rotation * scaled + mesh->translation, mesh->worldVertices[i], kTight);
    }
    // The centre of the local square is (0.5, 0.5, 0).
    expectNear(mesh->vertices[mesh->faces[0].vertexIndices[3]], MgcVector3(0.5, 0.5, 0), kTight);
    expectNear(mesh->faceNormals[2], MgcVector3(0, 0, 1), kTight);
    destroyDFMesh(&mesh);
}

TEST(FaceSubdivision, UnplacedMeshGetsFiniteLocalPositions)
{
    ZYK_DFmesh* mesh = support::makeDFMesh(support::unitSquare(), 1);
    // Working back from world to local positions with a scale of zero would divide by zero, so the
    // call has to cope with it. Only finiteness is asked for, not particular values.
    mesh->scale = MgcVector3(0, 0, 0);  // as allocateDFMesh leaves it
    mesh->faces[0].flags = 8;
    ASSERT_TRUE(subdivideFlaggedFaces(mesh, 8, 1));
    for (unsigned i = 0; i < mesh->numVertices; ++i) {
        EXPECT_TRUE(std::isfinite(mesh->vertices[i][0]));
        EXPECT_TRUE(std::isfinite(mesh->vertices[i][1]));
    }
    destroyDFMesh(&mesh);
}

TEST(FaceSubdivision, NullMeshIsRefused)
{
    EXPECT_FALSE(subdivideFlaggedFaces(nullptr, 8, 1));
    NodeList<unsigned> list;
    list.push(0);
    ZYK_DMesh out;
    EXPECT_EQ(subdivideFaceList(nullptr, list, 1, &out), 0);
    EXPECT_EQ(subdivideDMesh(nullptr, 2), 0);
    // These two return nothing; the test is that they come back from a null mesh.
    subdivideFace(nullptr, 0);
    replaceFaceFlag(nullptr, 1, 2);
}

// Zero and negative levels still split once: 4 faces, where two levels would give 16.
TEST(FaceSubdivision, LevelsBelowTwoGiveOneLevel)
{
    for (int levels : {-3, 0, 1}) {
        ZYK_DFmesh* mesh = support::makeDFMesh(support::unitSquare(), 1);
        mesh->faces[0].flags = 8;
        ASSERT_TRUE(subdivideFlaggedFaces(mesh, 8, levels));
        EXPECT_EQ(mesh->numFaces, 4u) << levels;
        destroyDFMesh(&mesh);
    }
}

TEST(FaceSubdivision, FaceListCollectsQuadsAndMarksItsFaces)
{
    ZYK_DFmesh* mesh = support::makeDFMesh(support::unitCube(), 2);
    NodeList<unsigned> list;
    // Pushing puts a value at the front, so the list is walked as 99, 4, 1.
    list.push(1);   // the face x = 1
    list.push(4);   // the bottom
    list.push(99);  // outside the mesh: skipped
    ZYK_DMesh out;
    EXPECT_EQ(subdivideFaceList(mesh, list, 1, &out), 8);
    // Two faces with 9 points each: 4 corners, 4 midpoints and a centre. Nothing is shared between
    // the two faces here.
    EXPECT_EQ(out.vertices.count, 18);
    EXPECT_EQ(out.worldVertices.count, 18);
    EXPECT_EQ(out.uvs.count, 18);
    EXPECT_EQ(out.extraUVs[0].count, 18);
    EXPECT_EQ(out.faceNormals.count, 8);
    EXPECT_EQ(out.worldFaceNormals.count, 8);
    EXPECT_EQ(out.numUVSets, 2u);
    EXPECT_EQ(out.flags, mesh->flags);
    EXPECT_EQ(out.scale, MgcVector3(1, 1, 1));
    // The quads go to the separate list mesh, while the source faces stay in place and are only
    // marked; face 5 was not listed and stays unmarked.
    EXPECT_EQ(mesh->faces[4].flags & kFaceFlagSubdivided, kFaceFlagSubdivided);
    EXPECT_EQ(mesh->faces[1].flags & kFaceFlagSubdivided, kFaceFlagSubdivided);
    EXPECT_EQ(mesh->faces[5].flags & kFaceFlagSubdivided, 0);
    // List order: the bottom first, so the first vertex is its centroid.
    expectNear(out.worldVertices.sentinel->next->value, MgcVector3(0.5, 0.5, 0), kTight);
    // The quads carry the face's world normal.
    expectNear(out.worldFaceNormals.sentinel->next->value, MgcVector3(0, 0, -1), kTight);

    NodeList<unsigned> empty;
    ZYK_DMesh other;
    EXPECT_EQ(subdivideFaceList(mesh, empty, 1, &other), 0);
    destroyDMeshFaces(out);
    destroyDFMesh(&mesh);
}

TEST(FaceSubdivision, ListMeshLevelsLeaveTheSourceFacesAlone)
{
    ZYK_DFmesh* mesh = support::makeDFMesh(support::unitSquare(), 1);
    ZYK_DMesh list(mesh);
    list.rotation = Mgc::MgcMatrix3::IDENTITY;
    list.scale = MgcVector3(1, 1, 1);
    EXPECT_EQ(subdivideDMesh(&list, 2), 16);
    EXPECT_EQ(list.faces.count, 16);
    EXPECT_EQ(list.faceNormals.count, 16);
    EXPECT_EQ(list.vertices.count, list.worldVertices.count);
    // 4 original corners (welded with their copies) and the rest of the 5 x 5 grid.
    EXPECT_EQ(list.worldVertices.count, 25);
    // The source face is not freed or changed.
    EXPECT_EQ(mesh->faces[0].numVertices, 4u);
    EXPECT_EQ(mesh->faces[0].vertexIndices[2], 2u);
    destroyDMeshFaces(list);
    destroyDFMesh(&mesh);
}

TEST(FaceSubdivision, FaceInPlaceAppendsQuadsAndMarksQuadZero)
{
    ZYK_DFmesh* mesh = support::makeDFMesh(support::unitCube(), 3);
    mesh->faces[5].pieceId = 2;  // the top
    mesh->faces[5].shadingIndex = 6;
    subdivideFace(mesh, 5);
    // Quad 0 takes over slot 5 and the other three are appended as 6 to 8, so the indices of the
    // other faces still hold: 6 + 3 = 9.
    ASSERT_EQ(mesh->numFaces, 9u);
    EXPECT_EQ(mesh->numVertices, 8u + 9u);
    EXPECT_EQ(mesh->numUVs, 8u + 9u);
    expectValidIndices(*mesh);
    EXPECT_EQ(mesh->faces[5].flags & kFaceFlagSubdivided, kFaceFlagSubdivided);
    // Quad 0: midpoint of edge 3-0, corner 0, midpoint of edge 0-1, centre of the top face.
    const DFmeshFace& quad0 = mesh->faces[5];
    EXPECT_EQ(mesh->worldVertices[quad0.vertexIndices[0]], MgcVector3(0, 0.5, 1));
    EXPECT_EQ(mesh->worldVertices[quad0.vertexIndices[1]], MgcVector3(0, 0, 1));
    EXPECT_EQ(mesh->worldVertices[quad0.vertexIndices[2]], MgcVector3(0.5, 0, 1));
    EXPECT_EQ(mesh->worldVertices[quad0.vertexIndices[3]], MgcVector3(0.5, 0.5, 1));
    for (unsigned f = 6; f < 9; ++f) {
        EXPECT_EQ(mesh->faces[f].flags & kFaceFlagSubdivided, kFaceFlagSubdivided);
        EXPECT_EQ(mesh->faces[f].pieceId, 2);
        EXPECT_EQ(mesh->faces[f].shadingIndex, 6);
        EXPECT_EQ(mesh->worldFaceNormals[f], MgcVector3(0, 0, 1));
        EXPECT_EQ(mesh->faceNormals[f], MgcVector3(0, 0, 1));
    }
    EXPECT_NEAR(volume(*mesh), 1.0, kTight);
    EXPECT_NEAR(totalArea(*mesh), 6.0, kTight);
    // UVs of every set follow the new corners.
    EXPECT_EQ(mesh->extraUVs[1][quad0.extraUVIndices[1][2]], MgcVector3(2.5, 0, 0));
    subdivideFace(mesh, 99);  // outside the mesh: nothing
    EXPECT_EQ(mesh->numFaces, 9u);
    destroyDFMesh(&mesh);
}

TEST(FaceSubdivisionFault, FlaggedRefinementKeepsQuadZeroOfAnEarlierInPlaceSplit)
{
    ZYK_DFmesh* mesh = support::makeDFMesh(support::unitCube(), 1);
    subdivideFace(mesh, 1);  // quad 0 keeps flag 16 in the mesh
    // Only bit 8 selects faces for this call. If the mark left by the earlier split also had quad
    // 0 dropped, 11 faces would remain and the area would fall by 0.25 to 5.75.
    mesh->faces[0].flags = 8;
    ASSERT_TRUE(subdivideFlaggedFaces(mesh, 8, 1));
    // 9 faces, of which the bottom one is replaced by 4 quads.
    EXPECT_EQ(mesh->numFaces, 8u + 4u);
    EXPECT_NEAR(volume(*mesh), 1.0, kTight);
    EXPECT_NEAR(totalArea(*mesh), 6.0, kTight);
    destroyDFMesh(&mesh);
}

// Both faces carry the flag, but one has an index past the three vertices and the other only two
// corners. Each is passed over, and the call still reports success.
TEST(FaceSubdivision, DegenerateFacesAreLeftAlone)
{
    ZYK_DFmesh* mesh = support::makeDFMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}, {0, 1}}, 1);
    mesh->faces[1].flags = 8;
    mesh->faces[0].vertexIndices[2] = 50;  // outside the mesh
    mesh->faces[0].flags = 8;
    ASSERT_TRUE(subdivideFlaggedFaces(mesh, 8, 1));
    EXPECT_EQ(mesh->numFaces, 2u);
    EXPECT_EQ(mesh->numVertices, 3u);
    destroyDFMesh(&mesh);
}

TEST(FaceSubdivision, ReplaceFaceFlagSwapsBitsOnMatchingFaces)
{
    ZYK_DFmesh* mesh = support::makeDFMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}, {0, 2, 1}}, 0);
    mesh->faces[0].flags = 3;
    mesh->faces[1].flags = 4;
    // The mask bit is cleared and the new one set: 3 without 2 is 1, and with 8 it is 9. Face 1
    // lacks bit 2 and stays at 4.
    replaceFaceFlag(mesh, 2, 8);
    EXPECT_EQ(mesh->faces[0].flags, 9);
    EXPECT_EQ(mesh->faces[1].flags, 4);
    destroyDFMesh(&mesh);
}

TEST(FaceSubdivision, CopyToArrayCopiesInListOrder)
{
    NodeList<MgcVector3> list;
    list.push(MgcVector3(3, 0, 0));
    list.push(MgcVector3(2, 0, 0));
    list.push(MgcVector3(1, 0, 0));
    MgcVector3 out[3];
    // List order runs from the front, so the value pushed last comes out first.
    EXPECT_EQ(copyToArray(list, out), 3);
    EXPECT_EQ(out[0], MgcVector3(1, 0, 0));
    EXPECT_EQ(out[2], MgcVector3(3, 0, 0));
    NodeList<MgcVector3> empty;
    EXPECT_EQ(copyToArray(empty, out), 0);
}

}  // namespace
