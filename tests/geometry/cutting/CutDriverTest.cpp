#include "geometry/cutting/CutDriver.h"

#include <gtest/gtest.h>

#include "support/DFmeshFields.h"
#include "support/HullChecksumTable.h"
#include "support/MeshFacts.h"
#include "support/TestMeshes.h"
#include <cstring>
#include <string>
#include <vector>

using Mgc::MgcVector3;

namespace {

support::Solid cubeAt(double x, double y, double z, double size = 1.0)
{
    return support::box(MgcVector3(x, y, z), MgcVector3(x + size, y + size, z + size));
}

bool sameGeometry(const ZYK_DFmesh& a, const ZYK_DFmesh& b)
{
    if (a.numVertices != b.numVertices || a.numFaces != b.numFaces || a.numUVs != b.numUVs)
        return false;
    if (std::memcmp(a.vertices, b.vertices, a.numVertices * sizeof(MgcVector3)) != 0)
        return false;
    if (std::memcmp(a.worldVertices, b.worldVertices, a.numVertices * sizeof(MgcVector3)) != 0)
        return false;
    for (unsigned f = 0; f < a.numFaces; ++f) {
        if (a.faces[f].numVertices != b.faces[f].numVertices)
            return false;
        for (unsigned k = 0; k < a.faces[f].numVertices; ++k)
            if (a.faces[f].vertexIndices[k] != b.faces[f].vertexIndices[k])
                return false;
    }
    return true;
}

double minCoordinate(const ZYK_DFmesh& m, int axis)
{
    double lo = 1e300;
    for (unsigned v = 0; v < m.numVertices; ++v)
        lo = std::min(lo, m.worldVertices[v][axis]);
    return lo;
}

}  // namespace

TEST(CutDriver, PlaneMissingTheMeshKeepsOrRemovesItWhole)
{
    struct Case {
        MgcVector3 normal, point;
        bool byPieces;
        int expected;
    };
    const Case cases[] = {
        {{1, 0, 0}, {-1, 0, 0}, false, kCutKeptWhole},
        {{1, 0, 0}, {0, 0, 0}, false, kCutKeptWhole},  // vertices on the plane count as kept
        {{-2, 0, 0}, {-1, 0, 0}, false, kCutNothingLeft},
        {{1, 0, 0}, {-1, 0, 0}, true, kCutKeptWhole},
        {{-1, 0, 0}, {-1, 0, 0}, true, kCutNothingLeft},
    };
    for (const Case& c : cases) {
        support::DFMeshPtr cube = support::dfMeshOf(cubeAt(0, 0, 0));
        support::DFMeshPtr before = support::dfMeshOf(cubeAt(0, 0, 0));
        EXPECT_EQ(cutMeshByPlane(cube.get(), c.normal, c.point, c.byPieces), c.expected);
        EXPECT_TRUE(sameGeometry(*cube, *before));
    }
}

// A cut told that the corners are in range gives, in every field, what the
// cut that checks them gives: cuts, a plane through vertices, a mesh kept
// whole, one left with nothing, and a mesh of two pieces (cut part by part).
TEST(CutDriver, CutOfCheckedCornersEqualsTheCutThatChecksThem)
{
    struct CheckedCase {
        const char* name;
        support::Solid solid;
        unsigned uvSets;
        MgcVector3 normal, point;
        int pieces;
    };
    const std::vector<CheckedCase> cases = {
        {"prism, three UV sets", support::lPrism(), 3, {1, 0.3, 0.1}, {0.7, 0.6, 0.5}, 0},
        {"triangulated cube through vertices",
         support::triangulated(support::unitCube()),
         1,
         {1, 1, 0},
         {0.5, 0.5, 0},
         0},
        {"sphere", support::icosphere(2, 1.0, MgcVector3()), 2, {0.3, 1, -0.2}, {0.1, 0.6, 0.0}, 1},
        {"kept whole", support::unitCube(), 1, {1, 0, 0}, {-5, 0, 0}, 0},
        {"nothing left", support::unitCube(), 0, {1, 0, 0}, {5, 0, 0}, 0},
        {"two pieces", support::join({cubeAt(0, 0, 0), cubeAt(3, 0, 0)}), 1, {-1, 0.1, 0}, {3.5, 0.5, 0.5}, 2},
    };
    for (const CheckedCase& c : cases) {
        SCOPED_TRACE(c.name);
        support::DFMeshPtr checked = support::dfMeshOf(c.solid, c.uvSets, true);
        support::DFMeshPtr plain = support::dfMeshOf(c.solid, c.uvSets, true);
        if (c.pieces > 1) {
            // Labelled pieces: both cuts go part by part.
            ASSERT_EQ(cutMeshByPlane(checked.get(), MgcVector3(1, 0, 0), MgcVector3(-100, 0, 0), true), kCutKeptWhole);
            ASSERT_EQ(cutMeshByPlane(plain.get(), MgcVector3(1, 0, 0), MgcVector3(-100, 0, 0), true), kCutKeptWhole);
            ASSERT_EQ(checked->numPieces, c.pieces);
        } else {
            checked->numPieces = plain->numPieces = c.pieces;
        }
        const int expected = cutMeshByPlane(plain.get(), c.normal, c.point, false);
        EXPECT_EQ(cutCheckedMeshByPlane(checked.get(), c.normal, c.point), expected);
        EXPECT_EQ(support::meshFieldDifference(*checked, *plain), "");
    }
}

TEST(CutDriver, FaceIndexOutOfRangeIsRejectedWithTheMeshUnchanged)
{
    support::DFMeshPtr cube = support::dfMeshOf(cubeAt(0, 0, 0));
    cube->faces[3].vertexIndices[1] = cube->numVertices;
    EXPECT_EQ(cutMeshByPlane(cube.get(), MgcVector3(1, 0, 0), MgcVector3(0.5, 0, 0), false), kCutNothingLeft);
    EXPECT_EQ(cube->numVertices, 8u);
    EXPECT_EQ(cube->numFaces, 6u);
    EXPECT_EQ(cube->faces[3].vertexIndices[1], 8u);
    EXPECT_EQ(cutMeshByPlane(static_cast<ZYK_DFmesh*>(nullptr), MgcVector3(1, 0, 0), MgcVector3(), true),
              kCutNothingLeft);
}

TEST(CutDriver, CutBringsPositionsBackToTheMeshUnits)
{
    support::DFMeshPtr cube = support::dfMeshOf(cubeAt(0, 0, 0));
    ASSERT_EQ(cutMeshByPlane(cube.get(), MgcVector3(3, 0, 0), MgcVector3(0.5, 0, 0), false), kCutMade);
    double hi = 0.0;
    for (unsigned v = 0; v < cube->numVertices; ++v) {
        EXPECT_GE(cube->vertices[v].x, 0.5 - 1e-9);
        EXPECT_NEAR(cube->vertices[v].x, cube->worldVertices[v].x, 1e-12);
        hi = std::max(hi, cube->vertices[v].x);
    }
    EXPECT_NEAR(hi, 1.0, 1e-12);
    EXPECT_NEAR(minCoordinate(*cube, 0), 0.5, 1e-12);
    for (unsigned f = 0; f < cube->numFaces; ++f) {
        EXPECT_GE(cube->faces[f].numVertices, 3u);
        EXPECT_NEAR(cube->faceNormals[f].Length(), 1.0, 1e-12);
    }
}

TEST(CutDriver, CutOfACubeIsClosedWithTheRightVolume)
{
    support::DFMeshPtr cube = support::dfMeshOf(cubeAt(0, 0, 0));
    ASSERT_EQ(cutMeshByPlane(cube.get(), MgcVector3(1, 0, 0), MgcVector3(0.3, 0, 0), false), kCutMade);
    EXPECT_TRUE(support::isClosed(*cube));
    EXPECT_NEAR(computeMeshVolume(*cube), 0.7, 1e-9);
}

// Faces that lie wholly below the plane go with the cut whether or not they
// touch it; those touching it at a corner or along an edge still give the
// section its boundary. Each cut is closed with the volume of the kept side,
// and the in-place cuts (plain and of checked corners) and the copying cut
// give the same mesh.
TEST(CutDriver, CutsWhoseDroppedFacesTouchThePlaneAreClosedWithTheRightVolume)
{
    struct TouchCase {
        const char* name;
        MgcVector3 normal, point;
        double volume;
    };
    // The unit cube [0, 1]^3; each plane keeps the side its normal points to.
    const TouchCase planes[] = {
        // Faces x = 1 and y = 1 lie below, touching the plane along an edge.
        {"plane through two opposite edges", {-1, -1, 0}, {0.5, 0.5, 0}, 0.5},
        // Faces x = 1, y = 1 and z = 1 lie below, each touching it at a corner.
        {"plane through three corners", {-1, -1, -1}, {1, 0, 0}, 1.0 / 6.0},
        // The corner (1, 1, 1) cut off through three corners: no face of the
        // cube lies below, but triangles of the triangulated one do, with
        // two corners on the plane.
        {"corner cut off through three corners", {-1, -1, -1}, {1, 1, 0}, 5.0 / 6.0},
        // Face x = 0 lies below off the plane; the part below the plane
        // x + 0.2 y + 0.1 z = 0.55 has volume 0.55 - 0.1 - 0.05.
        {"plane through no corner", {1, 0.2, 0.1}, {0.4, 0.5, 0.5}, 0.6},
    };
    const support::Solid solids[] = {support::unitCube(), support::triangulated(support::unitCube())};
    for (const support::Solid& solid : solids) {
        for (const TouchCase& c : planes) {
            SCOPED_TRACE(std::string(c.name) + (solid.faces.size() == 6 ? ", cube" : ", triangulated cube"));
            support::DFMeshPtr plain = support::dfMeshOf(solid, 1, true);
            support::DFMeshPtr checked = support::dfMeshOf(solid, 1, true);
            const support::DFMeshPtr source = support::dfMeshOf(solid, 1, true);
            ASSERT_EQ(cutMeshByPlane(plain.get(), c.normal, c.point, false), kCutMade);
            EXPECT_TRUE(support::isClosed(*plain));
            EXPECT_NEAR(computeMeshVolume(*plain), c.volume, 1e-9);
            ASSERT_EQ(cutCheckedMeshByPlane(checked.get(), c.normal, c.point), kCutMade);
            EXPECT_EQ(support::meshFieldDifference(*checked, *plain), "");
            ZYK_DFmesh* made = nullptr;
            ASSERT_EQ(cutCopyByPlane(source.get(), c.normal, c.point, &made), kCutMade);
            const support::DFMeshPtr copied(made);
            EXPECT_EQ(support::meshFieldDifference(*copied, *plain), "");
        }
    }
}

// Faces of one or two corners that lie wholly below the plane are handed to
// the cut as crossing faces, as they always were: each takes its edge
// records, so the edges of the faces after them are numbered as before. The
// results (vertices, faces in order with their corners, edges, flags and
// alive bits) are pinned from the cut as it first stood.
TEST(CutDriver, FacesOfFewerThanThreeCornersBelowThePlaneKeepTheirEdgeRecords)
{
    struct FewCase {
        const char* name;
        std::vector<std::uint32_t> extraFace;  // added to the triangulated L prism
        MgcVector3 normal, point;
        std::uint64_t checksum;
    };
    const FewCase cases[] = {
        {"one corner, plane through four corners", {0}, {1, 1, 0}, {2, 0, 0}, 0x6948365fc9f304fcULL},
        {"one corner, oblique plane", {0}, {1, 0.5, 0.25}, {1.5, 0, 0}, 0x4b92746b1cfcee6dULL},
        {"two corners, plane through four corners", {0, 6}, {1, 1, 0}, {2, 0, 0}, 0x4b193b460b6eb358ULL},
        {"two corners, oblique plane", {0, 6}, {1, 0.5, 0.25}, {1.5, 0, 0}, 0xc8dd13f36681e23eULL},
    };
    for (const FewCase& c : cases) {
        SCOPED_TRACE(c.name);
        support::Solid solid = support::triangulated(support::lPrism());
        for (std::uint32_t corner : c.extraFace)
            ASSERT_LT((solid.points[corner] - c.point).Dot(c.normal), 0.0);
        solid.faces.push_back(c.extraFace);
        support::DFMeshPtr mesh = support::dfMeshOf(solid, 1, true);
        ASSERT_EQ(cutMeshByPlane(mesh.get(), c.normal, c.point, false), kCutMade);
        hull_checksums::Checksum sum;
        sum.add(mesh->numVertices);
        for (std::uint32_t i = 0; i < mesh->numVertices; ++i)
            sum.add(mesh->vertices[i]);
        sum.add(mesh->numFaces);
        for (std::uint32_t f = 0; f < mesh->numFaces; ++f) {
            const DFmeshFace& face = mesh->faces[f];
            sum.add(face.numVertices);
            for (std::uint32_t k = 0; k < face.numVertices; ++k)
                sum.add(face.vertexIndices[k]);
            sum.add(face.numEdges);
            for (std::uint32_t k = 0; k < face.numEdges; ++k)
                sum.add(face.edges[k]);
            sum.add(static_cast<std::uint32_t>(face.flags));
            sum.add(static_cast<std::uint32_t>(face.alive));
        }
        EXPECT_EQ(sum.value(), c.checksum) << std::hex << "0x" << sum.value();
    }
}

TEST(CutDriver, PiecesKeptWholeLeaveTheMeshExactlyAsItWas)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::join({cubeAt(0, 0, 0), cubeAt(3, 0, 0)}));
    support::DFMeshPtr before = support::dfMeshOf(support::join({cubeAt(0, 0, 0), cubeAt(3, 0, 0)}));
    EXPECT_EQ(cutMeshByPlane(mesh.get(), MgcVector3(1, 0, 0), MgcVector3(-1, 0, 0), true), kCutKeptWhole);
    EXPECT_TRUE(sameGeometry(*mesh, *before));
    EXPECT_EQ(mesh->numPieces, 2);
}

TEST(CutDriver, CuttingOnePieceOfTwoRewritesTheMesh)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::join({cubeAt(0, 0, 0), cubeAt(3, 0, 0)}));
    // The plane x = 3.5 removes the first cube and halves the second.
    ASSERT_EQ(cutMeshByPlane(mesh.get(), MgcVector3(1, 0, 0), MgcVector3(3.5, 0, 0), true), kCutMade);
    EXPECT_NEAR(minCoordinate(*mesh, 0), 3.5, 1e-12);
    MgcVector3 mean;
    for (unsigned v = 0; v < mesh->numVertices; ++v)
        mean += mesh->worldVertices[v];
    mean = mean / static_cast<double>(mesh->numVertices);
    EXPECT_NEAR((mesh->worldCenter - mean).Length(), 0.0, 1e-12);
}

TEST(CutDriver, RemovingOnePieceOfTwoIsACutNotAnUnchangedMesh)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::join({cubeAt(0, 0, 0), cubeAt(3, 0, 0)}));
    ASSERT_EQ(cutMeshByPlane(mesh.get(), MgcVector3(1, 0, 0), MgcVector3(2, 0, 0), true), kCutMade);
    EXPECT_EQ(mesh->numVertices, 8u);
    EXPECT_EQ(mesh->numFaces, 6u);
    EXPECT_TRUE(support::isClosed(*mesh));
    EXPECT_NEAR(computeMeshVolume(*mesh), 1.0, 1e-12);
    EXPECT_NEAR(minCoordinate(*mesh, 0), 3.0, 1e-12);
    EXPECT_NEAR(mesh->worldCenter.x, 3.5, 1e-12);
}

TEST(CutDriver, RemovingEveryPieceLeavesNothing)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::join({cubeAt(0, 0, 0), cubeAt(3, 0, 0)}));
    EXPECT_EQ(cutMeshByPlane(mesh.get(), MgcVector3(1, 0, 0), MgcVector3(10, 0, 0), true), kCutNothingLeft);
    EXPECT_EQ(mesh->numFaces, 0u);
}

TEST(CutDriver, PiecesKeepTheirOrderAndShiftedIndices)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::join({cubeAt(0, 0, 0), cubeAt(3, 0, 0)}));
    // The plane y = 0.5 halves both cubes.
    ASSERT_EQ(cutMeshByPlane(mesh.get(), MgcVector3(0, 1, 0), MgcVector3(0, 0.5, 0), true), kCutMade);
    EXPECT_TRUE(support::isClosed(*mesh));
    EXPECT_NEAR(computeMeshVolume(*mesh), 1.0, 1e-9);
    // The first piece's vertices come first.
    const unsigned half = mesh->numVertices / 2;
    for (unsigned v = 0; v < half; ++v)
        EXPECT_LT(mesh->worldVertices[v].x, 1.5);
    for (unsigned v = half; v < mesh->numVertices; ++v)
        EXPECT_GT(mesh->worldVertices[v].x, 1.5);
}

TEST(CutDriver, EveryUVSetOfAPieceIsShiftedByTheSameBase)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::join({cubeAt(0, 0, 0), cubeAt(3, 0, 0)}), 3);
    ASSERT_EQ(cutMeshByPlane(mesh.get(), MgcVector3(0, 1, 0), MgcVector3(0, 0.5, 0), true), kCutMade);
    ASSERT_NE(mesh->extraUVs[1], nullptr);
    for (unsigned f = 0; f < mesh->numFaces; ++f) {
        const DFmeshFace& face = mesh->faces[f];
        if (face.flags & 1)
            continue;  // cap faces
        for (unsigned k = 0; k < face.numVertices; ++k) {
            const unsigned u = face.uvIndices[k];
            ASSERT_LT(u, mesh->numUVs);
            ASSERT_EQ(face.extraUVIndices[0][k], u);
            ASSERT_EQ(face.extraUVIndices[1][k], u);
            // Set s holds (x + s, y): the three sets stay in step.
            EXPECT_NEAR(mesh->extraUVs[0][u].x, mesh->uvs[u].x + 1.0, 1e-12);
            EXPECT_NEAR(mesh->extraUVs[1][u].x, mesh->uvs[u].x + 2.0, 1e-12);
            EXPECT_NEAR(mesh->uvs[u].x, mesh->worldVertices[face.vertexIndices[k]].x, 1e-9);
        }
    }
}

TEST(CutDriver, NestedShellIsCutTogetherWithItsOuterShell)
{
    // A cube with a cubic cavity (inner shell facing inwards).
    support::Solid inner = cubeAt(1, 1, 1);
    for (auto& f : inner.faces)
        std::reverse(f.begin(), f.end());
    support::DFMeshPtr mesh = support::dfMeshOf(support::join({cubeAt(0, 0, 0, 4.0), inner}));
    ASSERT_EQ(cutMeshByPlane(mesh.get(), MgcVector3(1, 0, 0), MgcVector3(1.5, 0, 0), true), kCutMade);
    EXPECT_NEAR(minCoordinate(*mesh, 0), 1.5, 1e-12);
    bool innerKept = false;
    for (unsigned v = 0; v < mesh->numVertices; ++v)
        innerKept = innerKept || (mesh->worldVertices[v].x == 2.0 && mesh->worldVertices[v].y == 1.0);
    EXPECT_TRUE(innerKept);
}

// The section is a square ring: the cavity's loop is a hole of the outer
// cap, not a cap of its own laid over it.
TEST(CutDriver, NestedShellCutIsClosedAroundTheCavity)
{
    support::Solid inner = cubeAt(1, 1, 1);
    for (auto& f : inner.faces)
        std::reverse(f.begin(), f.end());
    support::DFMeshPtr mesh = support::dfMeshOf(support::join({cubeAt(0, 0, 0, 4.0), inner}));
    ASSERT_EQ(cutMeshByPlane(mesh.get(), MgcVector3(1, 0, 0), MgcVector3(1.5, 0, 0), true), kCutMade);
    EXPECT_TRUE(support::isClosed(*mesh));
    EXPECT_NEAR(computeMeshVolume(*mesh), 2.5 * 16.0 - 0.5, 1e-9);
}

namespace {

// A cube (or the cube in triangles) with three UV sets, every extra set s
// holding (x + s, y) of the corner's position, whose every other face keeps
// only its first `fewerSets` sets. Each face's shading index holds its set
// count, for the parts the cut makes of it to be checked by.
support::DFMeshPtr cubeWithMixedUVSets(bool triangulated, unsigned fewerSets, unsigned fewerParity)
{
    const support::Solid solid = triangulated ? support::triangulated(cubeAt(0, 0, 0)) : cubeAt(0, 0, 0);
    support::DFMeshPtr mesh = support::dfMeshOf(solid, 3);
    for (unsigned f = 0; f < mesh->numFaces; ++f) {
        DFmeshFace& face = mesh->faces[f];
        face.shadingIndex = 3;
        if (f % 2 != fewerParity)
            continue;
        const unsigned n = face.numVertices;
        const std::vector<std::uint32_t> corners(face.vertexIndices, face.vertexIndices + n);
        face.resize(n, fewerSets);
        for (unsigned k = 0; k < n; ++k) {
            face.vertexIndices[k] = face.uvIndices[k] = corners[k];
            for (unsigned s = 1; s < fewerSets; ++s)
                face.extraUVIndices[s - 1][k] = corners[k];
            face.edges[k] = k;
        }
        face.numVertices = face.numEdges = n;
        face.shadingIndex = static_cast<std::uint8_t>(fewerSets);
    }
    return mesh;
}

}  // namespace

// Where an edge joins a face with three UV sets to a face with fewer, each
// face keeps its own sets across the cut: every kept face has as many sets
// as the face it came from, and at each of its corners, split corners and
// corners on the plane included, set s reads (x + s, y) of the corner's
// position. Faces with fewer sets meet the shared edges first on one side
// of the cube and second on another; the faces of either parity are the
// ones with fewer sets.
TEST(CutDriver, FacesWithAndWithoutFurtherUVSetsKeepTheirOwnSetsAcrossTheCut)
{
    enum class Route { Plain, ByPieces, Copy };
    struct Plane {
        const char* name;
        MgcVector3 normal, point;
    };
    const Plane planes[] = {
        {"oblique", {1, 2, 3}, {0.4, 0.5, 0.45}},
        {"through two corners, splitting edges", {1, 1, 0.5}, {1, 0, 0}},
        {"through four corners", {1, 1, 0}, {1, 0, 0}},
        {"through three corners", {1, 1, 1}, {1, 0, 0}},
    };
    for (const bool triangulated : {false, true})
        for (const unsigned fewerSets : {1u, 2u})
            for (const unsigned fewerParity : {0u, 1u})
                for (const Plane& plane : planes)
                    for (const Route route : {Route::Plain, Route::ByPieces, Route::Copy}) {
                        SCOPED_TRACE(testing::Message()
                                     << (triangulated ? "triangulated cube" : "cube") << ", faces of parity "
                                     << fewerParity << " with " << fewerSets << " sets, plane " << plane.name
                                     << ", route " << static_cast<int>(route));
                        support::DFMeshPtr mesh = cubeWithMixedUVSets(triangulated, fewerSets, fewerParity);
                        if (route == Route::Copy) {
                            ZYK_DFmesh* made = nullptr;
                            ASSERT_EQ(cutCopyByPlane(mesh.get(), plane.normal, plane.point, &made), kCutMade);
                            mesh.reset(made);
                        } else {
                            ASSERT_EQ(cutMeshByPlane(mesh.get(), plane.normal, plane.point, route == Route::ByPieces),
                                      kCutMade);
                        }
                        unsigned withSets = 0, withFewer = 0;
                        for (unsigned f = 0; f < mesh->numFaces; ++f) {
                            const DFmeshFace& face = mesh->faces[f];
                            if (face.flags & kFaceFlagCap)
                                continue;
                            ASSERT_EQ(face.numUVSets, face.shadingIndex) << "face " << f;
                            (face.numUVSets == 3 ? withSets : withFewer) += 1;
                            for (unsigned k = 0; k < face.numVertices; ++k) {
                                const MgcVector3& p = mesh->worldVertices[face.vertexIndices[k]];
                                for (unsigned s = 0; s < face.numUVSets; ++s) {
                                    const unsigned u = s == 0 ? face.uvIndices[k] : face.extraUVIndices[s - 1][k];
                                    ASSERT_LT(u, mesh->numUVs);
                                    const MgcVector3& uv = s == 0 ? mesh->uvs[u] : mesh->extraUVs[s - 1][u];
                                    EXPECT_NEAR(uv.x, p.x + s, 1e-9) << "face " << f << " set " << s;
                                    EXPECT_NEAR(uv.y, p.y, 1e-9) << "face " << f << " set " << s;
                                }
                            }
                        }
                        EXPECT_GT(withSets, 0u);
                        EXPECT_GT(withFewer, 0u);
                    }
}

// A face whose further UV sets are not flagged has only its first set: the
// cut reads none of the others, and no face comes out claiming further sets
// it was not given. Every face keeps its first set, the flagged faces their
// three, and every index a face carries lies inside the mesh's UVs.
TEST(CutDriver, FacesWithUnflaggedFurtherUVSetsKeepOnlyTheirFirstSetAcrossTheCut)
{
    enum class Route { Plain, ByPieces, Copy };
    const MgcVector3 normals[] = {{1, 2, 3}, {1, 1, 0.5}, {1, 1, 0}};
    for (const bool triangulated : {false, true})
        for (const MgcVector3& normal : normals)
            for (const Route route : {Route::Plain, Route::ByPieces, Route::Copy}) {
                SCOPED_TRACE(testing::Message()
                             << (triangulated ? "triangulated cube" : "cube") << ", normal (" << normal.x << ", "
                             << normal.y << ", " << normal.z << "), route " << static_cast<int>(route));
                const support::Solid solid = triangulated ? support::triangulated(cubeAt(0, 0, 0)) : cubeAt(0, 0, 0);
                support::DFMeshPtr mesh = support::dfMeshOf(solid, 3);
                // Every other face keeps its three sets' arrays but not the flag.
                for (unsigned f = 0; f < mesh->numFaces; ++f) {
                    DFmeshFace& face = mesh->faces[f];
                    face.shadingIndex = f % 2 == 0 ? 1 : 3;
                    if (f % 2 == 0)
                        face.flags = static_cast<std::uint16_t>(face.flags & ~kFaceFlagMultiUV);
                }
                const MgcVector3 point(0.45, 0.5, 0.55);
                if (route == Route::Copy) {
                    ZYK_DFmesh* made = nullptr;
                    ASSERT_EQ(cutCopyByPlane(mesh.get(), normal, point, &made), kCutMade);
                    mesh.reset(made);
                } else {
                    ASSERT_EQ(cutMeshByPlane(mesh.get(), normal, point, route == Route::ByPieces), kCutMade);
                }
                for (unsigned f = 0; f < mesh->numFaces; ++f) {
                    const DFmeshFace& face = mesh->faces[f];
                    if (face.flags & kFaceFlagCap)
                        continue;
                    const bool flagged = (face.flags & kFaceFlagMultiUV) != 0 && face.numUVSets > 1;
                    EXPECT_EQ(flagged ? 3u : 1u, face.shadingIndex) << "face " << f;
                    const unsigned sets = flagged ? face.numUVSets : 1;
                    for (unsigned k = 0; k < face.numVertices; ++k) {
                        const MgcVector3& p = mesh->worldVertices[face.vertexIndices[k]];
                        for (unsigned s = 0; s < sets; ++s) {
                            const unsigned u = s == 0 ? face.uvIndices[k] : face.extraUVIndices[s - 1][k];
                            ASSERT_LT(u, mesh->numUVs);
                            const MgcVector3& uv = s == 0 ? mesh->uvs[u] : mesh->extraUVs[s - 1][u];
                            EXPECT_NEAR(uv.x, p.x + s, 1e-9) << "face " << f << " set " << s;
                            EXPECT_NEAR(uv.y, p.y, 1e-9) << "face " << f << " set " << s;
                        }
                    }
                }
            }
}
