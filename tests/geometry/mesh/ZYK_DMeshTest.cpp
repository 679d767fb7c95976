/*
 * Checks how the linked-list mesh, ZYK_DMesh, is built from the array mesh, ZYK_DFmesh, then
 * copied, assigned and emptied. A list built this way points at the array mesh's own face records
 * but holds its own vertex nodes. The tests therefore keep the array mesh alive while they read
 * faces through a list, and release it themselves with destroyDFMesh. Face records made separately
 * for a list go through destroyDMeshFaces instead.
 */
#include "geometry/mesh/ZYK_DMesh.h"

#include <vector>

#include "support/TestMeshes.h"
#include <gtest/gtest.h>

namespace {

using Mgc::MgcVector3;

// Starts at the node after the sentinel, so the sentinel's own value is left out and an empty list
// gives an empty vector. The sentinel is read without a check and must exist.
template <class T>
std::vector<T> valuesOf(const NodeList<T>& list)
{
    std::vector<T> values;
    for (const auto* node = list.sentinel->next; node != nullptr; node = node->next) {
        values.push_back(node->value);
    }
    return values;
}

// 5 vertices, 3 faces; UVs come one per vertex, so 7 UVs need extra entries.
ZYK_DFmesh* makeFanMesh(unsigned numUVSets)
{
    // The caller owns the result and must hand it to destroyDFMesh. The last face ends in vertex
    // 4, which a later test reads back as vertexIndices[2] of face 2.
    return support::makeDFMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 2, 0}},
                               {{0, 1, 2}, {0, 2, 3}, {3, 2, 4}}, numUVSets);
}

TEST(ZYK_DMesh, DefaultIsEmptyAndZero)
{
    ZYK_DMesh mesh;
    EXPECT_EQ(mesh.faces.count, 0);
    EXPECT_EQ(mesh.vertices.count, 0);
    EXPECT_EQ(mesh.uvs.count, 0);
    EXPECT_EQ(mesh.extraUVs[7].count, 0);
    EXPECT_EQ(mesh.scale, MgcVector3(0, 0, 0));
    EXPECT_EQ(mesh.rotation(2, 2), 0.0);
    EXPECT_EQ(mesh.numPieces, 0);
    EXPECT_EQ(mesh.numUVSets, 0u);
    EXPECT_EQ(mesh.shardId, 0);
    EXPECT_EQ(mesh.flags, 0);
    EXPECT_EQ(mesh.radius, 0.0);
    EXPECT_EQ(mesh.worldRadius, 0.0);
}

TEST(ZYK_DMesh, BuiltFromCuttableMeshKeepsIndexOrder)
{
    ZYK_DFmesh* source = makeFanMesh(2);
    // Seven UVs in both sets, distinct world positions.
    ZYK_DFmesh* mesh = allocateDFMesh(5, 7, 3, 2);
    // World positions sit 3 higher in z, so swapped lists would show: vertex 1 is (1, 0, 0)
    // locally and (1, 0, 3) in the world.
    for (unsigned i = 0; i < 5; ++i) {
        mesh->vertices[i] = source->vertices[i];
        mesh->worldVertices[i] = source->vertices[i] + MgcVector3(0, 0, 3);
    }
    // The first set counts along x and the second along y, so entry 2 is (2, 0, 0) in one and (0,
    // 2, 0) in the other.
    for (unsigned i = 0; i < 7; ++i) {
        mesh->uvs[i] = MgcVector3(i, 0, 0);
        mesh->extraUVs[0][i] = MgcVector3(0, i, 0);
    }
    for (unsigned f = 0; f < 3; ++f) {
        source->faces[f].copyTo(mesh->faces[f]);
        mesh->faceNormals[f] = MgcVector3(f, 0, 1);
        mesh->worldFaceNormals[f] = MgcVector3(0, f, 1);
    }
    mesh->numPieces = 2;
    mesh->shardId = 11;
    mesh->center = MgcVector3(1, 1, 1);
    mesh->radius = 4.0;

    ZYK_DMesh list(mesh);
    const std::vector<DFmeshFace*> faces = valuesOf(list.faces);
    ASSERT_EQ(faces.size(), 3u);
    for (unsigned f = 0; f < 3; ++f) {
        // Addresses are compared, not contents: each node must hold a pointer to the mesh's own
        // record, in index order.
        EXPECT_EQ(faces[f], &mesh->faces[f]);
    }
    const std::vector<MgcVector3> vertices = valuesOf(list.vertices);
    const std::vector<MgcVector3> world = valuesOf(list.worldVertices);
    ASSERT_EQ(vertices.size(), 5u);
    ASSERT_EQ(world.size(), 5u);
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_EQ(vertices[i], mesh->vertices[i]);
        EXPECT_EQ(world[i], mesh->worldVertices[i]);
    }
    const std::vector<MgcVector3> uvs = valuesOf(list.uvs);
    const std::vector<MgcVector3> set1 = valuesOf(list.extraUVs[0]);
    ASSERT_EQ(uvs.size(), 7u);
    ASSERT_EQ(set1.size(), 7u);
    EXPECT_EQ(uvs[6], MgcVector3(6, 0, 0));
    EXPECT_EQ(set1[2], MgcVector3(0, 2, 0));
    // Of the two UV sets, the first is in uvs and the second in extraUVs[0], so the slots from 1
    // upwards stay empty.
    for (unsigned k = 1; k < kExtraUVSlots; ++k) {
        EXPECT_EQ(list.extraUVs[k].count, 0);
    }
    EXPECT_EQ(valuesOf(list.faceNormals)[2], MgcVector3(2, 0, 1));
    EXPECT_EQ(valuesOf(list.worldFaceNormals)[1], MgcVector3(0, 1, 1));
    EXPECT_EQ(list.numUVSets, 2u);
    EXPECT_EQ(list.numPieces, 2);
    EXPECT_EQ(list.shardId, 11);
    EXPECT_EQ(list.flags, 4);
    // Centre and placement are not taken over.
    EXPECT_EQ(list.center, MgcVector3(0, 0, 0));
    EXPECT_EQ(list.scale, MgcVector3(0, 0, 0));
    // The list is still alive here and is destroyed at the end of the test, after the face records
    // are gone. Its destructor must therefore not read through its face pointers.
    destroyDFMesh(&mesh);
    destroyDFMesh(&source);
}

TEST(ZYK_DMesh, BuiltFromMeshWithoutUVsHasNoUVLists)
{
    ZYK_DFmesh* mesh = makeFanMesh(0);
    {
        // The inner scope ends the list's life before the mesh is read again below.
        ZYK_DMesh list(mesh);
        EXPECT_EQ(list.uvs.count, 0);
        for (unsigned k = 0; k < kExtraUVSlots; ++k) {
            EXPECT_EQ(list.extraUVs[k].count, 0);
        }
        EXPECT_EQ(list.numUVSets, 0u);
        EXPECT_EQ(list.faces.count, 3);
    }
    // Destroying the list left the mesh and its faces intact.
    EXPECT_EQ(mesh->faces[2].numVertices, 3u);
    EXPECT_EQ(mesh->faces[2].vertexIndices[2], 4u);
    EXPECT_EQ(mesh->vertices[4], MgcVector3(0.5, 2, 0));
    destroyDFMesh(&mesh);
}

TEST(ZYK_DMesh, BuiltFromNullIsEmpty)
{
    // The cast gives the null a type, which selects the constructor taking an array mesh.
    ZYK_DMesh list(static_cast<const ZYK_DFmesh*>(nullptr));
    EXPECT_EQ(list.faces.count, 0);
    EXPECT_EQ(list.vertices.count, 0);
}

TEST(ZYK_DMesh, CopiesShareFaceRecordsAndOwnTheirLists)
{
    ZYK_DFmesh* mesh = makeFanMesh(3);
    ZYK_DMesh list(mesh);
    list.radius = 2.5;
    list.worldRadius = 3.5;
    list.center = MgcVector3(1, 2, 3);
    list.scale = MgcVector3(1, 1, 1);
    {
        ZYK_DMesh copy(list);
        // Equal pointer values mean that both lists refer to the same records in the same order.
        EXPECT_EQ(valuesOf(copy.faces), valuesOf(list.faces));
        EXPECT_EQ(copy.vertices.count, 5);
        EXPECT_EQ(copy.extraUVs[1].count, 5);
        EXPECT_EQ(copy.radius, 2.5);
        EXPECT_EQ(copy.worldRadius, 3.5);
        EXPECT_EQ(copy.center, MgcVector3(1, 2, 3));
        EXPECT_EQ(copy.numUVSets, 3u);
        // A face changed through the copy is seen through the source.
        copy.faces.sentinel->next->value->pieceId = 9;
        EXPECT_EQ(list.faces.sentinel->next->value->pieceId, 9);
        // The lists themselves are separate.
        copy.vertices.push(MgcVector3(7, 7, 7));
        EXPECT_EQ(list.vertices.count, 5);
    }
    ZYK_DMesh assigned;
    // This node must vanish on assignment. If the source were appended instead, the list would
    // hold 6 vertices and not 5.
    assigned.vertices.push(MgcVector3(1, 1, 1));
    assigned = list;
    EXPECT_EQ(valuesOf(assigned.vertices), valuesOf(list.vertices));
    EXPECT_EQ(assigned.faces.count, 3);
    EXPECT_EQ(assigned.radius, 2.5);
    // Assigning to itself must not drop the nodes before they have been read.
    assigned = assigned;
    EXPECT_EQ(assigned.vertices.count, 5);
    // The 9 was written through a copy that has since been destroyed, yet it is still in the
    // mesh's record.
    EXPECT_EQ(mesh->faces[0].pieceId, 9);
    destroyDFMesh(&mesh);
}

TEST(ZYK_DMesh, DestroyFacesReleasesRecordsMadeForTheList)
{
    ZYK_DMesh list;
    for (int i = 0; i < 3; ++i) {
        // No array mesh owns these records, so they have to be released through the list, which
        // must also end up empty.
        auto* face = new DFmeshFace;
        face->init(4, 2);
        list.faces.push(face);
    }
    destroyDMeshFaces(list);
    EXPECT_EQ(list.faces.count, 0);
}

}  // namespace
