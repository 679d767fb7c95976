/*
 * Checks that index arrays drawn from a FaceArraySlab serve a face just as heap arrays do. Raw
 * blocks are tested first; after that, slabs are reached through the optional slab argument of
 * copyTo and copyReversedTo, with patternedFace supplying sources filled with random values. Slab
 * copies are compared field by field with copies made without a slab, and then faces are put
 * through each way of losing their arrays. A local slab is declared before the faces that draw
 * from it, so it outlives them. The last test uses the slab a mesh carries, where faces and slab
 * end together.
 */
#include "geometry/mesh/FaceArraySlab.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "geometry/cutting/ClipperFaceCopies.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "support/DFmeshFields.h"
#include <gtest/gtest.h>

namespace {

using Mgc::MgcVector3;

TEST(FaceArraySlab, HandsOutZeroedBlocksThatNeverOverlap)
{
    FaceArraySlab slab;
    std::vector<std::pair<std::uint32_t*, std::size_t>> blocks;
    // Small blocks, one larger than any chunk, and small ones again, each
    // written all over before the next is taken.
    const std::size_t sizes[] = {9, 1, 12, 3, 200000, 6, 4096, 9, 15};
    for (const std::size_t size : sizes) {
        std::uint32_t* block = slab.take(size);
        // The zero check also catches overlap: an entry shared with an earlier block would already
        // read 0xDEADBEEF.
        for (std::size_t k = 0; k < size; ++k) {
            ASSERT_EQ(block[k], 0u) << "block of " << size << ", entry " << k;
            block[k] = 0xDEADBEEFu;
        }
        blocks.emplace_back(block, size);
    }
    for (std::size_t a = 0; a < blocks.size(); ++a) {
        for (std::size_t b = a + 1; b < blocks.size(); ++b) {
            // Blocks are half-open ranges, so two that touch still count as apart: one of 9
            // entries at p and the next at p + 9 pass.
            const bool apart = blocks[a].first + blocks[a].second <= blocks[b].first ||
                               blocks[b].first + blocks[b].second <= blocks[a].first;
            EXPECT_TRUE(apart) << "blocks " << a << " and " << b;
        }
    }
    // The 200000 request alone sets this floor; the nine requests add up to 204151 entries.
    EXPECT_GE(slab.heldEntries(), std::size_t{200000});
}

// A face with `corners` corners and `edgeCount` edges over `sets` UV sets,
// every entry and mark set to something of its own.
DFmeshFace patternedFace(std::mt19937& random, unsigned sets, std::uint32_t corners, std::uint32_t edgeCount)
{
    DFmeshFace face;
    // Room is the larger of the two counts, at least 1, plus 0 to 2 spare entries: 4 corners and 6
    // edges give 6 to 8. The loop below bounds its writes to edges by indexCapacity too, so it
    // relies on resize giving both the same room.
    face.resize(std::max<std::uint32_t>({corners, edgeCount, 1}) + static_cast<std::uint32_t>(random() % 3), sets);
    for (std::uint32_t k = 0; k < face.indexCapacity; ++k) {
        face.vertexIndices[k] = random();
        face.uvIndices[k] = random();
        // Set 0 lives in uvIndices, so set s is stored at s - 1. With 0 or 1 sets this loop does
        // nothing, yet uvIndices is still filled.
        for (unsigned s = 1; s < sets; ++s)
            face.extraUVIndices[s - 1][k] = random();
        face.edges[k] = random();
    }
    face.numVertices = corners;
    face.numEdges = edgeCount;
    face.flags = static_cast<std::uint16_t>(random());
    face.pieceId = static_cast<std::uint16_t>(random());
    face.shadingIndex = static_cast<std::uint8_t>(random());
    face.normal = MgcVector3(0.25, -1.0, 3.0);
    face.alive = 1;
    return face;
}

TEST(FaceArraySlab, CopiesDrawnFromASlabEqualCopiesMadeOnTheHeap)
{
    // The fixed seed makes each trial repeatable, so the trial number in a failure message is
    // enough to find the case again.
    std::mt19937 random(20261217u);
    FaceArraySlab slab;
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        const unsigned sets = static_cast<unsigned>(random() % 4);
        const std::uint32_t corners = static_cast<std::uint32_t>(random() % 7);
        const std::uint32_t edgeCount = static_cast<std::uint32_t>(random() % 8);
        // Each third trial asks for no extra room; the others ask for 0 to 11 entries, which may
        // fall below or above the corner count.
        const std::uint32_t room = trial % 3 == 0 ? 0 : static_cast<std::uint32_t>(random() % 12);
        const DFmeshFace source = patternedFace(random, sets, corners, edgeCount);
        // Into an empty face and into one holding arrays, forward and reversed.
        for (int holding = 0; holding < 2; ++holding) {
            DFmeshFace onHeap;
            DFmeshFace inSlab;
            // Both targets now own arrays of four entries and two UV sets, so the copy has to
            // replace them, in one case with arrays from the slab.
            if (holding == 1) {
                onHeap.init(4, 2);
                inSlab.init(4, 2);
            }
            source.copyTo(onHeap, room);
            source.copyTo(inSlab, room, &slab);
            EXPECT_EQ(support::faceFieldDifference(onHeap, inSlab), "") << "holding " << holding;

            DFmeshFace reversedOnHeap;
            DFmeshFace reversedInSlab;
            copyReversedTo(source, reversedOnHeap);
            copyReversedTo(source, reversedInSlab, &slab);
            EXPECT_EQ(support::faceFieldDifference(reversedOnHeap, reversedInSlab), "");
        }
    }
}

// Every way a face lets go of arrays drawn from a slab leaves the slab's
// room alone (the heap never sees it; the sanitizer build checks that), and
// an array set on such a face from outside is still released.
TEST(FaceArraySlab, EveryEndingOfASlabFaceLeavesTheSlabAndReleasesOutsideArrays)
{
    enum class Ending { Destructor, Clear, Release, Resize, Reserve, CopyOnto, MovedOnto, MovedAway, TakenByEmpty };
    const Ending endings[] = {Ending::Destructor, Ending::Clear,     Ending::Release,
                              Ending::Resize,     Ending::Reserve,   Ending::CopyOnto,
                              Ending::MovedOnto,  Ending::MovedAway, Ending::TakenByEmpty};
    FaceArraySlab slab;
    std::mt19937 random(7u);
    for (const Ending ending : endings) {
        // The second pass gives the face mixed ownership: edges from new[] and its other arrays
        // from the slab.
        for (int outside = 0; outside < 2; ++outside) {
            SCOPED_TRACE(testing::Message() << "ending " << static_cast<int>(ending) << ", outside " << outside);
            const DFmeshFace source = patternedFace(random, 3, 4, 4);
            DFmeshFace face;
            source.copyTo(face, 6, &slab);
            if (outside == 1) {
                // The slab's array is given up before the pointer is overwritten. The new one has
                // six entries to match the room asked of copyTo: four counted edges and two zeros.
                face.dropArray(face.edges);
                face.edges = new std::uint32_t[6]{1, 2, 3, 4, 0, 0};
            }
            switch (ending) {
            // Nothing to do here: the face is destroyed at the end of the loop body, while the
            // slab is still alive.
            case Ending::Destructor: break;
            case Ending::Clear:
                face.clear();
                EXPECT_FALSE(holdsFaceArrays(face));
                break;
            case Ending::Release:
                face.release();
                face.release();  // twice is harmless
                EXPECT_FALSE(holdsFaceArrays(face));
                break;
            case Ending::Resize:
                face.resize(3, 1);
                EXPECT_EQ(face.indexCapacity, 3u);
                break;
            case Ending::Reserve:
                face.reserve(9, 3);
                // Stops the test before the loop below if the count was lost. Growing to nine
                // entries has to keep the four counted corners.
                ASSERT_EQ(face.numVertices, 4u);
                for (std::uint32_t k = 0; k < 4; ++k)
                    EXPECT_EQ(face.vertexIndices[k], source.vertexIndices[k]);
                break;
            case Ending::CopyOnto: {
                const DFmeshFace other = patternedFace(random, 1, 3, 3);
                // No slab is passed, so a face holding slab arrays receives a plain copy.
                other.copyTo(face);
                EXPECT_EQ(face.numVertices, 3u);
                break;
            }
            case Ending::MovedOnto: face = patternedFace(random, 2, 5, 5); break;
            case Ending::MovedAway: {
                DFmeshFace taker = patternedFace(random, 1, 3, 3);
                // The taker had three corners and arrays of its own. It dies at the end of this
                // block, so the slab arrays it received end in its destructor, not in that of
                // face.
                taker = std::move(face);
                EXPECT_EQ(taker.numVertices, 4u);
                break;
            }
            case Ending::TakenByEmpty: {
                DFmeshFace taker;
                // The taker is default-constructed and holds no arrays. The record passes over
                // whole: face is left without arrays and the taker reads the source's last corner.
                taker.takeRecordOfEmpty(face);
                EXPECT_FALSE(holdsFaceArrays(face));
                EXPECT_EQ(taker.vertexIndices[3], source.vertexIndices[3]);
                break;
            }
            }
        }
    }
}

TEST(FaceArraySlab, MeshFacesDrawnFromItsSlabGoWithTheMesh)
{
    std::mt19937 random(11u);
    auto mesh = std::make_unique<ZYK_DFmesh>();
    mesh->numFaces = 50;
    mesh->faces = new DFmeshFace[mesh->numFaces];
    std::set<std::uint32_t*> starts;
    for (std::uint32_t f = 0; f < mesh->numFaces; ++f) {
        // Sets run through 0 to 2 and corners through 3 to 6, so neighbouring faces ask the slab
        // for different sizes.
        const DFmeshFace source = patternedFace(random, f % 3, 3 + f % 4, 3 + f % 4);
        source.copyTo(mesh->faces[f], 0, &mesh->faceSlab());
        // The expected face is built on the heap inside the lambda. Its alive mark and normal are
        // taken from the slab face, so those two fields cannot make the comparison fail.
        EXPECT_EQ(support::faceFieldDifference(mesh->faces[f], [&] {
                      DFmeshFace heap;
                      source.copyTo(heap);
                      heap.alive = mesh->faces[f].alive;
                      heap.normal = mesh->faces[f].normal;
                      return heap;
                  }()),
                  "");
        starts.insert(mesh->faces[f].vertexIndices);
    }
    // Fifty distinct addresses are expected; two faces sharing a vertex array would leave fewer in
    // the set.
    EXPECT_EQ(starts.size(), std::size_t{mesh->numFaces});
    // A copy is deep and holds nothing of the slab; assigning over the mesh
    // lets the old faces go with the old slab.
    ZYK_DFmesh copy(*mesh);
    for (std::uint32_t f = 0; f < mesh->numFaces; ++f)
        EXPECT_EQ(starts.count(copy.faces[f].vertexIndices), 0u);
    *mesh = copy;
    for (std::uint32_t f = 0; f < mesh->numFaces; ++f)
        EXPECT_EQ(support::faceFieldDifference(mesh->faces[f], copy.faces[f]), "");
    // The mesh goes first while the copy is still alive, so the two must not share arrays.
    mesh.reset();
}

}  // namespace
