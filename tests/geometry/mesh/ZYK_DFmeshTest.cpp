#include "geometry/mesh/ZYK_DFmesh.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "support/DFmeshFields.h"
#include "support/TestMeshes.h"
#include <gtest/gtest.h>

namespace {

using Mgc::MgcVector3;

// Everything that a deep copy must reproduce, compared value by value.
void expectSameMesh(const ZYK_DFmesh& a, const ZYK_DFmesh& b)
{
    ASSERT_EQ(a.numVertices, b.numVertices);
    ASSERT_EQ(a.numFaces, b.numFaces);
    ASSERT_EQ(a.numUVs, b.numUVs);
    ASSERT_EQ(a.numUVSets, b.numUVSets);
    EXPECT_EQ(a.flags, b.flags);
    for (unsigned i = 0; i < a.numVertices; ++i) {
        EXPECT_EQ(a.vertices[i], b.vertices[i]);
        EXPECT_EQ(a.worldVertices[i], b.worldVertices[i]);
    }
    for (unsigned s = 0; s < a.numUVSets; ++s) {
        const MgcVector3* ua = s == 0 ? a.uvs : a.extraUVs[s - 1];
        const MgcVector3* ub = s == 0 ? b.uvs : b.extraUVs[s - 1];
        for (unsigned i = 0; i < a.numUVs; ++i) {
            EXPECT_EQ(ua[i], ub[i]);
        }
    }
    for (unsigned f = 0; f < a.numFaces; ++f) {
        const DFmeshFace& fa = a.faces[f];
        const DFmeshFace& fb = b.faces[f];
        ASSERT_EQ(fa.numVertices, fb.numVertices);
        ASSERT_EQ(fa.numEdges, fb.numEdges);
        EXPECT_EQ(fa.flags, fb.flags);
        EXPECT_EQ(fa.alive, fb.alive);
        EXPECT_EQ(fa.pieceId, fb.pieceId);
        EXPECT_EQ(fa.shadingIndex, fb.shadingIndex);
        for (unsigned k = 0; k < fa.numVertices; ++k) {
            EXPECT_EQ(fa.vertexIndices[k], fb.vertexIndices[k]);
            EXPECT_EQ(fa.uvIndices[k], fb.uvIndices[k]);
            for (unsigned s = 1; s < fa.numUVSets; ++s) {
                EXPECT_EQ(fa.extraUVIndices[s - 1][k], fb.extraUVIndices[s - 1][k]);
            }
        }
        for (unsigned k = 0; k < fa.numEdges; ++k) {
            EXPECT_EQ(fa.edges[k], fb.edges[k]);
        }
        EXPECT_EQ(a.faceNormals[f], b.faceNormals[f]);
        EXPECT_EQ(a.worldFaceNormals[f], b.worldFaceNormals[f]);
    }
}

// Changes every kind of data a copy might share with its source.
void scribble(ZYK_DFmesh& mesh)
{
    mesh.vertices[0] = MgcVector3(-9, -9, -9);
    mesh.worldVertices[1] = MgcVector3(-8, -8, -8);
    mesh.uvs[2] = MgcVector3(-7, -7, 0);
    mesh.extraUVs[0][3] = MgcVector3(-6, -6, 0);
    mesh.extraUVs[1][4] = MgcVector3(-5, -5, 0);
    mesh.faceNormals[0] = MgcVector3(1, 1, 1);
    DFmeshFace& face = mesh.faces[1];
    face.vertexIndices[0] = 7;
    face.uvIndices[1] = 7;
    face.extraUVIndices[0][2] = 7;
    face.extraUVIndices[1][3] = 7;
    face.edges[0] = 77;
    face.pieceId = 12;
    face.resize(9, 3);
}

TEST(ZYK_DFmesh, AllocateSizesUVSetsByCount)
{
    struct Case {
        unsigned numUVs;
        unsigned numUVSets;
        unsigned expectedSets;
        std::uint16_t expectedFlags;
        unsigned expectedExtraArrays;
    };
    const Case cases[] = {{0, 3, 0, 0, 0}, {10, 3, 3, 4, 2}, {10, 1, 1, 0, 0}, {10, 8, 8, 4, 7}};
    for (const Case& c : cases) {
        ZYK_DFmesh* mesh = allocateDFMesh(4, c.numUVs, 2, c.numUVSets);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->numUVSets, c.expectedSets);
        EXPECT_EQ(mesh->flags, c.expectedFlags);
        EXPECT_EQ(mesh->uvs != nullptr, c.numUVs != 0);
        for (unsigned k = 0; k < kExtraUVSlots; ++k) {
            EXPECT_EQ(mesh->extraUVs[k] != nullptr, k < c.expectedExtraArrays) << k;
            if (mesh->extraUVs[k] != nullptr) {
                EXPECT_EQ(mesh->extraUVs[k][c.numUVs - 1], MgcVector3(0, 0, 0));
            }
        }
        EXPECT_EQ(mesh->numFaces, 2u);
        EXPECT_EQ(mesh->faces[1].vertexIndices, nullptr);
        EXPECT_EQ(mesh->faces[1].alive, 0);
        EXPECT_EQ(mesh->vertexVelocities[3], MgcVector3(0, 0, 0));
        EXPECT_EQ(mesh->hasVertexVelocities, 0);
        destroyDFMesh(&mesh);
        EXPECT_EQ(mesh, nullptr);
    }
}

TEST(ZYK_DFmesh, AllocateRefusesZeroCountsAndTooManyUVSets)
{
    EXPECT_EQ(allocateDFMesh(0, 4, 2, 1), nullptr);
    EXPECT_EQ(allocateDFMesh(4, 4, 0, 1), nullptr);
    EXPECT_EQ(allocateDFMesh(4, 4, 2, 9), nullptr);
}

TEST(ZYK_DFmesh, ConstructorZeroesEverything)
{
    ZYK_DFmesh mesh;
    EXPECT_EQ(mesh.numFaces, 0u);
    EXPECT_EQ(mesh.numVertices, 0u);
    EXPECT_EQ(mesh.numUVs, 0u);
    EXPECT_EQ(mesh.faces, nullptr);
    EXPECT_EQ(mesh.vertices, nullptr);
    EXPECT_EQ(mesh.uvs, nullptr);
    for (unsigned k = 0; k < kExtraUVSlots; ++k) {
        EXPECT_EQ(mesh.extraUVs[k], nullptr);
    }
    EXPECT_EQ(mesh.vertexVelocities, nullptr);
    EXPECT_EQ(mesh.scale, MgcVector3(0, 0, 0));  // not identity
    EXPECT_EQ(mesh.rotation(0, 0), 0.0);
    EXPECT_EQ(mesh.radius, 0.0);
    EXPECT_EQ(mesh.worldRadius, 0.0);
    EXPECT_EQ(mesh.numPieces, 0);
    EXPECT_EQ(mesh.numUVSets, 0u);
    EXPECT_EQ(mesh.shardId, 0);
    EXPECT_EQ(mesh.flags, 0);
}

TEST(ZYK_DFmesh, FaceInitThenResizeForMoreUVSets)
{
    DFmeshFace face;
    face.init(6, 1);
    EXPECT_EQ(face.flags, 0);
    EXPECT_EQ(face.alive, 1);
    EXPECT_EQ(face.indexCapacity, 6u);
    EXPECT_EQ(face.edgeCapacity, 6u);
    EXPECT_EQ(face.numUVSets, 1);
    EXPECT_EQ(face.extraUVIndices[0], nullptr);

    face.numVertices = 3;
    face.numEdges = 3;
    face.resize(8, 3);
    EXPECT_EQ(face.flags, 4);
    ASSERT_NE(face.extraUVIndices[0], nullptr);
    ASSERT_NE(face.extraUVIndices[1], nullptr);
    EXPECT_EQ(face.extraUVIndices[2], nullptr);
    face.extraUVIndices[1][7] = 1;  // eight entries
    EXPECT_EQ(face.indexCapacity, 8u);
    EXPECT_EQ(face.edgeCapacity, 8u);
    EXPECT_EQ(face.numVertices, 0u);
    EXPECT_EQ(face.numEdges, 0u);
    EXPECT_EQ(face.numUVSets, 3);
    EXPECT_EQ(face.alive, 1);
}

TEST(ZYK_DFmesh, FaceInitWithSeveralSetsSetsExactlyFlagFour)
{
    DFmeshFace face;
    face.flags = 1 | 8;
    face.init(4, 2);
    EXPECT_EQ(face.flags, 4);
    EXPECT_NE(face.extraUVIndices[0], nullptr);
    EXPECT_EQ(face.extraUVIndices[1], nullptr);
}

TEST(ZYK_DFmeshFault, ResizeToOneUVSetClearsFlagFour)
{
    DFmeshFace face;
    face.init(4, 3);
    face.flags |= 8;
    face.resize(8, 1);
    EXPECT_EQ(face.flags, 8);  // bit 4 cleared with its arrays, the other bits kept
    EXPECT_EQ(face.extraUVIndices[0], nullptr);
    EXPECT_EQ(face.numUVSets, 1);
}

TEST(ZYK_DFmesh, ResizeWithZeroCapacityChangesNothing)
{
    DFmeshFace face;
    face.init(5, 2);
    face.numVertices = 2;
    const std::uint32_t* before = face.vertexIndices;
    face.resize(0, 3);
    EXPECT_EQ(face.vertexIndices, before);
    EXPECT_EQ(face.numVertices, 2u);
    EXPECT_EQ(face.numUVSets, 2);
    EXPECT_EQ(face.indexCapacity, 5u);
}

TEST(ZYK_DFmesh, ResizeKeepsAliveShadingPieceAndOtherFlags)
{
    DFmeshFace face;
    face.init(3, 1);
    face.alive = 0;
    face.pieceId = 4;
    face.shadingIndex = 2;
    face.flags = 1 | 16;
    face.resize(6, 2);
    EXPECT_EQ(face.alive, 0);
    EXPECT_EQ(face.pieceId, 4);
    EXPECT_EQ(face.shadingIndex, 2);
    EXPECT_EQ(face.flags, 1 | 4 | 16);
}

TEST(ZYK_DFmesh, CopyToCopiesCornersEdgesAndKeepsTargetAlive)
{
    DFmeshFace source;
    source.init(5, 2);
    for (unsigned k = 0; k < 5; ++k) {
        source.vertexIndices[k] = 10 + k;
        source.uvIndices[k] = 20 + k;
        source.extraUVIndices[0][k] = 30 + k;
    }
    source.edges[0] = 1;
    source.edges[1] = 2;
    source.edges[2] = 3;
    source.numVertices = 5;
    source.numEdges = 3;
    source.pieceId = 6;
    source.shadingIndex = 7;
    source.normal = MgcVector3(0, 0, 1);

    DFmeshFace target;
    target.init(2, 1);
    target.alive = 0;
    source.copyTo(target);
    EXPECT_EQ(target.indexCapacity, 5u);
    EXPECT_EQ(target.numVertices, 5u);
    EXPECT_EQ(target.numEdges, 3u);
    EXPECT_EQ(target.alive, 0);
    EXPECT_EQ(target.normal, MgcVector3(0, 0, 0));
    EXPECT_EQ(target.vertexIndices[4], 14u);
    EXPECT_EQ(target.uvIndices[0], 20u);
    EXPECT_EQ(target.extraUVIndices[0][3], 33u);
    EXPECT_EQ(target.edges[2], 3u);
    EXPECT_EQ(target.flags, 4);
    EXPECT_EQ(target.numUVSets, 2);
    EXPECT_EQ(target.pieceId, 6);
    EXPECT_EQ(target.shadingIndex, 7);
    EXPECT_NE(target.vertexIndices, source.vertexIndices);
}

TEST(ZYK_DFmesh, CopyToFromEmptyFaceKeepsTargetArrays)
{
    DFmeshFace source;
    source.init(3, 1);
    DFmeshFace target;
    target.init(6, 1);
    const std::uint32_t* before = target.vertexIndices;
    source.copyTo(target);
    EXPECT_EQ(target.vertexIndices, before);
    EXPECT_EQ(target.indexCapacity, 6u);
    EXPECT_EQ(target.numVertices, 0u);
}

TEST(ZYK_DFmesh, FaceCopyAndMoveAreDeep)
{
    DFmeshFace face;
    face.init(4, 3);
    face.numVertices = 4;
    for (unsigned k = 0; k < 4; ++k) {
        face.vertexIndices[k] = k;
        face.extraUVIndices[1][k] = 40 + k;
    }
    face.alive = 1;
    DFmeshFace copy(face);
    EXPECT_NE(copy.vertexIndices, face.vertexIndices);
    EXPECT_EQ(copy.extraUVIndices[1][3], 43u);
    copy.extraUVIndices[1][3] = 0;
    EXPECT_EQ(face.extraUVIndices[1][3], 43u);

    DFmeshFace moved(std::move(copy));
    EXPECT_EQ(moved.numVertices, 4u);
    EXPECT_EQ(copy.vertexIndices, nullptr);
    DFmeshFace assigned;
    assigned = face;
    EXPECT_EQ(assigned.vertexIndices[2], 2u);
    assigned = assigned;
    EXPECT_EQ(assigned.vertexIndices[2], 2u);
}

TEST(ZYK_DFmesh, ReleaseNullsArraysAndKeepsCounts)
{
    DFmeshFace face;
    face.init(4, 3);
    face.numVertices = 2;
    destroyDFmeshFace(&face);
    EXPECT_EQ(face.vertexIndices, nullptr);
    EXPECT_EQ(face.uvIndices, nullptr);
    EXPECT_EQ(face.extraUVIndices[0], nullptr);
    EXPECT_EQ(face.edges, nullptr);
    EXPECT_EQ(face.numVertices, 2u);
    EXPECT_EQ(face.indexCapacity, 4u);
    face.release();  // twice is harmless
}

TEST(ZYK_DFmesh, FaceHoldingOneArrayIsReleasedByEveryEnding)
{
    // A face holding a single array, in the last extra UV slot or as its
    // edges only, is ended by its destructor, by clear and by release; each
    // must free the array (the sanitizer build checks for leaks).
    enum class Held { LastExtraSlot, Edges };
    enum class Ending { Destructor, Clear, Release };
    const auto holdOne = [](DFmeshFace& face, Held held) {
        std::uint32_t* array = new std::uint32_t[4]();
        if (held == Held::LastExtraSlot) {
            face.extraUVIndices[kExtraUVSlots - 1] = array;
        } else {
            face.edges = array;
            face.numEdges = 3;
            face.edgeCapacity = 4;
        }
    };
    for (const Held held : {Held::LastExtraSlot, Held::Edges}) {
        for (const Ending ending : {Ending::Destructor, Ending::Clear, Ending::Release}) {
            SCOPED_TRACE(testing::Message()
                         << "held " << static_cast<int>(held) << ", ending " << static_cast<int>(ending));
            if (ending == Ending::Destructor) {
                DFmeshFace face;
                holdOne(face, held);
                EXPECT_TRUE(holdsFaceArrays(face));
                continue;
            }
            DFmeshFace face;
            holdOne(face, held);
            const std::uint32_t edgesBefore = face.numEdges;
            if (ending == Ending::Clear) {
                face.clear();
                EXPECT_EQ(face.numEdges, 0u);
            } else {
                face.release();
                EXPECT_EQ(face.numEdges, edgesBefore);
            }
            EXPECT_FALSE(holdsFaceArrays(face));
            EXPECT_EQ(face.extraUVIndices[kExtraUVSlots - 1], nullptr);
            EXPECT_EQ(face.edges, nullptr);
        }
    }
}

TEST(ZYK_DFmesh, FaceMovedOntoItselfKeepsArraysAndCounts)
{
    DFmeshFace face;
    face.init(5, 3);
    face.numVertices = 4;
    face.numEdges = 4;
    for (unsigned k = 0; k < 4; ++k) {
        face.vertexIndices[k] = k;
        face.uvIndices[k] = 10 + k;
        face.extraUVIndices[0][k] = 20 + k;
        face.extraUVIndices[1][k] = 30 + k;
        face.edges[k] = 40 + k;
    }
    face.pieceId = 6;
    const std::uint32_t* vertices = face.vertexIndices;
    const std::uint32_t* uvs = face.uvIndices;
    const std::uint32_t* extra0 = face.extraUVIndices[0];
    const std::uint32_t* extra1 = face.extraUVIndices[1];
    const std::uint32_t* edges = face.edges;

    DFmeshFace& same = face;
    face = std::move(same);

    EXPECT_EQ(face.vertexIndices, vertices);
    EXPECT_EQ(face.uvIndices, uvs);
    EXPECT_EQ(face.extraUVIndices[0], extra0);
    EXPECT_EQ(face.extraUVIndices[1], extra1);
    EXPECT_EQ(face.extraUVIndices[2], nullptr);
    EXPECT_EQ(face.edges, edges);
    EXPECT_EQ(face.numVertices, 4u);
    EXPECT_EQ(face.numEdges, 4u);
    EXPECT_EQ(face.indexCapacity, 5u);
    EXPECT_EQ(face.edgeCapacity, 5u);
    EXPECT_EQ(face.numUVSets, 3);
    EXPECT_EQ(face.flags, kFaceFlagMultiUV);
    EXPECT_EQ(face.alive, 1);
    EXPECT_EQ(face.pieceId, 6);
    for (unsigned k = 0; k < 4; ++k) {
        EXPECT_EQ(face.vertexIndices[k], k);
        EXPECT_EQ(face.uvIndices[k], 10 + k);
        EXPECT_EQ(face.extraUVIndices[0][k], 20 + k);
        EXPECT_EQ(face.extraUVIndices[1][k], 30 + k);
        EXPECT_EQ(face.edges[k], 40 + k);
    }
}

TEST(ZYK_DFmesh, CopyDFMeshIsDeepAndKeepsPlacementCentreAndRadius)
{
    ZYK_DFmesh* source = support::makeDFMesh(support::unitCube(), 3);
    source->faces[2].alive = 0;
    source->faces[3].pieceId = 2;
    source->numPieces = 2;
    source->shardId = 17;
    source->center = MgcVector3(0.5, 0.5, 0.5);
    source->radius = 0.9;
    source->worldCenter = MgcVector3(1, 2, 3);
    source->worldRadius = 1.5;
    source->translation = MgcVector3(4, 5, 6);

    ZYK_DFmesh* copy = copyDFMesh(source);
    ASSERT_NE(copy, nullptr);
    expectSameMesh(*source, *copy);
    EXPECT_EQ(copy->faces[2].alive, 0);
    EXPECT_EQ(copy->faces[3].pieceId, 2);
    EXPECT_EQ(copy->numPieces, 0);
    EXPECT_EQ(copy->shardId, 0);
    EXPECT_EQ(copy->center, MgcVector3(0.5, 0.5, 0.5));
    EXPECT_EQ(copy->radius, 0.9);
    EXPECT_EQ(copy->worldCenter, MgcVector3(1, 2, 3));
    EXPECT_EQ(copy->worldRadius, 1.5);
    EXPECT_EQ(copy->translation, MgcVector3(4, 5, 6));
    EXPECT_EQ(copy->scale, MgcVector3(1, 1, 1));
    EXPECT_EQ(copy->rotation(1, 1), 1.0);

    // Mutating the copy leaves the source unchanged.
    ZYK_DFmesh* pristine = copyDFMesh(source);
    scribble(*copy);
    expectSameMesh(*pristine, *source);
    destroyDFMesh(&copy);
    destroyDFMesh(&pristine);
    destroyDFMesh(&source);
}

TEST(ZYK_DFmeshFault, CopyDFMeshUsesEachFaceOwnUVSetCount)
{
    // A 3-set mesh in which one face carries only set 0 (and still the stale
    // bit 4 an older resize might leave): the copy must read no further sets of it.
    ZYK_DFmesh* source = support::makeDFMesh(support::unitCube(), 3);
    DFmeshFace& single = source->faces[4];
    single.resize(4, 1);
    single.flags |= 4;
    for (unsigned k = 0; k < 4; ++k) {
        single.vertexIndices[k] = k;
        single.uvIndices[k] = k;
    }
    single.numVertices = 4;

    ZYK_DFmesh* copy = copyDFMesh(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->faces[4].numUVSets, 1);
    EXPECT_EQ(copy->faces[4].extraUVIndices[0], nullptr);
    EXPECT_EQ(copy->faces[4].flags & 4, 0);
    EXPECT_EQ(copy->faces[4].uvIndices[3], 3u);
    EXPECT_EQ(copy->faces[0].numUVSets, 3);
    EXPECT_EQ(copy->faces[0].extraUVIndices[1][2], source->faces[0].extraUVIndices[1][2]);
    destroyDFMesh(&copy);
    destroyDFMesh(&source);
}

TEST(ZYK_DFmesh, CopyDFMeshOfEmptyOrNullIsNull)
{
    ZYK_DFmesh empty;
    EXPECT_EQ(copyDFMesh(&empty), nullptr);
    EXPECT_EQ(copyDFMesh(nullptr), nullptr);
}

TEST(ZYK_DFmeshFault, CopyConstructionOfThreeSetMeshIsDeep)
{
    ZYK_DFmesh* source = support::makeDFMesh(support::unitCube(), 3);
    source->numPieces = 2;
    source->shardId = 9;
    source->radius = 0.8;
    ZYK_DFmesh* pristine = copyDFMesh(source);
    {
        ZYK_DFmesh copy(*source);
        expectSameMesh(*source, copy);
        EXPECT_EQ(copy.numPieces, 2);
        EXPECT_EQ(copy.shardId, 9);
        EXPECT_EQ(copy.radius, 0.8);
        EXPECT_NE(copy.faces, source->faces);
        EXPECT_NE(copy.extraUVs[1], source->extraUVs[1]);
        scribble(copy);
    }
    expectSameMesh(*pristine, *source);
    destroyDFMesh(&pristine);
    destroyDFMesh(&source);
}

TEST(ZYK_DFmeshFault, AssignmentOfThreeSetMeshIsDeepAndReleasesOldArrays)
{
    ZYK_DFmesh* source = support::makeDFMesh(support::unitCube(), 3);
    ZYK_DFmesh* pristine = copyDFMesh(source);
    ZYK_DFmesh* target = support::makeDFMesh(support::unitSquare(), 2);
    *target = *source;
    expectSameMesh(*source, *target);
    scribble(*target);
    expectSameMesh(*pristine, *source);
    *target = *target;
    EXPECT_EQ(target->numFaces, 6u);
    destroyDFMesh(&target);
    destroyDFMesh(&pristine);
    destroyDFMesh(&source);
}

TEST(ZYK_DFmesh, DestroyReleasesFaceRecordsPastNumFaces)
{
    // The face array may hold more records than a later numFaces says; all
    // of them are released (the sanitizer build checks for leaks).
    ZYK_DFmesh* mesh = support::makeDFMesh(support::unitCube(), 2);
    mesh->numFaces = 2;
    destroyDFMesh(&mesh);
    EXPECT_EQ(mesh, nullptr);
    destroyDFMesh(&mesh);
    destroyDFMesh(nullptr);
}

// --- growing a face ----------------------------------------------------------

TEST(DFmeshFaceReserve, KeepsCornersAndEdges)
{
    DFmeshFace face;
    face.init(3, 1);
    for (unsigned k = 0; k < 3; ++k) {
        face.vertexIndices[k] = 5 + k;
        face.uvIndices[k] = 15 + k;
        face.edges[k] = 25 + k;
    }
    face.numVertices = 3;
    face.numEdges = 3;
    face.flags = 8;
    face.reserve(5, 1);
    EXPECT_EQ(face.indexCapacity, 5u);
    EXPECT_EQ(face.edgeCapacity, 5u);
    EXPECT_EQ(face.numVertices, 3u);
    EXPECT_EQ(face.numEdges, 3u);
    EXPECT_EQ(face.flags, 8);  // one UV set: flags untouched
    for (unsigned k = 0; k < 3; ++k) {
        EXPECT_EQ(face.vertexIndices[k], 5 + k);
        EXPECT_EQ(face.uvIndices[k], 15 + k);
        EXPECT_EQ(face.edges[k], 25 + k);
    }
    face.vertexIndices[4] = 1;
    face.edges[4] = 1;
}

TEST(DFmeshFaceReserve, FreshFaceGetsArraysForItsUVSets)
{
    DFmeshFace face;
    face.reserve(4, 2);
    ASSERT_NE(face.vertexIndices, nullptr);
    ASSERT_NE(face.uvIndices, nullptr);
    ASSERT_NE(face.extraUVIndices[0], nullptr);
    EXPECT_EQ(face.extraUVIndices[1], nullptr);
    ASSERT_NE(face.edges, nullptr);
    EXPECT_EQ(face.flags & 4, 4);
    EXPECT_EQ(face.numUVSets, 2);
    EXPECT_EQ(face.numVertices, 0u);
    EXPECT_EQ(face.numEdges, 0u);
    EXPECT_EQ(face.indexCapacity, 4u);
    face.extraUVIndices[0][3] = 1;
}

TEST(DFmeshFaceReserve, GrowsExistingAndMissingExtraSets)
{
    DFmeshFace face;
    face.init(2, 2);
    face.vertexIndices[0] = 1;
    face.vertexIndices[1] = 2;
    face.extraUVIndices[0][0] = 11;
    face.extraUVIndices[0][1] = 12;
    face.numVertices = 2;
    face.reserve(34, 3);
    EXPECT_EQ(face.extraUVIndices[0][1], 12u);
    ASSERT_NE(face.extraUVIndices[1], nullptr);
    face.extraUVIndices[1][33] = 1;
    EXPECT_EQ(face.numUVSets, 3);
    EXPECT_EQ(face.numVertices, 2u);
    EXPECT_EQ(face.vertexIndices[1], 2u);
}

TEST(DFmeshFaceReserve, NeverDropsHeldEntries)
{
    // A capacity below the counts is raised to them instead of losing corners.
    DFmeshFace face;
    face.init(6, 1);
    face.numVertices = 6;
    face.numEdges = 6;
    for (unsigned k = 0; k < 6; ++k) {
        face.vertexIndices[k] = k;
    }
    face.reserve(2, 1);
    EXPECT_EQ(face.indexCapacity, 6u);
    EXPECT_EQ(face.vertexIndices[5], 5u);
    face.reserve(-4, 1);
    EXPECT_EQ(face.indexCapacity, 6u);
}

TEST(DFmeshFaceReserve, FewerUVSetsDropsTheirArraysAndFlag)
{
    DFmeshFace face;
    face.init(4, 3);
    face.reserve(8, 1);
    EXPECT_EQ(face.extraUVIndices[0], nullptr);
    EXPECT_EQ(face.extraUVIndices[1], nullptr);
    EXPECT_EQ(face.flags & 4, 0);
    EXPECT_EQ(face.numUVSets, 1);
}

}  // namespace

// Faces whose arrays init, copyTo and resizeInOneBlock make in one
// allocation: every ending and every remaking releases them exactly once,
// arrays set from outside included (the sanitizer build checks), and the
// operations that keep entries keep them.
TEST(DFmeshFaceOneBlock, EveryEndingReleasesArraysMadeTogetherAndFromOutside)
{
    enum class Maker { Init, CopyTo, ResizeInOneBlock };
    enum class Edit { None, EdgesFromOutside, UVsNulled, LastSlotFromOutside };
    enum class Ending { Destructor, Clear, Release, Resize, Reserve, CopyOnto, MovedOnto, Swapped, TakenByEmpty };
    const auto make = [](DFmeshFace& face, Maker maker) {
        DFmeshFace source;
        switch (maker) {
        case Maker::Init: face.init(5, 3); break;
        case Maker::CopyTo:
            source.resize(5, 3);
            source.numVertices = 4;
            source.numEdges = 4;
            source.copyTo(face, 6);
            break;
        case Maker::ResizeInOneBlock: face.resizeInOneBlock(5, 3); break;
        }
        face.numVertices = 4;
        face.numEdges = 4;
        for (std::uint32_t k = 0; k < 4; ++k) {
            face.vertexIndices[k] = k;
            face.uvIndices[k] = 10 + k;
            face.extraUVIndices[0][k] = 20 + k;
            face.extraUVIndices[1][k] = 30 + k;
            face.edges[k] = 40 + k;
        }
    };
    const Maker makers[] = {Maker::Init, Maker::CopyTo, Maker::ResizeInOneBlock};
    const Edit edits[] = {Edit::None, Edit::EdgesFromOutside, Edit::UVsNulled, Edit::LastSlotFromOutside};
    const Ending endings[] = {Ending::Destructor, Ending::Clear,   Ending::Release,
                              Ending::Resize,     Ending::Reserve, Ending::CopyOnto,
                              Ending::MovedOnto,  Ending::Swapped, Ending::TakenByEmpty};
    for (const Maker maker : makers) {
        for (const Edit edit : edits) {
            for (const Ending ending : endings) {
                SCOPED_TRACE(testing::Message() << "maker " << static_cast<int>(maker) << ", edit "
                                                << static_cast<int>(edit) << ", ending " << static_cast<int>(ending));
                DFmeshFace face;
                make(face, maker);
                ASSERT_EQ(face.indexCapacity, maker == Maker::CopyTo ? 6u : 5u);
                if (edit == Edit::EdgesFromOutside) {
                    face.edges = new std::uint32_t[8]{40, 41, 42, 43, 0, 0, 0, 0};
                    face.edgeCapacity = 8;
                } else if (edit == Edit::UVsNulled) {
                    face.uvIndices = nullptr;
                } else if (edit == Edit::LastSlotFromOutside) {
                    face.extraUVIndices[kExtraUVSlots - 1] = new std::uint32_t[face.indexCapacity]();
                }
                switch (ending) {
                case Ending::Destructor: break;
                case Ending::Clear:
                    face.clear();
                    EXPECT_FALSE(holdsFaceArrays(face));
                    break;
                case Ending::Release:
                    face.release();
                    EXPECT_FALSE(holdsFaceArrays(face));
                    face.release();  // twice is harmless
                    break;
                case Ending::Resize:
                    face.resize(3, 1);
                    EXPECT_EQ(face.indexCapacity, 3u);
                    EXPECT_EQ(face.extraUVIndices[0], nullptr);
                    break;
                case Ending::Reserve:
                    face.reserve(9, 3);
                    ASSERT_EQ(face.indexCapacity, 9u);
                    ASSERT_EQ(face.numVertices, 4u);
                    ASSERT_EQ(face.numEdges, 4u);
                    for (std::uint32_t k = 0; k < 4; ++k) {
                        EXPECT_EQ(face.vertexIndices[k], k);
                        EXPECT_EQ(face.uvIndices[k], edit == Edit::UVsNulled ? 0u : 10 + k);
                        EXPECT_EQ(face.extraUVIndices[0][k], 20 + k);
                        EXPECT_EQ(face.extraUVIndices[1][k], 30 + k);
                        EXPECT_EQ(face.edges[k], 40 + k);
                    }
                    EXPECT_EQ(face.extraUVIndices[kExtraUVSlots - 1], nullptr);
                    break;
                case Ending::CopyOnto: {
                    DFmeshFace other;
                    other.resize(3, 1);
                    other.numVertices = 3;
                    other.copyTo(face);
                    EXPECT_EQ(face.numVertices, 3u);
                    EXPECT_EQ(face.extraUVIndices[0], nullptr);
                    break;
                }
                case Ending::MovedOnto: {
                    DFmeshFace other;
                    other.init(2, 1);
                    face = std::move(other);
                    EXPECT_EQ(face.indexCapacity, 2u);
                    break;
                }
                case Ending::Swapped: {
                    // The arrays change hands whole: the other face releases them.
                    DFmeshFace other;
                    other.resize(2, 1);
                    face.swapArrays(other);
                    EXPECT_EQ(other.vertexIndices[3], 3u);
                    EXPECT_EQ(other.edges[3], 40u + 3u);
                    break;
                }
                case Ending::TakenByEmpty: {
                    // The whole record changes hands: the taker releases the
                    // arrays; the face keeps only its marks.
                    face.pieceId = 7;
                    face.flags = 0x21;
                    face.normal = Mgc::MgcVector3(0.0, -1.0, 0.0);
                    face.alive = false;
                    face.shadingIndex = 5;
                    const std::uint32_t indexRoom = face.indexCapacity;
                    const std::uint32_t edgeRoom = face.edgeCapacity;
                    const std::uint8_t sets = face.numUVSets;
                    const std::uint32_t* const corners = face.vertexIndices;
                    const std::uint32_t* const edges = face.edges;
                    const std::uint32_t* const lastSlot = face.extraUVIndices[kExtraUVSlots - 1];
                    std::unique_ptr<DFmeshFace> taker(new DFmeshFace);
                    taker->takeRecordOfEmpty(face);
                    EXPECT_EQ(taker->vertexIndices, corners);
                    EXPECT_EQ(taker->edges, edges);
                    EXPECT_EQ(taker->numVertices, 4u);
                    EXPECT_EQ(taker->numEdges, 4u);
                    EXPECT_EQ(taker->indexCapacity, indexRoom);
                    EXPECT_EQ(taker->edgeCapacity, edgeRoom);
                    EXPECT_EQ(taker->numUVSets, sets);
                    EXPECT_EQ(taker->flags, 0x21);
                    EXPECT_EQ(taker->pieceId, 7);
                    EXPECT_EQ(taker->extraUVIndices[1][3], 33u);
                    EXPECT_EQ(taker->extraUVIndices[kExtraUVSlots - 1], lastSlot);
                    EXPECT_EQ(taker->normal, Mgc::MgcVector3(0.0, -1.0, 0.0));
                    EXPECT_FALSE(taker->alive);
                    EXPECT_EQ(taker->shadingIndex, 5);
                    EXPECT_FALSE(holdsFaceArrays(face));
                    EXPECT_EQ(face.normal, Mgc::MgcVector3(0.0, -1.0, 0.0));
                    EXPECT_FALSE(face.alive);
                    EXPECT_EQ(face.shadingIndex, 5);
                    EXPECT_EQ(face.numVertices, 0u);
                    EXPECT_EQ(face.numEdges, 0u);
                    EXPECT_EQ(face.indexCapacity, 0u);
                    EXPECT_EQ(face.edgeCapacity, 0u);
                    EXPECT_EQ(face.flags, 0x21);
                    EXPECT_EQ(face.pieceId, 7);
                    EXPECT_EQ(face.numUVSets, sets);
                    // The taker's arrays are its own: dropping one and
                    // remaking them release each exactly once.
                    taker->dropArray(taker->edges);
                    taker->resize(3, 1);
                    break;
                }
                }
            }
        }
    }
}

// The arrays made together hold what separate ones would: zeros past the
// copied entries, each array with room for the capacity.
TEST(DFmeshFaceOneBlock, CopyToFillsEveryArrayAsSeparateArraysWould)
{
    for (const unsigned sets : {0u, 1u, 2u, 8u}) {
        SCOPED_TRACE(sets);
        DFmeshFace source;
        source.resize(4, sets);
        source.numVertices = 3;
        source.numEdges = 4;
        for (std::uint32_t k = 0; k < 4; ++k) {
            source.vertexIndices[k] = 1 + k;
            source.uvIndices[k] = 11 + k;
            for (unsigned s = 1; s < sets; ++s) {
                source.extraUVIndices[s - 1][k] = 100 * s + k;
            }
            source.edges[k] = 21 + k;
        }
        DFmeshFace target;
        source.copyTo(target, 7);
        ASSERT_EQ(target.indexCapacity, 7u);
        ASSERT_EQ(target.edgeCapacity, 7u);
        for (std::uint32_t k = 0; k < 7; ++k) {
            EXPECT_EQ(target.vertexIndices[k], k < 3 ? 1 + k : 0u) << k;
            EXPECT_EQ(target.uvIndices[k], k < 3 ? 11 + k : 0u) << k;
            for (unsigned s = 1; s < sets; ++s) {
                EXPECT_EQ(target.extraUVIndices[s - 1][k], k < 3 ? 100 * s + k : 0u) << k;
            }
            EXPECT_EQ(target.edges[k], k < 4 ? 21 + k : 0u) << k;
        }
        for (unsigned s = sets > 1 ? sets - 1 : 0; s < kExtraUVSlots; ++s) {
            EXPECT_EQ(target.extraUVIndices[s], nullptr) << s;
        }
    }
}

TEST(DFmeshFaceOneBlock, DroppingAnArrayLetsGoOfItHoweverItWasMade)
{
    // Each array dropped on its own, then the face ended: an array of the one
    // allocation stays with it, any other is released (the sanitizer build
    // reports a wrong or double release, or a leak).
    enum class Made { Init, Resize, OneBlockResize, Copied, FromOutside };
    for (const Made made : {Made::Init, Made::Resize, Made::OneBlockResize, Made::Copied, Made::FromOutside}) {
        SCOPED_TRACE(static_cast<int>(made));
        DFmeshFace face;
        switch (made) {
        case Made::Init: face.init(6, 3); break;
        case Made::Resize: face.resize(6, 3); break;
        case Made::OneBlockResize: face.resizeInOneBlock(6, 3); break;
        case Made::Copied: {
            DFmeshFace source;
            source.resize(6, 3);
            source.numVertices = 4;
            source.copyTo(face);
            break;
        }
        case Made::FromOutside:
            face.init(6, 3);
            face.uvIndices = new std::uint32_t[6]();  // the block's UV array stays with the block
            face.extraUVIndices[1] = new std::uint32_t[6]();
            break;
        }
        for (std::uint32_t** array :
             {&face.vertexIndices, &face.uvIndices, &face.extraUVIndices[0], &face.extraUVIndices[1], &face.edges}) {
            face.dropArray(*array);
            EXPECT_EQ(*array, nullptr);
        }
        face.dropArray(face.extraUVIndices[5]);  // a null slot stays null
        EXPECT_EQ(face.extraUVIndices[5], nullptr);
        face.resize(3, 1);  // the face is made again after its arrays went
        EXPECT_NE(face.vertexIndices, nullptr);
    }
}

// Copying a face into an empty face gives what copying it into a face that
// already holds arrays gives (the old arrays released, new ones made): every
// count, capacity, mark and entry up to the capacities. The faces carry 0 to
// 2 UV sets, flags the UV sets do not match, more or fewer edges than
// corners and room beyond what they hold.
TEST(DFmeshFaceOneBlock, CopyIntoAnEmptyFaceEqualsCopyIntoAFaceHoldingArrays)
{
    enum class Held { Init, InitSeveralSets, Separate, CopiedWithCounts };
    std::mt19937 random(20261216u);
    auto below = [&random](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        const unsigned sets = below(3);
        const std::uint32_t corners = below(7);
        const std::uint32_t edgeCount = corners == 0 ? 1 + below(5) : below(8);
        const std::uint32_t spare = below(3);
        DFmeshFace source;
        source.resize(std::max(corners, edgeCount) + spare, sets);
        for (std::uint32_t k = 0; k < source.indexCapacity; ++k) {
            source.vertexIndices[k] = random();
            source.uvIndices[k] = random();
            for (unsigned s = 1; s < sets; ++s)
                source.extraUVIndices[s - 1][k] = random();
            source.edges[k] = random();
        }
        source.numVertices = corners;
        source.numEdges = edgeCount;
        // Any flags: the UV-set bit with or without the sets, other bits on.
        source.flags = static_cast<std::uint16_t>(random());
        source.pieceId = static_cast<std::uint16_t>(random());
        source.shadingIndex = static_cast<std::uint8_t>(random());
        source.normal = MgcVector3(0.5, -1.0, 2.0);
        const std::uint32_t room = trial % 3 == 0 ? 0 : below(12);

        DFmeshFace empty;
        DFmeshFace holding;
        switch (static_cast<Held>(trial % 4)) {
        case Held::Init: holding.init(3, 1); break;
        case Held::InitSeveralSets: holding.init(9, 3); break;
        case Held::Separate: holding.resize(2, 2); break;
        case Held::CopiedWithCounts: {
            DFmeshFace other;
            other.resize(5, 1);
            for (std::uint32_t k = 0; k < 5; ++k)
                other.vertexIndices[k] = other.uvIndices[k] = other.edges[k] = 77 + k;
            other.numVertices = 5;
            other.numEdges = 4;
            other.flags = 0x30;
            other.pieceId = 9;
            other.copyTo(holding, 6);
            break;
        }
        }
        for (DFmeshFace* face : {&empty, &holding}) {
            face->alive = 0;
            face->normal = MgcVector3(1.0, 2.0, 3.0);
        }
        if (room == 0) {
            source.copyTo(empty);
            source.copyTo(holding);
        } else {
            source.copyTo(empty, room);
            source.copyTo(holding, room);
        }

        EXPECT_EQ(support::faceFieldDifference(empty, holding), "");
        ASSERT_EQ(empty.indexCapacity, holding.indexCapacity);
        ASSERT_EQ(empty.edgeCapacity, holding.edgeCapacity);
        EXPECT_EQ(empty.indexCapacity, std::max({corners, edgeCount, room}));
        EXPECT_EQ(empty.numUVSets, sets);
        auto sameUpTo = [](const std::uint32_t* a, const std::uint32_t* b, std::uint32_t count) {
            return a != nullptr && b != nullptr && std::equal(a, a + count, b);
        };
        EXPECT_TRUE(sameUpTo(empty.vertexIndices, holding.vertexIndices, empty.indexCapacity));
        EXPECT_TRUE(sameUpTo(empty.uvIndices, holding.uvIndices, empty.indexCapacity));
        EXPECT_TRUE(sameUpTo(empty.edges, holding.edges, empty.edgeCapacity));
        for (unsigned k = 0; k < kExtraUVSlots; ++k) {
            SCOPED_TRACE(k);
            ASSERT_EQ(empty.extraUVIndices[k] == nullptr, k + 1 >= sets);
            ASSERT_EQ(holding.extraUVIndices[k] == nullptr, k + 1 >= sets);
            if (empty.extraUVIndices[k] != nullptr) {
                EXPECT_TRUE(sameUpTo(empty.extraUVIndices[k], holding.extraUVIndices[k], empty.indexCapacity));
            }
        }
        EXPECT_EQ(empty.alive, 0);
        EXPECT_EQ(empty.normal, MgcVector3(1.0, 2.0, 3.0));
        EXPECT_EQ(empty.flags & ~kFaceFlagMultiUV, source.flags & ~kFaceFlagMultiUV);
    }
}

// Face arrays released and made again (the same sizes, so the same blocks
// may come back) start zeroed past what is copied into them, whatever the
// released face held, for every UV-set count and for copies and fresh faces.
TEST(DFmeshFaceOneBlock, ArraysMadeAfterReleaseStartZeroed)
{
    for (const unsigned sets : {0u, 1u, 3u}) {
        SCOPED_TRACE(sets);
        for (int round = 0; round < 3; ++round) {
            std::vector<DFmeshFace> released(64);
            for (DFmeshFace& face : released) {
                face.init(5, static_cast<int>(sets));
                std::fill_n(face.vertexIndices, 5, 0xDEADBEEFu);
                std::fill_n(face.uvIndices, 5, 0xDEADBEEFu);
                for (unsigned s = 1; s < sets; ++s)
                    std::fill_n(face.extraUVIndices[s - 1], 5, 0xDEADBEEFu);
                std::fill_n(face.edges, 5, 0xDEADBEEFu);
            }
            released.clear();
            DFmeshFace fresh;
            fresh.init(5, static_cast<int>(sets));
            DFmeshFace source;
            source.init(3, static_cast<int>(sets));
            source.numVertices = 3;
            source.numEdges = 3;
            for (std::uint32_t k = 0; k < 3; ++k) {
                source.vertexIndices[k] = source.uvIndices[k] = source.edges[k] = 7 + k;
                for (unsigned s = 1; s < sets; ++s)
                    source.extraUVIndices[s - 1][k] = 7 + k;
            }
            DFmeshFace copy;
            source.copyTo(copy, 5);
            for (std::uint32_t k = 0; k < 5; ++k) {
                EXPECT_EQ(fresh.vertexIndices[k], 0u) << k;
                EXPECT_EQ(fresh.uvIndices[k], 0u) << k;
                EXPECT_EQ(fresh.edges[k], 0u) << k;
                EXPECT_EQ(copy.vertexIndices[k], k < 3 ? 7 + k : 0u) << k;
                EXPECT_EQ(copy.uvIndices[k], k < 3 ? 7 + k : 0u) << k;
                EXPECT_EQ(copy.edges[k], k < 3 ? 7 + k : 0u) << k;
                for (unsigned s = 1; s < sets; ++s) {
                    EXPECT_EQ(fresh.extraUVIndices[s - 1][k], 0u) << k;
                    EXPECT_EQ(copy.extraUVIndices[s - 1][k], k < 3 ? 7 + k : 0u) << k;
                }
            }
        }
    }
}

// Faces made on one thread and released on another, then made there, hold
// arrays of their own: every face's entries stay as written while the other
// faces are filled, and every face is released once.
TEST(DFmeshFaceOneBlock, FacesReleasedOnAnotherThreadKeepArraysApart)
{
    std::vector<DFmeshFace> made(200);
    for (DFmeshFace& face : made)
        face.init(4, 1);
    std::thread([&made] { made.clear(); }).join();
    std::thread([] {
        std::vector<DFmeshFace> faces(300);
        for (std::size_t i = 0; i < faces.size(); ++i) {
            faces[i].init(4, 1);
            std::fill_n(faces[i].vertexIndices, 4, static_cast<std::uint32_t>(i));
            std::fill_n(faces[i].edges, 4, static_cast<std::uint32_t>(i));
        }
        for (std::size_t i = 0; i < faces.size(); ++i)
            for (std::uint32_t k = 0; k < 4; ++k) {
                ASSERT_EQ(faces[i].vertexIndices[k], i);
                ASSERT_EQ(faces[i].uvIndices[k], 0u);
                ASSERT_EQ(faces[i].edges[k], i);
            }
    }).join();
    std::vector<DFmeshFace> again(200);
    for (std::size_t i = 0; i < again.size(); ++i) {
        again[i].init(4, 1);
        again[i].vertexIndices[3] = static_cast<std::uint32_t>(i);
    }
    for (std::size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].vertexIndices[0], 0u);
        EXPECT_EQ(again[i].vertexIndices[3], i);
    }
}
