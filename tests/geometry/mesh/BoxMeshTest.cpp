/*
 * Checks the conversion of oriented and axis-aligned boxes into meshes of eight corners and six
 * quads. The tests fix the corner order and the face tables, then confirm by geometry that normals
 * point outwards, that the surface is closed and that the volume is right. They also cover filling
 * a mesh that already owns arrays. Oriented boxes come out counter-clockwise about the outward
 * normal, axis-aligned ones clockwise, which makes their computed volume negative.
 */
#include "geometry/mesh/BoxMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>

#include "geometry/mesh/MassProperties.h"
#include "support/MathPrinters.h"
#include "support/MeshFacts.h"
#include "support/TestMeshes.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {

// The columns of axes are the box directions and the extents are half lengths, so a box with
// extents 1, 2, 3 measures 2 by 4 by 6. Fields not set here are zero.
ZYKbox makeTestBox(const MgcMatrix3& axes, const MgcVector3& centre, double e0, double e1, double e2)
{
    ZYKbox box{};
    box.axes = axes;
    box.center = centre;
    box.extents[0] = e0;
    box.extents[1] = e1;
    box.extents[2] = e2;
    return box;
}

// Negating one column flips the sign of the determinant and so the handedness. The matrix is taken
// by value, which leaves the caller's copy unchanged.
MgcMatrix3 negateColumn(MgcMatrix3 m, int c)
{
    for (int r = 0; r < 3; ++r)
        m(r, c) = -m(r, c);
    return m;
}

// Sums the cross products of consecutive corners, wrapping from the last to the first. For a flat
// closed polygon this is twice its area along the normal given by the winding, wherever the origin
// lies, so its sign tells the winding direction.
MgcVector3 worldNewell(const ZYKmesh& mesh, const MeshFace& face)
{
    MgcVector3 n;
    for (unsigned k = 0; k < face.numVertices; ++k) {
        const MgcVector3& a = mesh.worldVertices[face.vertexIndices[k]];
        const MgcVector3& b = mesh.worldVertices[face.vertexIndices[(k + 1) % face.numVertices]];
        n += a.Cross(b);
    }
    return n;
}

// World arrays copied over the local ones, as the body code commits a box mesh.
void commitWorld(ZYKmesh& mesh)
{
    // Only vertex positions and face normals are copied; the centre fields stay as they were.
    for (unsigned i = 0; i < mesh.numVertices; ++i)
        mesh.vertices[i] = mesh.worldVertices[i];
    for (unsigned i = 0; i < mesh.numFaces; ++i)
        mesh.faceNormals[i] = mesh.worldFaceNormals[i];
}

}  // namespace

TEST(BoxMesh, IdentityBoxCornersFacesAndNormals)
{
    ZYKmesh mesh;
    const ZYKbox box = makeTestBox(MgcMatrix3::IDENTITY, MgcVector3(), 1, 2, 3);
    makeBoxMesh(&box, &mesh);
    ASSERT_EQ(mesh.numVertices, 8u);
    ASSERT_EQ(mesh.numFaces, 6u);
    EXPECT_EQ(mesh.worldVertices[0], MgcVector3(1, 2, 3));
    EXPECT_EQ(mesh.worldVertices[4], MgcVector3(-1, -2, -3));
    // The faces come in pairs along each axis, positive side first: +a0, -a0, +a1, -a1, +a2, -a2.
    // Each row lists corners counter-clockwise as seen from outside.
    const unsigned rows[6][4] = {{3, 2, 1, 0}, {7, 6, 5, 4}, {0, 1, 5, 6}, {4, 2, 3, 7}, {0, 6, 7, 3}, {5, 1, 2, 4}};
    const MgcVector3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (unsigned f = 0; f < 6; ++f) {
        EXPECT_EQ(mesh.faces[f].numVertices, 4u);
        for (unsigned k = 0; k < 4; ++k)
            EXPECT_EQ(mesh.faces[f].vertexIndices[k], rows[f][k]) << "face " << f;
        EXPECT_EQ(mesh.worldFaceNormals[f], normals[f]);
        EXPECT_EQ(mesh.faceNormals[f], normals[f]);
    }
    EXPECT_EQ(mesh.center, MgcVector3());
    EXPECT_EQ(mesh.worldCenter, MgcVector3());
    EXPECT_NEAR(computeMeshVolume(mesh), 48.0, 1e-12);
}

TEST(BoxMesh, LeftHandedAxesKeepTheTableRows)
{
    ZYKmesh mesh;
    const ZYKbox box = makeTestBox(negateColumn(MgcMatrix3::IDENTITY, 2), MgcVector3(), 1, 2, 3);
    makeBoxMesh(&box, &mesh);
    // Mirrored axes would turn the winding inside out, so each row here is the reverse of the
    // right-handed one, for example 0, 1, 2, 3 in place of 3, 2, 1, 0.
    const unsigned rows[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {6, 5, 1, 0}, {7, 3, 2, 4}, {3, 7, 6, 0}, {4, 2, 1, 5}};
    for (unsigned f = 0; f < 6; ++f)
        for (unsigned k = 0; k < 4; ++k)
            EXPECT_EQ(mesh.faces[f].vertexIndices[k], rows[f][k]) << "face " << f;
    EXPECT_EQ(mesh.worldFaceNormals[4], MgcVector3(0, 0, -1));  // the +a2 side
}

TEST(BoxMesh, FacesWoundOutwardsForEitherHandedness)
{
    MgcMatrix3 rotation;
    // The axis is of unit length, since 4 + 9 + 36 = 49 and the vector is divided by 7.
    rotation.FromAxisAngle(MgcVector3(2, 3, 6) / 7.0, 2.2);
    const MgcVector3 centre(4, -2, 9);
    const double e[3] = {0.5, 1.5, 2.25};
    for (int handed = 0; handed < 2; ++handed) {
        SCOPED_TRACE(handed ? "left-handed" : "right-handed");
        const MgcMatrix3 axes = handed ? negateColumn(rotation, 1) : rotation;
        const ZYKbox box = makeTestBox(axes, centre, e[0], e[1], e[2]);
        ZYKmesh mesh;
        makeBoxMesh(&box, &mesh);

        for (unsigned f = 0; f < 6; ++f) {
            const MeshFace& face = mesh.faces[f];
            const MgcVector3 newell = worldNewell(mesh, face);
            const MgcVector3& n = mesh.worldFaceNormals[f];
            // Counter-clockwise about the outward normal.
            EXPECT_GT(newell.Dot(n), 0.0);
            EXPECT_NEAR((newell / newell.Length() - n).Length(), 0.0, 1e-12);
            // A corner of the face must lie on the side of the centre that the normal points to.
            // Without this check, a normal and a winding that were both reversed would pass.
            EXPECT_GT((mesh.worldVertices[face.vertexIndices[0]] - centre).Dot(n), 0.0);
            // Local normals are the world ones in the box frame.
            EXPECT_NEAR((axes * mesh.faceNormals[f] - n).Length(), 0.0, 1e-12);
        }
        // Local vertices are the corners in the box frame.
        for (unsigned i = 0; i < 8; ++i)
            EXPECT_NEAR((axes * mesh.vertices[i] + centre - mesh.worldVertices[i]).Length(), 0.0, 1e-12);

        // Closed: every directed edge meets its reverse exactly once.
        std::map<std::pair<unsigned, unsigned>, int> edges;
        // Six faces with four edges each give 24 directed edges. If one face were wound the wrong
        // way, it would repeat edges of its neighbours, so the map would hold fewer entries and
        // some counts would be 2.
        for (unsigned f = 0; f < 6; ++f)
            for (unsigned k = 0; k < 4; ++k)
                ++edges[{mesh.faces[f].vertexIndices[k], mesh.faces[f].vertexIndices[(k + 1) % 4]}];
        EXPECT_EQ(edges.size(), 24u);
        for (const auto& [edge, count] : edges) {
            EXPECT_EQ(count, 1);
            EXPECT_EQ(edges.count({edge.second, edge.first}), 1u);
        }

        // The committed mesh (world arrays as local ones) has the box volume.
        commitWorld(mesh);
        // The extents are half lengths, hence the factor 8: 8 * 0.5 * 1.5 * 2.25 = 13.5.
        const double volume = 8.0 * e[0] * e[1] * e[2];
        EXPECT_NEAR(computeMeshVolume(mesh), volume, 1e-12 * volume);
        // The local arrays now hold world positions, so the mass centre comes out at the box
        // centre and not at the origin.
        MgcVector3 massCentre;
        EXPECT_NEAR(ComputeMassProperties(&mesh, massCentre), volume, 1e-12 * volume);
        EXPECT_NEAR((massCentre - centre).Length(), 0.0, 1e-12);
    }
}

TEST(BoxMesh, ReusesLargeEnoughArraysAndReplacesSmallOnes)
{
    // This mesh already has room for more than a box needs. The same arrays must be kept with only
    // the counts lowered, so pointers held to them stay valid. The radius is not recomputed and
    // still belongs to the sphere.
    support::MeshPtr big = support::meshOf(support::icosphere(1, 1.0, MgcVector3()), support::MeshFill{.bounds = true});
    const MgcVector3* vertices = big->vertices;
    const MeshFace* faces = big->faces;
    const double radius = big->radius;
    const ZYKbox box = makeTestBox(MgcMatrix3::IDENTITY, MgcVector3(1, 1, 1), 1, 1, 1);
    makeBoxMesh(&box, big.get());
    EXPECT_EQ(big->vertices, vertices);
    EXPECT_EQ(big->faces, faces);
    EXPECT_EQ(big->numVertices, 8u);
    EXPECT_EQ(big->numFaces, 6u);
    EXPECT_EQ(big->radius, radius);
    EXPECT_NEAR(computeMeshVolume(*big), 8.0, 1e-12);

    // A tetrahedron is too small in both counts; its velocities go with the
    // old vertices so that a reader of 8 velocities stays in bounds.
    support::MeshPtr small = support::meshOf(support::cornerTetrahedron(), support::MeshFill{.bounds = true});
    small->hasVertexVelocities = 1;
    makeBoxMesh(&box, small.get());
    EXPECT_EQ(small->numVertices, 8u);
    EXPECT_EQ(small->numFaces, 6u);
    EXPECT_EQ(small->hasVertexVelocities, 0);
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(small->vertexVelocities[i], MgcVector3());
    // The replacement faces must start out alive and without edges, as no edge data has been built
    // for them.
    for (unsigned f = 0; f < 6; ++f) {
        EXPECT_EQ(small->faces[f].alive, 1);
        EXPECT_EQ(small->faces[f].numEdges, 0u);
    }
    EXPECT_NEAR(computeMeshVolume(*small), 8.0, 1e-12);

    // A null box or a null mesh makes the call do nothing, so the mesh keeps its eight vertices.
    makeBoxMesh(&box, nullptr);
    makeBoxMesh(nullptr, small.get());
    EXPECT_EQ(small->numVertices, 8u);
}

TEST(BoxCorners, FollowTheFixedOrder)
{
    MgcMatrix3 axes;
    axes.FromAxisAngle(MgcVector3(0, 0, 1), 0.5);
    const MgcVector3 c(1, 2, 3);
    const ZYKbox box = makeTestBox(axes, c, 1, 2, 3);
    MgcVector3 corners[8];
    computeBoxCorners(box, corners);
    const MgcVector3 a0 = axes.GetColumn(0) * 1.0, a1 = axes.GetColumn(1) * 2.0, a2 = axes.GetColumn(2) * 3.0;
    // Row i holds the side of corner i along a0, a1 and a2. Corners 0 to 3 lie on the +a0 side and
    // 4 to 7 on the -a0 side; the face tables index corners in this order.
    const int signs[8][3] = {{1, 1, 1},    {1, 1, -1},  {1, -1, -1}, {1, -1, 1},
                             {-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1},  {-1, -1, 1}};
    for (int i = 0; i < 8; ++i) {
        const MgcVector3 e = c + a0 * signs[i][0] + a1 * signs[i][1] + a2 * signs[i][2];
        EXPECT_NEAR((corners[i] - e).Length(), 0.0, 1e-14) << "corner " << i;
    }

    // The centre is (1, 2, 3) and the half sizes are also 1, 2, 3, so corner 2 with signs +, -, -
    // is (2, 0, 0).
    ZYKAAbox aa{};
    aa.minimum = MgcVector3(0, 0, 0);
    aa.maximum = MgcVector3(2, 4, 6);
    computeAABoxCorners(aa, corners);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], MgcVector3(1 + signs[i][0], 2 + 2 * signs[i][1], 3 + 3 * signs[i][2]));
}

TEST(AABoxMesh, NormalsOutwardFacesClockwise)
{
    ZYKAAbox aa{};
    aa.minimum = MgcVector3(-1, 0, 1);
    aa.maximum = MgcVector3(1, 4, 2);
    ZYKmesh mesh;
    makeAABoxMesh(&aa, &mesh);
    const MgcVector3 c(0, 2, 1.5);
    // The world centre is the midpoint of the box, while the local centre is the origin. The box
    // has no rotation, so local and world normals are equal.
    EXPECT_EQ(mesh.worldCenter, c);
    EXPECT_EQ(mesh.center, MgcVector3());
    for (unsigned f = 0; f < 6; ++f) {
        const MgcVector3& n = mesh.worldFaceNormals[f];
        EXPECT_EQ(mesh.faceNormals[f], n);
        EXPECT_GT((mesh.worldVertices[mesh.faces[f].vertexIndices[0]] - c).Dot(n), 0.0);
        // The clockwise winding gives a negative dot here and, below, a volume of -8 for a box of
        // 2 by 4 by 1. Code that uses the winding or the sign of the volume must not treat the two
        // kinds of box mesh alike.
        EXPECT_LT(worldNewell(mesh, mesh.faces[f]).Dot(n), 0.0);
    }
    EXPECT_NEAR(computeMeshVolume(mesh), -8.0, 1e-12);
}
