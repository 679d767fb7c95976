/*
 * Checks the ways one cutting face becomes another: reversed copy, conversion to and from the
 * engine's face record, and handing the index arrays over instead of copying them. makeFace builds
 * the sources with index values that tell which array and position they came from. The hand-over
 * tests first make a plain copy, then ask handsOverAsCopy whether the arrays may move, and compare
 * the outcome with that copy through expectSameAsCopy. The copy has to come first, because a
 * hand-over empties its source. The last test also runs the way back, from the filled target to
 * the emptied source.
 */
#include "geometry/cutting/ClipperFaceCopies.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace {

// Each list starts at its own base, so a wrong value in a failed check names the list and corner
// it was taken from: 12 is corner 2 of the vertex list, 32 is edge 2, and 201 is corner 1 of the
// third UV set.
DFmeshFace makeFace(unsigned corners, unsigned sets)
{
    DFmeshFace face;
    face.resize(corners, sets);
    for (unsigned k = 0; k < corners; ++k) {
        face.vertexIndices[k] = 10 + k;
        face.uvIndices[k] = 20 + k;
        face.edges[k] = 30 + k;
        // The first UV set lives in uvIndices, so set s goes to extra slot s - 1. With three sets,
        // slot 0 holds 100, 101 and so on, and slot 1 holds 200, 201 and so on; with one set this
        // loop does nothing.
        for (unsigned s = 1; s < sets; ++s) {
            face.extraUVIndices[s - 1][k] = 100 * s + k;
        }
    }
    face.numVertices = corners;
    face.numEdges = corners;
    // The cap flag is added to the flags rather than assigned, because a face with several UV sets
    // already carries kFaceFlagMultiUV here and the tests below rely on it.
    face.flags = static_cast<uint16_t>(face.flags | kFaceFlagCap);
    face.pieceId = 9;
    face.shadingIndex = 4;
    face.alive = 1;
    return face;
}

}  // namespace

TEST(ClipperFaceCopies, ReversedCopyReversesEveryListAndKeepsAttributes)
{
    const DFmeshFace source = makeFace(5, 3);
    DFmeshFace target;
    // Set to differ from the source's value of 1, so that a copied mark would show in the last
    // check.
    target.alive = 0;
    copyReversedTo(source, target);
    ASSERT_EQ(target.numVertices, 5u);
    ASSERT_EQ(target.numEdges, 5u);
    for (unsigned k = 0; k < 5; ++k) {
        // The source list is 10 to 14, so the reversed one runs from 14 at k = 0 down to 10 at k =
        // 4. The UV, edge and extra UV lists must turn round in the same way, or a corner would
        // lose its own UV.
        EXPECT_EQ(target.vertexIndices[k], 14 - k);
        EXPECT_EQ(target.uvIndices[k], 24 - k);
        EXPECT_EQ(target.edges[k], 34 - k);
        EXPECT_EQ(target.extraUVIndices[0][k], 104 - k);
        EXPECT_EQ(target.extraUVIndices[1][k], 204 - k);
    }
    EXPECT_EQ(target.flags, kFaceFlagCap | kFaceFlagMultiUV);
    EXPECT_EQ(target.numUVSets, 3);
    EXPECT_EQ(target.pieceId, 9);
    EXPECT_EQ(target.shadingIndex, 4);
    EXPECT_EQ(target.alive, 0);  // alive is not copied
}

TEST(ClipperFaceCopies, EngineFaceRoundTripMovesGroupAndPieceLabels)
{
    // Goes engine face, cutting face, engine face, and then through one more reversal. The first
    // step keeps the corner order, the second reverses it and the third undoes that, so the last
    // face can be compared with the first one directly.
    MeshFace mf;
    mf.numVertices = 4;
    mf.numEdges = 4;
    for (unsigned k = 0; k < 4; ++k) {
        mf.vertexIndices[k] = k;
        mf.uvIndices[k] = 7 + k;
        mf.edges[k] = 40 + k;
    }
    mf.flags = kFaceFlagHostCutFace;
    mf.groupId = 12;
    mf.shadingIndex = 2;
    DFmeshFace df;
    copyMeshFaceToDF(mf, df);
    EXPECT_EQ(df.numVertices, 4u);
    EXPECT_EQ(df.indexCapacity, 4u);
    EXPECT_EQ(df.numUVSets, 1);
    EXPECT_EQ(df.pieceId, 12);
    // Corner 3 still holds 7 + 3 = 10, which shows that this direction does not reverse the list.
    EXPECT_EQ(df.uvIndices[3], 10u);
    MeshFace back;
    // With true as the last argument the lists come out reversed: vertex 3, UV index 10 and edge
    // 43 move to the front, while the label 12 returns from pieceId to groupId.
    copyDFFaceToMeshFace(df, back, true);
    EXPECT_EQ(back.vertexIndices[0], 3u);
    EXPECT_EQ(back.uvIndices[0], 10u);
    EXPECT_EQ(back.edges[0], 43u);
    EXPECT_EQ(back.groupId, 12);
    EXPECT_EQ(back.flags, kFaceFlagHostCutFace);
    MeshFace reversedAgain;
    copyMeshFaceReversed(back, reversedAgain);
    for (unsigned k = 0; k < 4; ++k) {
        EXPECT_EQ(reversedAgain.vertexIndices[k], mf.vertexIndices[k]);
        EXPECT_EQ(reversedAgain.uvIndices[k], mf.uvIndices[k]);
    }
}

namespace {

// What copyTo makes of a constructed face, compared with what a hand-over
// (or the copy the write-back falls back to) made:
// every counted entry, the flags, the UV-set count and the other marks.
void expectSameAsCopy(const DFmeshFace& copied, const DFmeshFace& taken)
{
    // The counts are asserted, not just expected, because the loops below use them to index both
    // faces.
    ASSERT_EQ(taken.numVertices, copied.numVertices);
    ASSERT_EQ(taken.numEdges, copied.numEdges);
    EXPECT_EQ(taken.flags, copied.flags);
    EXPECT_EQ(taken.numUVSets, copied.numUVSets);
    EXPECT_EQ(taken.pieceId, copied.pieceId);
    EXPECT_EQ(taken.shadingIndex, copied.shadingIndex);
    EXPECT_EQ(taken.alive, copied.alive);
    EXPECT_EQ(taken.normal, copied.normal);
    // Room is compared with what the corners need and not with the copy's room, since a face that
    // took over arrays may hold more than a fresh copy. The edge room too is measured against the
    // corner count, not the edge count.
    EXPECT_GE(taken.indexCapacity, taken.numVertices);
    EXPECT_GE(taken.edgeCapacity, taken.numVertices);
    for (unsigned k = 0; k < copied.numEdges; ++k)
        EXPECT_EQ(taken.edges[k], copied.edges[k]);
    for (unsigned k = 0; k < copied.numVertices; ++k) {
        EXPECT_EQ(taken.vertexIndices[k], copied.vertexIndices[k]);
        EXPECT_EQ(taken.uvIndices[k], copied.uvIndices[k]);
    }
    for (unsigned s = 0; s < kExtraUVSlots; ++s) {
        // Both faces must use the same slots before any entry is read. The loop below tests only
        // the copy's pointer, so this assertion is what keeps it from reading a null array of the
        // other face.
        ASSERT_EQ(taken.extraUVIndices[s] != nullptr, copied.extraUVIndices[s] != nullptr) << "slot " << s;
        for (unsigned k = 0; copied.extraUVIndices[s] != nullptr && k < copied.numVertices; ++k)
            EXPECT_EQ(taken.extraUVIndices[s][k], copied.extraUVIndices[s][k]);
    }
}

}  // namespace

TEST(ClipperFaceCopies, HandingOverOrElseCopyingAFaceGivesWhatACopyGives)
{
    struct Case {
        const char* name;
        unsigned corners;
        unsigned sets;
        void (*shape)(DFmeshFace&);
        bool moves;  // the arrays are handed over (the source is emptied)
    };
    // The expected answer turns to false when a plain copy would differ from the bare arrays or
    // the arrays do not fit the counts: extra sets without their flag, a missing UV array, no
    // corners, or edge room for 3 with 4 corners.
    const Case cases[] = {
        {"one UV set", 4, 1, [](DFmeshFace&) {}, true},
        {"three UV sets", 5, 3, [](DFmeshFace&) {}, true},
        {"further sets not flagged", 5, 3,
         [](DFmeshFace& f) { f.flags = static_cast<uint16_t>(f.flags & ~kFaceFlagMultiUV); }, false},
        {"flag 4 with one set", 3, 1, [](DFmeshFace& f) { f.flags |= kFaceFlagMultiUV; }, true},
        {"more edges than corners", 3, 1, [](DFmeshFace& f) { f.numEdges = 2; }, true},
        {"no UV index array", 4, 1, [](DFmeshFace& f) { f.dropArray(f.uvIndices); }, false},
        {"no corners", 4, 1,
         [](DFmeshFace& f) {
             f.numVertices = 0;
             f.numEdges = 0;
         },
         false},
        {"corners past the edge room", 4, 1, [](DFmeshFace& f) { f.edgeCapacity = 3; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DFmeshFace source = makeFace(c.corners, c.sets);
        // A normal with three different components, so that a dropped or swapped one fails the
        // comparison.
        source.normal = Mgc::MgcVector3(1.0, 2.0, 3.0);
        c.shape(source);
        DFmeshFace copied;
        source.copyTo(copied);
        // As the working faces are loaded: handed over where that gives
        // what a copy gives, copied otherwise.
        DFmeshFace taken;
        const bool handsOver = handsOverAsCopy(source);
        // The decision is checked on its own, and the branch below then follows the actual answer,
        // so the comparison with the copy still runs if the expectation is wrong.
        EXPECT_EQ(handsOver, c.moves);
        if (handsOver)
            handOverFaceToEmpty(source, taken);
        else
            source.copyTo(taken);
        expectSameAsCopy(copied, taken);
        // A moved face must leave zero counts behind, since its arrays now belong to the other
        // face. A copied one keeps its corner count.
        if (c.moves) {
            EXPECT_EQ(source.numVertices, 0u);
            EXPECT_EQ(source.numEdges, 0u);
        } else {
            EXPECT_EQ(source.numVertices, copied.numVertices);
        }
    }
}

TEST(ClipperFaceCopies, HandsOverOnlyWhenTheExtraArraysAreExactlyThoseOfItsSets)
{
    // Edits of a face of 4 corners and `sets` UV sets, and whether its
    // arrays can then be handed over as a copy.
    enum class Edit { None, DropSlot, AddSlot, DropFlag, Empty };
    struct Case {
        unsigned sets;
        Edit edit;
        unsigned slot;
        bool handsOver;
    };
    // A face with n sets needs exactly slots 0 to n - 2 filled. Three sets use slots 0 and 1, so
    // dropping either or adding slot 2 or 7 spoils the match; eight sets use slots 0 to 6.
    // Dropping the flag matters for three sets but not for one, which has no extra arrays.
    const Case cases[] = {
        {1, Edit::None, 0, true},      {2, Edit::None, 0, true},      {8, Edit::None, 0, true},
        {3, Edit::DropSlot, 0, false}, {3, Edit::DropSlot, 1, false}, {8, Edit::DropSlot, 6, false},
        {1, Edit::AddSlot, 0, false},  {3, Edit::AddSlot, 2, false},  {3, Edit::AddSlot, 7, false},
        {3, Edit::DropFlag, 0, false}, {1, Edit::DropFlag, 0, true},  {2, Edit::Empty, 0, false},
        {1, Edit::AddSlot, 7, false},
    };
    for (const Case& c : cases) {
        DFmeshFace face = makeFace(4, c.sets);
        switch (c.edit) {
        case Edit::DropSlot: face.dropArray(face.extraUVIndices[c.slot]); break;
        // The added array is as long as the face's index room, so the slot looks like a properly
        // filled one and only its being there can change the answer.
        case Edit::AddSlot: face.extraUVIndices[c.slot] = new std::uint32_t[face.indexCapacity](); break;
        case Edit::DropFlag: face.flags = static_cast<std::uint16_t>(face.flags & ~kFaceFlagMultiUV); break;
        case Edit::Empty:
            face.numVertices = 0;
            face.numEdges = 0;
            break;
        case Edit::None: break;
        }
        EXPECT_EQ(handsOverAsCopy(face), c.handsOver) << c.sets << " " << static_cast<int>(c.edit) << " " << c.slot;
    }
}

TEST(ClipperFaceCopies, HandingOverToAnEmptyFaceMovesTheArraysAndGivingBackRestoresThem)
{
    // Faces that hand over: UV-set counts 1 to 8 (and a count past the
    // limit), with and without flag 4, fewer edges than corners.
    struct Case {
        unsigned corners;
        unsigned sets;
        unsigned edges;
        bool clearMultiUV;
        // Written over the face's own set count after it is built. The case with 200 really has
        // arrays for 8 sets, and must still hand over and match its copy.
        std::uint8_t declaredSets;
    };
    const Case cases[] = {
        {3, 1, 3, false, 1}, {4, 2, 4, false, 2}, {5, 8, 5, false, 8},
        {4, 1, 2, true, 1},  {6, 3, 6, false, 3}, {4, 8, 4, false, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.corners << " corners, " << c.sets << " sets");
        DFmeshFace source = makeFace(c.corners, c.sets);
        // Only the count is lowered, and the edge array keeps its length. In the case with 4
        // corners and 2 edges the whole array still has to move, with its full room.
        source.numEdges = c.edges;
        source.normal = Mgc::MgcVector3(1.0, -2.0, 3.0);
        if (c.clearMultiUV)
            source.flags = static_cast<std::uint16_t>(source.flags & ~kFaceFlagMultiUV);
        source.numUVSets = c.declaredSets;
        // The hand-over is tried only on faces that pass this check, so a refusal ends the test
        // here.
        ASSERT_TRUE(handsOverAsCopy(source));
        DFmeshFace copied;
        source.copyTo(copied);
        // The source's counts and marks (its arrays are compared by address).
        struct Marks {
            std::uint32_t numVertices, numEdges, indexCapacity, edgeCapacity;
            std::uint8_t numUVSets;
            std::uint16_t flags;
            decltype(source.pieceId) pieceId;
            decltype(source.shadingIndex) shadingIndex;
            decltype(source.alive) alive;
            Mgc::MgcVector3 normal;
        };
        const Marks before{source.numVertices, source.numEdges, source.indexCapacity, source.edgeCapacity,
                           source.numUVSets,   source.flags,    source.pieceId,       source.shadingIndex,
                           source.alive,       source.normal};
        const std::uint32_t* const corners = source.vertexIndices;
        const std::uint32_t* const uvs = source.uvIndices;
        const std::uint32_t* const edges = source.edges;
        // Addresses of unused slots are recorded as well, so that null slots must stay null in the
        // target and after the return.
        std::uint32_t* extras[kExtraUVSlots];
        for (unsigned s = 0; s < kExtraUVSlots; ++s)
            extras[s] = source.extraUVIndices[s];

        DFmeshFace target;
        handOverFaceToEmpty(source, target);
        // The target holds the source's own arrays, with their room, and
        // reads as the copy.
        EXPECT_EQ(target.vertexIndices, corners);
        EXPECT_EQ(target.uvIndices, uvs);
        EXPECT_EQ(target.edges, edges);
        for (unsigned s = 0; s < kExtraUVSlots; ++s)
            EXPECT_EQ(target.extraUVIndices[s], extras[s]) << "slot " << s;
        EXPECT_EQ(target.indexCapacity, before.indexCapacity);
        EXPECT_EQ(target.edgeCapacity, before.edgeCapacity);
        expectSameAsCopy(copied, target);
        // The source keeps no array, count or room, and its other marks.
        EXPECT_FALSE(holdsFaceArrays(source));
        // Counts and room must fall to zero along with the pointers, otherwise the source would
        // claim entries it no longer holds.
        EXPECT_EQ(source.numVertices, 0u);
        EXPECT_EQ(source.numEdges, 0u);
        EXPECT_EQ(source.indexCapacity, 0u);
        EXPECT_EQ(source.edgeCapacity, 0u);
        EXPECT_EQ(source.numUVSets, before.numUVSets);
        EXPECT_EQ(source.flags, before.flags);
        EXPECT_EQ(source.pieceId, before.pieceId);
        EXPECT_EQ(source.shadingIndex, before.shadingIndex);
        EXPECT_EQ(source.alive, before.alive);
        EXPECT_EQ(source.normal, before.normal);

        // Giving the face back restores the source's arrays, counts and room
        // and leaves the target without arrays.
        giveBackFace(target, source, c.edges);
        // The same addresses must come back, which rules out a return by copying.
        EXPECT_EQ(source.vertexIndices, corners);
        EXPECT_EQ(source.uvIndices, uvs);
        EXPECT_EQ(source.edges, edges);
        for (unsigned s = 0; s < kExtraUVSlots; ++s)
            EXPECT_EQ(source.extraUVIndices[s], extras[s]) << "slot " << s;
        EXPECT_EQ(source.numVertices, before.numVertices);
        // The edge count was passed to giveBackFace on its own, because it can differ from the
        // corner count: 2 edges against 4 corners in one case.
        EXPECT_EQ(source.numEdges, before.numEdges);
        EXPECT_EQ(source.indexCapacity, before.indexCapacity);
        EXPECT_EQ(source.edgeCapacity, before.edgeCapacity);
        EXPECT_FALSE(holdsFaceArrays(target));
        EXPECT_EQ(target.numVertices, 0u);
        EXPECT_EQ(target.numEdges, 0u);
    }
}
