/*
 * Checks who owns the arrays of ZYK_DFmesh and DFmeshFace and what happens to them on allocation,
 * growth, copy, move and release. UV set 0 has its own array and further sets sit in numbered
 * extra slots, with flag bit 4 marking more than one set, so many tests check arrays, set count
 * and flag together. Deep copies are tested by damaging the copy with scribble and comparing the
 * source with an earlier copy through expectSameMesh. Meshes made by the allocating functions are
 * raw pointers that a test ends with destroyDFMesh.
 */
#include "geometry/mesh/ZYK_DFmesh.h"

#include <cstdint>
#include <utility>

#include "support/TestMeshes.h"
#include <gtest/gtest.h>

namespace {

using Mgc::MgcVector3;

// Everything that a deep copy must reproduce, compared value by value.
void expectSameMesh(const ZYK_DFmesh& a, const ZYK_DFmesh& b)
{
    // The counts are asserted, not just expected, because the loops below use those of a to index
    // both meshes. A failed ASSERT leaves only this helper; the calling test goes on.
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
        // Set 0 lives in uvs and set s in extraUVs[s - 1], so three sets use uvs and extra slots 0
        // and 1.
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
            // Bounded by the face's own set count, not the mesh's, since a face may carry fewer
            // sets and then has null extra arrays.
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
    // The mesh must have three UV sets, at least five UVs and a second face with four corners; the
    // unit cube with three sets is what the tests pass in.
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
    // Comes last, because resize replaces the arrays written above. If the copy shared them with
    // its source, this would also free the source's arrays.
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
    // Without UV coordinates the requested sets are dropped to 0. Otherwise the first set goes to
    // uvs and the rest to extra arrays, so 3 sets need 2 extras and 8 need 7. The flag value 4
    // appears only from two sets up.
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
                // Looks at the last entry, so an array that is too short or not zeroed to its end
                // is noticed.
                EXPECT_EQ(mesh->extraUVs[k][c.numUVs - 1], MgcVector3(0, 0, 0));
            }
        }
        EXPECT_EQ(mesh->numFaces, 2u);
        // Allocation makes the face records but not their index arrays; a face needs init, resize
        // or reserve before its corners are written.
        EXPECT_EQ(mesh->faces[1].vertexIndices, nullptr);
        EXPECT_EQ(mesh->faces[1].alive, 0);
        // The velocity array exists and is zeroed from the start, while hasVertexVelocities stays
        // 0 until something sets it.
        EXPECT_EQ(mesh->vertexVelocities[3], MgcVector3(0, 0, 0));
        EXPECT_EQ(mesh->hasVertexVelocities, 0);
        destroyDFMesh(&mesh);
        EXPECT_EQ(mesh, nullptr);
    }
}

TEST(ZYK_DFmesh, AllocateRefusesZeroCountsAndTooManyUVSets)
{
    // Zero vertices or zero faces give null, while zero UVs are accepted, as the test above shows.
    // Nine sets are one more than uvs and the extra slots can hold.
    EXPECT_EQ(allocateDFMesh(0, 4, 2, 1), nullptr);
    EXPECT_EQ(allocateDFMesh(4, 4, 0, 1), nullptr);
    EXPECT_EQ(allocateDFMesh(4, 4, 2, 9), nullptr);
}

// Zero counts go together with null arrays. Scale and rotation are zero too, so a default-built
// mesh has no meaningful placement until one is assigned.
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

    // The counts are made non-zero so that the check below can tell that resize resets them.
    face.numVertices = 3;
    face.numEdges = 3;
    face.resize(8, 3);
    EXPECT_EQ(face.flags, 4);
    ASSERT_NE(face.extraUVIndices[0], nullptr);
    ASSERT_NE(face.extraUVIndices[1], nullptr);
    EXPECT_EQ(face.extraUVIndices[2], nullptr);
    // Writes the last slot, so a memory checker would catch an array made for the old capacity of
    // 6.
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
    // init assigns the flags instead of adding to them: 9 goes in and exactly 4 comes out, not 13.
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
    // The flags are now 4 | 8 = 12. Going down to one set must remove only the 4, because a flag
    // left behind would promise extra arrays that are gone.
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
    // Zero capacity makes the whole call a no-op, so even the requested change from 2 to 3 sets is
    // ignored.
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
    // Bits 1 and 16 have nothing to do with UV sets; growing to two sets adds 4 and gives 21.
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
    // Each array gets its own number range, so a copy that mixed up two arrays would show: corner
    // 4 must read 14, and extra UV 3 must read 33.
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
    // Differs from the value init gave, to show that copyTo leaves the target's own alive value in
    // place.
    target.alive = 0;
    source.copyTo(target);
    EXPECT_EQ(target.indexCapacity, 5u);
    EXPECT_EQ(target.numVertices, 5u);
    EXPECT_EQ(target.numEdges, 3u);
    EXPECT_EQ(target.alive, 0);
    // The normal is not carried over either: the source has (0, 0, 1) and the target keeps zero.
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

// A source with no corners sets the target's count to 0 but neither frees nor shrinks its arrays,
// so the capacity stays 6 instead of becoming 3.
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
    // Changing the copy and reading the original shows that the extra UV arrays are separate too.
    copy.extraUVIndices[1][3] = 0;
    EXPECT_EQ(face.extraUVIndices[1][3], 43u);

    DFmeshFace moved(std::move(copy));
    EXPECT_EQ(moved.numVertices, 4u);
    // A move hands the arrays over and must leave null behind, or both destructors would free the
    // same memory.
    EXPECT_EQ(copy.vertexIndices, nullptr);
    DFmeshFace assigned;
    assigned = face;
    EXPECT_EQ(assigned.vertexIndices[2], 2u);
    // Self-assignment must not free the arrays before reading them.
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
    // release frees the arrays but leaves the counts, so after it numVertices must not be used to
    // index the face. clear, tested below, resets the edge count as well.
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
    // Sets one array and leaves the rest null, so an ending that judged by vertexIndices alone
    // whether there is anything to free would miss it.
    const auto holdOne = [](DFmeshFace& face, Held held) {
        std::uint32_t* array = new std::uint32_t[4]();
        if (held == Held::LastExtraSlot) {
            face.extraUVIndices[kExtraUVSlots - 1] = array;
        } else {
            face.edges = array;
            // A non-zero count lets the checks below tell clear, which resets it, from release,
            // which keeps it.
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
                // The face is destroyed on leaving this block, so there is nothing left to
                // inspect; only a leak check can judge this case.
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
    // Four entries in arrays with room for five, so counts and capacities can be told apart
    // afterwards.
    face.numEdges = 4;
    for (unsigned k = 0; k < 4; ++k) {
        face.vertexIndices[k] = k;
        face.uvIndices[k] = 10 + k;
        face.extraUVIndices[0][k] = 20 + k;
        face.extraUVIndices[1][k] = 30 + k;
        face.edges[k] = 40 + k;
    }
    face.pieceId = 6;
    // The addresses are kept because equal contents are not enough: the face must still hold the
    // very same arrays.
    const std::uint32_t* vertices = face.vertexIndices;
    const std::uint32_t* uvs = face.uvIndices;
    const std::uint32_t* extra0 = face.extraUVIndices[0];
    const std::uint32_t* extra1 = face.extraUVIndices[1];
    const std::uint32_t* edges = face.edges;

    DFmeshFace& same = face;
    // Source and target are one object here. A move assignment that released its target first, or
    // nulled its source last, would lose the arrays.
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

    // copyDFMesh keeps placement, centres and radii but sets numPieces and shardId back to 0. The
    // copy constructor, tested further down, keeps both, so the two ways of copying are not
    // interchangeable.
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
    // The second copy was taken before this damage, so it still shows what the source must look
    // like.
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
    // resize drops the extra arrays and resets the corner count, which is why the indices and
    // numVertices are filled in again below.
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
    // The copy derives the flag from the face's set count of 1, so the stale bit does not travel
    // with it.
    EXPECT_EQ(copy->faces[4].flags & 4, 0);
    EXPECT_EQ(copy->faces[4].uvIndices[3], 3u);
    EXPECT_EQ(copy->faces[0].numUVSets, 3);
    // The other faces must still be copied with their three sets.
    EXPECT_EQ(copy->faces[0].extraUVIndices[1][2], source->faces[0].extraUVIndices[1][2]);
    destroyDFMesh(&copy);
    destroyDFMesh(&source);
}

TEST(ZYK_DFmesh, CopyDFMeshOfEmptyOrNullIsNull)
{
    // A default-built mesh has no vertices or faces, counts for which allocateDFMesh returns null
    // as well.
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
        // The copy lives on the stack and is destroyed at the end of this block. The comparison
        // after it therefore also shows that its destructor left the source's arrays alone.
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
    // The target starts with another shape and two sets instead of three, so the assignment has to
    // replace its arrays rather than write into them.
    ZYK_DFmesh* target = support::makeDFMesh(support::unitSquare(), 2);
    *target = *source;
    expectSameMesh(*source, *target);
    scribble(*target);
    expectSameMesh(*pristine, *source);
    *target = *target;
    // After self-assignment the six cube faces must still be there.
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
    // The cube has six face records, so four of them now lie beyond numFaces, yet their arrays
    // still have to be freed.
    mesh->numFaces = 2;
    destroyDFMesh(&mesh);
    EXPECT_EQ(mesh, nullptr);
    // The pointer is null after the first call, so destroying again does nothing; a null address
    // is accepted too.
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
    // reserve keeps corners, edges and counts when it grows the arrays, unlike resize, which
    // resets the counts.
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
    // The writes to slot 4 use the added room and would overrun arrays still sized for 3.
    face.vertexIndices[4] = 1;
    face.edges[4] = 1;
}

TEST(DFmeshFaceReserve, FreshFaceGetsArraysForItsUVSets)
{
    DFmeshFace face;
    // No init came before, so reserve itself has to create the arrays, the set count and flag 4.
    // The counts stay 0, because capacity alone adds no corners.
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
    // Extra slot 0 already exists and has to be enlarged with its entries kept, while slot 1 is
    // missing and has to be created at the full 34 entries.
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
    // Six corners are held, so a request for 2 is treated as 6 and corner 5 survives.
    face.reserve(2, 1);
    EXPECT_EQ(face.indexCapacity, 6u);
    EXPECT_EQ(face.vertexIndices[5], 5u);
    // A negative capacity counts as too small and is raised as well; it must not wrap to a huge
    // unsigned size.
    face.reserve(-4, 1);
    EXPECT_EQ(face.indexCapacity, 6u);
}

TEST(DFmeshFaceReserve, FewerUVSetsDropsTheirArraysAndFlag)
{
    DFmeshFace face;
    face.init(4, 3);
    // The capacity grows while the set count falls from 3 to 1, so one call must enlarge the base
    // arrays, free both extra ones and clear flag 4.
    face.reserve(8, 1);
    EXPECT_EQ(face.extraUVIndices[0], nullptr);
    EXPECT_EQ(face.extraUVIndices[1], nullptr);
    EXPECT_EQ(face.flags & 4, 0);
    EXPECT_EQ(face.numUVSets, 1);
}

}  // namespace
