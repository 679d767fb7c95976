/*
 * Checks the life cycle of the array mesh ZYKmesh and its MeshFace records: allocation, two kinds
 * of copy, assignment and release. allocateMesh gives zeroed arrays and returns null for unusable
 * counts, while destroyMesh releases a mesh and nulls the caller's pointer. The copy constructor
 * and assignment carry over velocities, normals and ids, whereas copyMesh leaves velocities, group
 * count and id at zero. The last tests on face records look at raw bytes, because new records must
 * be zero even between their fields.
 */
#include "geometry/mesh/ZYKmesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "geometry/math/LargeArray.h"

namespace {

using Mgc::MgcVector3;

// A unit square in z = 0 as one quad, with UVs, normals and placement.
ZYKmesh* makeSquareMesh()
{
    // The caller owns the mesh and releases it with destroyMesh.
    ZYKmesh* mesh = allocateMesh(4, 4, 1);
    const MgcVector3 corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (unsigned i = 0; i < 4; ++i) {
        mesh->vertices[i] = corners[i];
        // World values are the local ones moved by the translation of (10, 0, 0), so the centre
        // (0.5, 0.5, 0) becomes (10.5, 0.5, 0) below.
        mesh->worldVertices[i] = corners[i] + MgcVector3(10, 0, 0);
        mesh->uvs[i] = MgcVector3(corners[i][0], corners[i][1], 0);
        mesh->vertexVelocities[i] = MgcVector3(0, 0, 1);
        mesh->faces[0].vertexIndices[i] = i;
        mesh->faces[0].uvIndices[i] = i;
        // Edges run 3, 2, 1, 0 against the vertex order 0, 1, 2, 3, so a copy that mixed up the
        // two arrays would be caught.
        mesh->faces[0].edges[i] = 3 - i;
    }
    // Allocation makes the velocity array but leaves this mark at 0, so it has to be set once the
    // values are filled in.
    mesh->hasVertexVelocities = 1;
    MeshFace& face = mesh->faces[0];
    face.numVertices = 4;
    face.numEdges = 4;
    // The three values differ from each other and from zero, so a field that is dropped or swapped
    // in a copy shows up.
    face.flags = 9;
    face.groupId = 2;
    face.shadingIndex = 7;
    mesh->faceNormals[0] = MgcVector3(0, 0, 1);
    mesh->worldFaceNormals[0] = MgcVector3(0, 0, 1);
    mesh->center = MgcVector3(0.5, 0.5, 0);
    mesh->worldCenter = MgcVector3(10.5, 0.5, 0);
    mesh->radius = 0.75;
    mesh->worldRadius = 0.8;
    mesh->rotation(0, 0) = 1;
    mesh->rotation(1, 1) = 1;
    mesh->rotation(2, 2) = 1;
    mesh->translation = MgcVector3(10, 0, 0);
    mesh->scale = MgcVector3(1, 1, 1);
    mesh->numMeshGroups = 1;
    mesh->meshId = 42;
    return mesh;
}

TEST(ZYKmesh, ConstructorZeroesEverything)
{
    ZYKmesh mesh;
    EXPECT_EQ(mesh.numFaces, 0u);
    EXPECT_EQ(mesh.numVertices, 0u);
    EXPECT_EQ(mesh.numUVs, 0u);
    EXPECT_EQ(mesh.faces, nullptr);
    EXPECT_EQ(mesh.vertices, nullptr);
    EXPECT_EQ(mesh.worldVertices, nullptr);
    EXPECT_EQ(mesh.uvs, nullptr);
    EXPECT_EQ(mesh.faceNormals, nullptr);
    EXPECT_EQ(mesh.worldFaceNormals, nullptr);
    EXPECT_EQ(mesh.vertexVelocities, nullptr);
    EXPECT_EQ(mesh.hasVertexVelocities, 0);
    EXPECT_EQ(mesh.radius, 0.0);
    EXPECT_EQ(mesh.worldRadius, 0.0);
    // Rotation and scale start at zero, not identity.
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(mesh.scale[r], 0.0);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(mesh.rotation(r, c), 0.0);
        }
    }
    EXPECT_EQ(mesh.numMeshGroups, 0);
    EXPECT_EQ(mesh.meshId, 0);
}

TEST(ZYKmesh, AllocateRefusesZeroCounts)
{
    struct Case {
        int vertices;
        int uvs;
        int faces;
    };
    // A UV count of zero is not a reason for refusal in itself: 8 vertices, 0 UVs and 6 faces
    // would be accepted. The last case differs from that one just by its UV count of -1.
    const Case cases[] = {{0, 0, 6}, {8, 0, 0}, {0, 4, 6}, {8, 4, 0}, {-1, 0, 6}, {8, 0, -3}, {8, -1, 6}};
    for (const Case& c : cases) {
        ZYKmesh* mesh = allocateMesh(c.vertices, c.uvs, c.faces);
        EXPECT_EQ(mesh, nullptr) << c.vertices << " " << c.uvs << " " << c.faces;
        // Normally deletes null, which does nothing. It matters when the expectation above fails,
        // since EXPECT_EQ lets the loop go on.
        delete mesh;
    }
    // The short form takes vertices and faces, and makes a mesh without UVs.
    EXPECT_EQ(allocateMesh(0, 6), nullptr);
    EXPECT_EQ(allocateMesh(8, 0), nullptr);
}

TEST(ZYKmesh, AllocateGivesZeroedArraysAndLiveEmptyFaces)
{
    ZYKmesh* mesh = allocateMesh(8, 6);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->numVertices, 8u);
    EXPECT_EQ(mesh->numFaces, 6u);
    EXPECT_EQ(mesh->numUVs, 0u);
    // With no UVs the pointer stays null, so code must look at numUVs or the pointer before it
    // reads uvs.
    EXPECT_EQ(mesh->uvs, nullptr);
    EXPECT_EQ(mesh->hasVertexVelocities, 0);
    for (unsigned i = 0; i < 8; ++i) {
        EXPECT_EQ(mesh->vertices[i], MgcVector3(0, 0, 0));
        EXPECT_EQ(mesh->worldVertices[i], MgcVector3(0, 0, 0));
        // The velocity array exists and can be read even though hasVertexVelocities is 0.
        EXPECT_EQ(mesh->vertexVelocities[i], MgcVector3(0, 0, 0));
    }
    for (unsigned f = 0; f < 6; ++f) {
        EXPECT_EQ(mesh->faces[f].numVertices, 0u);
        EXPECT_EQ(mesh->faces[f].numEdges, 0u);
        // allocateMesh marks its faces alive. A MeshFace made on its own starts with alive at 0.
        EXPECT_EQ(mesh->faces[f].alive, 1);
        EXPECT_EQ(mesh->faces[f].flags, 0);
        EXPECT_EQ(mesh->faceNormals[f], MgcVector3(0, 0, 0));
        EXPECT_EQ(mesh->worldFaceNormals[f], MgcVector3(0, 0, 0));
    }
    destroyMesh(&mesh);
    // destroyMesh takes the address of the pointer so that it can clear it, which leaves the
    // caller without a dangling pointer.
    EXPECT_EQ(mesh, nullptr);
}

TEST(ZYKmesh, AllocateWithUVsMakesTheUVArray)
{
    ZYKmesh* mesh = allocateMesh(3, 5, 1);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->numUVs, 5u);
    ASSERT_NE(mesh->uvs, nullptr);
    // Index 4 is the last of the five UVs, more than the mesh has vertices: the two counts are
    // independent.
    EXPECT_EQ(mesh->uvs[4], MgcVector3(0, 0, 0));
    destroyMesh(&mesh);
}

TEST(ZYKmesh, CopyMeshIsDeepAndKeepsCentreAndRadius)
{
    ZYKmesh* source = makeSquareMesh();
    ZYKmesh* copy = copyMesh(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->vertices, source->vertices);
    EXPECT_NE(copy->faces, source->faces);
    EXPECT_EQ(copy->numVertices, 4u);
    EXPECT_EQ(copy->numUVs, 4u);
    EXPECT_EQ(copy->numFaces, 1u);
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(copy->vertices[i], source->vertices[i]);
        EXPECT_EQ(copy->worldVertices[i], source->worldVertices[i]);
        EXPECT_EQ(copy->uvs[i], source->uvs[i]);
        EXPECT_EQ(copy->faces[0].vertexIndices[i], i);
        EXPECT_EQ(copy->faces[0].edges[i], 3 - i);
        // Velocities are not copied.
        EXPECT_EQ(copy->vertexVelocities[i], MgcVector3(0, 0, 0));
    }
    EXPECT_EQ(copy->hasVertexVelocities, 0);
    EXPECT_EQ(copy->faces[0].flags, 9);
    EXPECT_EQ(copy->faces[0].groupId, 2);
    EXPECT_EQ(copy->faces[0].shadingIndex, 7);
    EXPECT_EQ(copy->faces[0].alive, 1);
    EXPECT_EQ(copy->faceNormals[0], MgcVector3(0, 0, 1));
    EXPECT_EQ(copy->center, MgcVector3(0.5, 0.5, 0));
    EXPECT_EQ(copy->radius, 0.75);
    EXPECT_EQ(copy->worldCenter, MgcVector3(10.5, 0.5, 0));
    EXPECT_EQ(copy->worldRadius, 0.8);
    EXPECT_EQ(copy->translation, MgcVector3(10, 0, 0));
    EXPECT_EQ(copy->scale, MgcVector3(1, 1, 1));
    EXPECT_EQ(copy->rotation(2, 2), 1.0);
    // The source has 1 and 42 here. copyMesh leaves both at zero, unlike the copy constructor.
    EXPECT_EQ(copy->numMeshGroups, 0);
    EXPECT_EQ(copy->meshId, 0);

    // Writing to the copy and reading the source shows that neither the vertices nor the index
    // arrays inside the faces are shared.
    copy->vertices[0] = MgcVector3(-5, -5, -5);
    copy->faces[0].vertexIndices[0] = 3;
    EXPECT_EQ(source->vertices[0], MgcVector3(0, 0, 0));
    EXPECT_EQ(source->faces[0].vertexIndices[0], 0u);
    destroyMesh(&copy);
    destroyMesh(&source);
}

TEST(ZYKmesh, CopyMeshOfEmptyOrNullIsNull)
{
    ZYKmesh empty;
    // A default mesh has zero counts, which allocateMesh refuses too, so there is no such thing as
    // an empty copy from copyMesh.
    EXPECT_EQ(copyMesh(&empty), nullptr);
    EXPECT_EQ(copyMesh(nullptr), nullptr);
}

TEST(ZYKmesh, CopyConstructionIsDeepAndComplete)
{
    ZYKmesh* source = makeSquareMesh();
    {
        ZYKmesh copy(*source);
        EXPECT_NE(copy.vertices, source->vertices);
        EXPECT_NE(copy.vertexVelocities, source->vertexVelocities);
        // Velocities and their mark come along here, where copyMesh drops both.
        EXPECT_EQ(copy.vertexVelocities[2], MgcVector3(0, 0, 1));
        EXPECT_EQ(copy.hasVertexVelocities, 1);
        EXPECT_EQ(copy.meshId, 42);
        EXPECT_EQ(copy.numMeshGroups, 1);
        EXPECT_EQ(copy.radius, 0.75);
        EXPECT_EQ(copy.center, MgcVector3(0.5, 0.5, 0));
        copy.vertices[1] = MgcVector3(7, 7, 7);
        copy.uvs[1] = MgcVector3(7, 7, 0);
        copy.faces[0].numVertices = 3;
    }  // the copy releases only its own arrays
    // These reads come after the copy's destructor has run. With shared arrays they would see the
    // changed values or touch freed memory.
    EXPECT_EQ(source->vertices[1], MgcVector3(1, 0, 0));
    EXPECT_EQ(source->uvs[1], MgcVector3(1, 0, 0));
    EXPECT_EQ(source->faces[0].numVertices, 4u);
    destroyMesh(&source);
}

TEST(ZYKmesh, AssignmentReplacesOldArraysWithACopy)
{
    ZYKmesh* source = makeSquareMesh();
    // The target starts out larger than the source, so its counts must shrink from 20 and 10 to 4
    // and 1 along with the arrays.
    ZYKmesh* target = allocateMesh(20, 10);
    *target = *source;
    EXPECT_EQ(target->numVertices, 4u);
    EXPECT_EQ(target->numFaces, 1u);
    EXPECT_NE(target->vertices, source->vertices);
    // Corner 3 is (0, 1, 0), moved by 10 in x.
    EXPECT_EQ(target->worldVertices[3], MgcVector3(10, 1, 0));
    target->worldVertices[3] = MgcVector3();
    EXPECT_EQ(source->worldVertices[3], MgcVector3(10, 1, 0));

    *target = *target;  // self-assignment keeps everything
    // Releasing the old arrays before copying would destroy the very data to be copied when both
    // sides are the same mesh.
    EXPECT_EQ(target->numVertices, 4u);
    EXPECT_EQ(target->vertices[2], MgcVector3(1, 1, 0));
    destroyMesh(&target);
    destroyMesh(&source);
}

TEST(ZYKmesh, CopyOfMeshWithNullArraysStaysNull)
{
    ZYKmesh mesh;
    mesh.numVertices = 3;  // counts without arrays: nothing to copy
    // Copying has to test each pointer and not trust the count, or it would read three vertices
    // through null. The count itself is still taken over as 3.
    ZYKmesh copy(mesh);
    EXPECT_EQ(copy.vertices, nullptr);
    EXPECT_EQ(copy.faces, nullptr);
    EXPECT_EQ(copy.numVertices, 3u);
}

TEST(ZYKmesh, CopyMeshFaceKeepsTargetAliveAndTail)
{
    MeshFace source;
    source.numVertices = 3;
    source.numEdges = 2;
    for (unsigned i = 0; i < 3; ++i) {
        source.vertexIndices[i] = 10 + i;
        source.uvIndices[i] = 20 + i;
        // Three edges are filled although numEdges is 2, so the 32 in edges[2] must not reach the
        // target.
        source.edges[i] = 30 + i;
    }
    source.flags = 5;
    source.groupId = 4;
    source.shadingIndex = 3;
    source.alive = 1;

    MeshFace target;
    target.alive = 0;
    // Marks the first slot past each count: index 3 after three vertices, index 2 after two edges.
    // Both must survive the copy.
    target.vertexIndices[3] = 99;
    target.edges[2] = 98;
    copyMeshFace(source, target);
    // The source is alive, yet the target keeps its own 0: copying a face's contents does not
    // revive it.
    EXPECT_EQ(target.alive, 0);
    EXPECT_EQ(target.numVertices, 3u);
    EXPECT_EQ(target.numEdges, 2u);
    EXPECT_EQ(target.vertexIndices[2], 12u);
    EXPECT_EQ(target.uvIndices[0], 20u);
    EXPECT_EQ(target.edges[1], 31u);
    EXPECT_EQ(target.vertexIndices[3], 99u);  // past the source's counts
    EXPECT_EQ(target.edges[2], 98u);
    EXPECT_EQ(target.flags, 5);
    EXPECT_EQ(target.groupId, 4);
    EXPECT_EQ(target.shadingIndex, 3);
}

TEST(ZYKmesh, CopyMeshFaceNeverWritesPastTheRecord)
{
    MeshFace source;
    source.numVertices = 40;  // a broken count is capped at the record's room
    source.numEdges = 40;
    MeshFace target;
    copyMeshFace(source, target);
    // The stored counts are capped too, not just the copying, so a later loop up to numVertices or
    // numEdges stays inside the target's arrays.
    EXPECT_EQ(target.numVertices, kMeshFaceMaxVertices);
    EXPECT_EQ(target.numEdges, kMeshFaceMaxVertices);
}

// A face record made over storage full of stale bytes (as new[] may hand
// out) has every field, and every byte between fields, zero.
TEST(ZYKmesh, NewFaceRecordsAreZeroOverStaleStorage)
{
    // Placement new needs storage aligned for the type, which a plain byte array does not promise.
    alignas(MeshFace) unsigned char storage[3 * sizeof(MeshFace)];
    std::memset(storage, 0xA5, sizeof storage);
    for (unsigned i = 0; i < 3; ++i) {
        // The record lives in the local buffer, so it must not be deleted.
        const MeshFace* face = new (storage + i * sizeof(MeshFace)) MeshFace;
        EXPECT_EQ(face->numVertices, 0u);
        EXPECT_EQ(face->numEdges, 0u);
        for (unsigned k = 0; k < kMeshFaceMaxVertices; ++k) {
            EXPECT_EQ(face->vertexIndices[k], 0u);
            EXPECT_EQ(face->uvIndices[k], 0u);
            EXPECT_EQ(face->edges[k], 0u);
        }
        EXPECT_EQ(face->alive, 0);
        EXPECT_EQ(face->flags, 0);
        EXPECT_EQ(face->groupId, 0);
        EXPECT_EQ(face->shadingIndex, 0);
    }
    // Counting zero bytes over the whole buffer includes any padding, which the field checks above
    // cannot see.
    EXPECT_EQ(std::count(storage, storage + sizeof storage, 0), static_cast<std::ptrdiff_t>(sizeof storage));
}

// Arrays of face records of every size, from either form of new[], come
// zero in every record and go with delete[]; an array the size of a large
// hull's output starts on a huge page (Linux).
TEST(ZYKmesh, FaceArraysOfEverySizeAreZeroAndGoWithDeleteArray)
{
    // The division rounds down, so one more record already passes the threshold. Adding 3 puts the
    // array clearly above kLeastHugePageBlock bytes.
    const std::size_t hugeCount = kLeastHugePageBlock / sizeof(MeshFace) + 3;
    const std::size_t counts[] = {1, 7, hugeCount};
    for (const bool nothrow : {false, true}) {
        for (const std::size_t count : counts) {
            SCOPED_TRACE(count);
            // The nothrow form reports failure by returning null, the plain one by throwing.
            // Arrays from both are released by the same delete[] below.
            MeshFace* faces = nothrow ? new (std::nothrow) MeshFace[count] : new MeshFace[count];
            ASSERT_NE(faces, nullptr);
#if defined(__linux__)
            if (count == hugeCount) {
                // The first record itself must lie on the page boundary, so nothing may be stored
                // ahead of it within the block.
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(faces) % kHugePageBytes, 0u);
            }
#endif
            const auto* bytes = reinterpret_cast<const unsigned char*>(faces);
            const std::size_t size = count * sizeof(MeshFace);
            EXPECT_EQ(std::count(bytes, bytes + size, 0), static_cast<std::ptrdiff_t>(size));
            // Writing to the last record shows that the array can be used up to its end.
            faces[count - 1].numVertices = 3;
            faces[count - 1].vertexIndices[2] = 9;
            EXPECT_EQ(faces[count - 1].vertexIndices[2], 9u);
            delete[] faces;
        }
    }
}

TEST(ZYKmesh, DestroyOnEmptyHolderLeavesNull)
{
    ZYKmesh* mesh = nullptr;
    // Both a pointer that is null and a null address of a pointer are accepted and do nothing.
    destroyMesh(&mesh);
    EXPECT_EQ(mesh, nullptr);
    destroyMesh(nullptr);
}

}  // namespace

namespace {

TEST(ZYKmesh, CopiesCarryVertexNormalsAndTheAnimatedMark)
{
    ZYKmesh* source = makeSquareMesh();
    EXPECT_EQ(source->vertexNormals, nullptr);
    EXPECT_EQ(source->animated, 0);
    // Unlike velocities, normals get no array from allocateMesh, so one is made here with an entry
    // per vertex. The test does not free it itself: the mesh takes it over.
    source->vertexNormals = new MgcVector3[source->numVertices];
    for (unsigned i = 0; i < source->numVertices; ++i) {
        source->vertexNormals[i] = MgcVector3(0, 0, 1);
    }
    source->hasVertexNormals = 1;
    source->animated = 1;

    ZYKmesh copy(*source);
    ASSERT_NE(copy.vertexNormals, nullptr);
    EXPECT_NE(copy.vertexNormals, source->vertexNormals);
    EXPECT_EQ(copy.vertexNormals[3], MgcVector3(0, 0, 1));
    EXPECT_EQ(copy.hasVertexNormals, 1);
    EXPECT_EQ(copy.animated, 1);

    // Assignment starts from a mesh with no normals, so it has to create the array and not merely
    // fill one.
    ZYKmesh assigned;
    assigned = *source;
    ASSERT_NE(assigned.vertexNormals, nullptr);
    EXPECT_NE(assigned.vertexNormals, source->vertexNormals);
    EXPECT_EQ(assigned.animated, 1);
    // The copy and the assigned mesh outlive the source and release their own arrays afterwards,
    // which would free memory twice if any were shared.
    destroyMesh(&source);
}

}  // namespace
