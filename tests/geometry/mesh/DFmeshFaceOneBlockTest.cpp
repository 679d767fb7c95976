/*
 * Checks that a face's index arrays survive and are released correctly when they sit together in
 * one allocation, when each has its own, or when some were set from outside. Each test makes
 * faces, writes recognisable values into their arrays, then copies, moves, remakes, drops or ends
 * them and reads back entries, counts and capacities. Releases are mostly not asserted: a double
 * release or a leak shows only in the sanitizer build, so many steps matter for what happens at
 * the end of a scope. Later tests also remake arrays after release, on one thread and across
 * several, to show that reused memory starts zeroed and unshared.
 */
#include "geometry/mesh/ZYK_DFmesh.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "support/DFmeshFields.h"
#include <gtest/gtest.h>

// Faces whose arrays init, copyTo and resizeInOneBlock make in one
// allocation: every ending and every remaking releases them exactly once,
// arrays set from outside included (the sanitizer build checks), and the
// operations that keep entries keep them.
TEST(DFmeshFaceOneBlock, EveryEndingReleasesArraysMadeTogetherAndFromOutside)
{
    enum class Maker { Init, CopyTo, ResizeInOneBlock };
    // Each edit overwrites an array pointer without deleting what it held. That leaks nothing
    // here, because every maker places the arrays in one allocation that the face still has to
    // release as a whole.
    enum class Edit { None, EdgesFromOutside, UVsNulled, LastSlotFromOutside };
    enum class Ending { Destructor, Clear, Release, Resize, Reserve, CopyOnto, MovedOnto, Swapped, TakenByEmpty };
    // Gives the same contents whichever way the arrays were made. Four corners and four edges go
    // into room for five or six, so spare entries remain. The tens digit names the array: corner 2
    // holds 2, 12, 22 and 32 in the vertex and three UV arrays, and edge 2 holds 42. With three UV
    // sets, the first is in uvIndices and the others take extra slots 0 and 1.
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
    // Three makers, four edits and nine endings give 108 cases, each starting from a new face. The
    // trace prints the enum positions, counted from 0, to identify a failing case.
    for (const Maker maker : makers) {
        for (const Edit edit : edits) {
            for (const Ending ending : endings) {
                SCOPED_TRACE(testing::Message() << "maker " << static_cast<int>(maker) << ", edit "
                                                << static_cast<int>(edit) << ", ending " << static_cast<int>(ending));
                DFmeshFace face;
                make(face, maker);
                // The copy was asked for room for 6, more than the 4 corners and 4 edges it
                // carries, so it has 6 entries per array. The other two makers were asked for 5.
                ASSERT_EQ(face.indexCapacity, maker == Maker::CopyTo ? 6u : 5u);
                if (edit == Edit::EdgesFromOutside) {
                    // The first four values match those written by the maker, so the check after
                    // reserve can expect 40 + k whatever the edit was. The capacity is raised to 8
                    // along with the array, since it must describe the array now held.
                    face.edges = new std::uint32_t[8]{40, 41, 42, 43, 0, 0, 0, 0};
                    face.edgeCapacity = 8;
                } else if (edit == Edit::UVsNulled) {
                    face.uvIndices = nullptr;
                } else if (edit == Edit::LastSlotFromOutside) {
                    // Three UV sets use only extra slots 0 and 1, so this fills a slot that no set
                    // counts. The face still has to release it, which a release loop bounded by
                    // the number of sets would miss.
                    face.extraUVIndices[kExtraUVSlots - 1] = new std::uint32_t[face.indexCapacity]();
                }
                switch (ending) {
                // Nothing to do here: the face goes out of scope at the end of the loop body, and
                // its destructor does the releasing. The other cases end that way too, after their
                // own operation.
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
                    // Both sizes shrink, from three sets to one and from five or six entries to
                    // three, so extra slot 0 has to become null instead of keeping an array of the
                    // old size.
                    face.resize(3, 1);
                    EXPECT_EQ(face.indexCapacity, 3u);
                    EXPECT_EQ(face.extraUVIndices[0], nullptr);
                    break;
                case Ending::Reserve:
                    // Growing must keep the counts and the four entries of each array in use. An
                    // array that was null has nothing to keep and comes back zeroed, hence the 0
                    // expected for the nulled UVs. The last slot belongs to no set, so it is
                    // expected to be null even when an outside array was put there.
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
                    // The target still holds larger arrays for three sets. Copying a source with
                    // one set must release them and leave extra slot 0 null, so no UV set of the
                    // old contents stays behind.
                    other.copyTo(face);
                    EXPECT_EQ(face.numVertices, 3u);
                    EXPECT_EQ(face.extraUVIndices[0], nullptr);
                    break;
                }
                case Ending::MovedOnto: {
                    DFmeshFace other;
                    other.init(2, 1);
                    // The moved-in capacity of 2 replaces the old 5 or 6. The arrays the face held
                    // before have to be released in the course of the assignment or later, and the
                    // emptied source must not release those it gave away.
                    face = std::move(other);
                    EXPECT_EQ(face.indexCapacity, 2u);
                    break;
                }
                case Ending::Swapped: {
                    // The arrays change hands whole: the other face releases them.
                    DFmeshFace other;
                    other.resize(2, 1);
                    // The other face had room for only two entries, so reading entry 3 afterwards
                    // is valid only if it now holds the larger arrays. It ends at the close of
                    // this block, before the face does.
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
                    // Capacities, set count and array addresses are saved first, because taking
                    // the record zeroes the face's capacities and nulls its arrays. Comparing
                    // addresses afterwards proves that the arrays themselves moved and were not
                    // copied.
                    const std::uint32_t indexRoom = face.indexCapacity;
                    const std::uint32_t edgeRoom = face.edgeCapacity;
                    const std::uint8_t sets = face.numUVSets;
                    const std::uint32_t* const corners = face.vertexIndices;
                    const std::uint32_t* const edges = face.edges;
                    const std::uint32_t* const lastSlot = face.extraUVIndices[kExtraUVSlots - 1];
                    // The taker is destroyed at the end of this block while the face lives on to
                    // the end of the loop body. If both still referred to the same arrays, the
                    // face's destructor would release them a second time.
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
                    // The face gives up arrays, counts and capacities, but its normal, alive mark,
                    // shading index, flags, piece id and number of UV sets stay as they were.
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
    // The set counts cover both ends: with 0 sets uvIndices still exists and is written below, and
    // with 8 sets extra slots 0 to 6 are all in use.
    for (const unsigned sets : {0u, 1u, 2u, 8u}) {
        SCOPED_TRACE(sets);
        DFmeshFace source;
        source.resize(4, sets);
        // Three corners but four edges, while all four entries of every array are filled. The
        // fourth corner value, 4, lies past the corner count and must not reach the target,
        // whereas the fourth edge value, 24, must.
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
        // Room for 7 exceeds both counts, so every target array has a tail to check. Corner
        // entries read 1, 2, 3, 0, 0, 0, 0 and edge entries 21, 22, 23, 24, 0, 0, 0.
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
        // Set s is kept in slot s - 1, so the first unused slot is sets - 1: slot 1 for two sets
        // and slot 7 for eight. With 0 or 1 sets no extra slot is used and the check starts at
        // slot 0.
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
            // This replaces the third UV set's array. The face now mixes arrays of the one
            // allocation with two that have to be released singly, and dropArray has to tell them
            // apart.
            face.extraUVIndices[1] = new std::uint32_t[6]();
            break;
        }
        // The loop walks over the addresses of the pointer members, so that dropArray receives the
        // member itself and can null it. The arrays go one at a time: if the first drop released
        // the shared allocation, the later drops would be working with freed memory.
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
    // The fixed seed makes every run use the same 300 faces, so a failing trial number can be run
    // again.
    std::mt19937 random(20261216u);
    auto below = [&random](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        const unsigned sets = below(3);
        const std::uint32_t corners = below(7);
        // A face without corners gets 1 to 5 edges, so the larger of the two counts is never 0.
        // The capacity is then at least 1, and the checks below can demand arrays that are not
        // null.
        const std::uint32_t edgeCount = corners == 0 ? 1 + below(5) : below(8);
        const std::uint32_t spare = below(3);
        DFmeshFace source;
        source.resize(std::max(corners, edgeCount) + spare, sets);
        // Entries past the counts are filled as well. If one of the two copies took in a value
        // from beyond the counts and the other did not, the comparison up to the capacity would
        // show it.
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
        source.normal = Mgc::MgcVector3(0.5, -1.0, 2.0);
        // Room 0 selects the copyTo call without a room argument. It comes up in every third trial
        // and whenever the draw gives 0; otherwise the room is 1 to 11, which may be less than the
        // counts need.
        const std::uint32_t room = trial % 3 == 0 ? 0 : below(12);

        DFmeshFace empty;
        DFmeshFace holding;
        // The kind of arrays already held cycles with period 4 and the forced room of 0 with
        // period 3, so any 12 trials in a row combine each kind with that call.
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
        // Both faces get the same alive mark and normal beforehand, and the normal differs from
        // the source's. copyTo is expected to leave these two alone, which the last checks of the
        // trial confirm.
        for (DFmeshFace* face : {&empty, &holding}) {
            face->alive = 0;
            face->normal = Mgc::MgcVector3(1.0, 2.0, 3.0);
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
        // The new capacity is the largest of corners, edges and requested room; the source's spare
        // entries do not carry over. Two corners, five edges and room 3 give 5, even if the source
        // had room for 7.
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
            // Slot k belongs to set k + 1, so it is null exactly when k + 1 >= sets. With two
            // sets, slot 0 is filled and slot 1 onwards is null.
            ASSERT_EQ(empty.extraUVIndices[k] == nullptr, k + 1 >= sets);
            ASSERT_EQ(holding.extraUVIndices[k] == nullptr, k + 1 >= sets);
            if (empty.extraUVIndices[k] != nullptr) {
                EXPECT_TRUE(sameUpTo(empty.extraUVIndices[k], holding.extraUVIndices[k], empty.indexCapacity));
            }
        }
        EXPECT_EQ(empty.alive, 0);
        EXPECT_EQ(empty.normal, Mgc::MgcVector3(1.0, 2.0, 3.0));
        // The multi-UV bit is left out because the source's flags are random and may contradict
        // its number of sets. The other bits must arrive unchanged.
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
        // From the second round on, memory released by the round before may be handed out again
        // too, not only that of the 64 faces just released.
        for (int round = 0; round < 3; ++round) {
            std::vector<DFmeshFace> released(64);
            for (DFmeshFace& face : released) {
                face.init(5, static_cast<int>(sets));
                // Every entry is made nonzero before the release, so an array that comes back
                // without being cleared shows up in the checks for 0 below.
                std::fill_n(face.vertexIndices, 5, 0xDEADBEEFu);
                std::fill_n(face.uvIndices, 5, 0xDEADBEEFu);
                for (unsigned s = 1; s < sets; ++s)
                    std::fill_n(face.extraUVIndices[s - 1], 5, 0xDEADBEEFu);
                std::fill_n(face.edges, 5, 0xDEADBEEFu);
            }
            // Destroys all 64 faces and so releases their arrays. This has to come before the next
            // faces are made, or there would be no used memory to hand out again.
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
            // Room for 5 gives the copy the same sizes as the released faces. Only three entries
            // are copied, so entries 3 and 4 have to be zeroed by copyTo: the expected values are
            // 7, 8, 9, 0, 0.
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
    // The faces' arrays are released on a thread other than the one that made them. Joining at
    // once means the threads never touch the vector at the same time; only the order of making and
    // releasing is tested.
    std::thread([&made] { made.clear(); }).join();
    std::thread([] {
        // With 300 faces, more are made than the 200 just released, so reused memory alone cannot
        // serve them all.
        std::vector<DFmeshFace> faces(300);
        for (std::size_t i = 0; i < faces.size(); ++i) {
            faces[i].init(4, 1);
            std::fill_n(faces[i].vertexIndices, 4, static_cast<std::uint32_t>(i));
            std::fill_n(faces[i].edges, 4, static_cast<std::uint32_t>(i));
        }
        // Checking starts only after all faces are filled. If faces 7 and 250 shared an array,
        // face 7 would now read 250. The UV arrays were never written and must still be 0. A
        // failing ASSERT leaves this lambda only, not the whole test.
        for (std::size_t i = 0; i < faces.size(); ++i)
            for (std::uint32_t k = 0; k < 4; ++k) {
                ASSERT_EQ(faces[i].vertexIndices[k], i);
                ASSERT_EQ(faces[i].uvIndices[k], 0u);
                ASSERT_EQ(faces[i].edges[k], i);
            }
    }).join();
    // The second thread's faces ended with its vector, so this round can meet memory released
    // there. Only entry 3 is written, which leaves entry 0 to show that the arrays started zeroed.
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
