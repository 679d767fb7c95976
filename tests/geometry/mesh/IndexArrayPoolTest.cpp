#include "geometry/mesh/IndexArrayPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "geometry/mesh/ZYK_DFmesh.h"

namespace {

bool allZero(const std::uint32_t* array, std::size_t count)
{
    return std::all_of(array, array + count, [](std::uint32_t v) { return v == 0; });
}

}  // namespace

// An array given back is taken again by the next request of its size, zeroed
// in every entry; sizes too small to hold the link, too large to keep, or of
// another size are never handed one of a different size.
TEST(IndexArrayPool, ArraysGivenBackComeBackZeroedAndOnlyForTheirSize)
{
    index_array_pool::releaseKept();
    const std::size_t sizes[] = {1, 2, 3, 5, 32, 33, 100};
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(testing::Message() << "size " << size);
        std::uint32_t* first = index_array_pool::take(size);
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(allZero(first, size));
        std::fill_n(first, size, 0xDEADBEEFu);
        index_array_pool::giveBack(first, size);

        // Another size does not take it (an array of a size not kept was
        // freed, and the heap may hand its place out again).
        const bool pooled = size >= 2 && size <= 32;
        std::uint32_t* other = index_array_pool::take(size + 1);
        if (pooled) {
            EXPECT_NE(other, first);
        }
        EXPECT_TRUE(allZero(other, size + 1));

        std::uint32_t* again = index_array_pool::take(size);
        EXPECT_TRUE(allZero(again, size));
        if (pooled) {
            EXPECT_EQ(again, first);
        }
        index_array_pool::giveBack(again, size);
        index_array_pool::giveBack(other, size + 1);
        index_array_pool::giveBack(nullptr, size);
    }
    index_array_pool::releaseKept();
    // Nothing kept: a fresh array, zeroed.
    std::uint32_t* fresh = index_array_pool::take(3);
    EXPECT_TRUE(allZero(fresh, 3));
    delete[] fresh;  // every array may still go by delete[]
}

// Face records release their arrays into the pool by their capacities and
// take them back when copied: a face copied over and over is the same face
// each time, also when the copy moves between faces that held arrays of
// other sizes, and on a thread of its own (whose kept arrays go with it).
TEST(IndexArrayPool, FacesReusingReleasedArraysAreCopiedExactly)
{
    const auto makeFace = [](std::uint32_t corners, unsigned sets) {
        DFmeshFace face;
        face.init(static_cast<int>(corners), static_cast<int>(sets));
        for (std::uint32_t c = 0; c < corners; ++c) {
            face.vertexIndices[c] = 10 + c;
            face.uvIndices[c] = 20 + c;
            face.edges[c] = 30 + c;
            for (unsigned s = 0; s + 1 < sets; ++s) {
                face.extraUVIndices[s][c] = 40 + 10 * s + c;
            }
        }
        face.numVertices = corners;
        face.numEdges = corners;
        return face;
    };
    // The copy as copyTo defines it: the counted entries of the source, the
    // rest of each array (of max(corners, room) entries) zero.
    const auto expectCopyOf = [](const DFmeshFace& copy, const DFmeshFace& source, std::uint32_t room) {
        const std::uint32_t n = source.numVertices;
        const std::uint32_t capacity = std::max(n, room);
        ASSERT_EQ(copy.numVertices, n);
        ASSERT_EQ(copy.numEdges, source.numEdges);
        ASSERT_EQ(copy.indexCapacity, capacity);
        ASSERT_EQ(copy.edgeCapacity, capacity);
        EXPECT_EQ(copy.numUVSets, source.numUVSets);
        EXPECT_EQ(copy.flags, source.flags);
        const auto matches = [&](const std::uint32_t* got, const std::uint32_t* want) {
            return std::equal(got, got + n, want) && allZero(got + n, capacity - n);
        };
        EXPECT_TRUE(matches(copy.vertexIndices, source.vertexIndices));
        EXPECT_TRUE(matches(copy.uvIndices, source.uvIndices));
        EXPECT_TRUE(matches(copy.edges, source.edges));
        for (unsigned s = 0; s < kExtraUVSlots; ++s) {
            if (s + 1 < source.numUVSets) {
                EXPECT_TRUE(matches(copy.extraUVIndices[s], source.extraUVIndices[s]));
            } else {
                EXPECT_EQ(copy.extraUVIndices[s], nullptr);
            }
        }
    };
    const auto run = [&] {
        const DFmeshFace sources[] = {makeFace(3, 1), makeFace(5, 3), makeFace(4, 1), makeFace(12, 2)};
        for (int round = 0; round < 3; ++round) {
            std::vector<DFmeshFace> copies(8);
            for (std::size_t i = 0; i < copies.size(); ++i) {
                const DFmeshFace& source = sources[(i + round) % 4];
                const std::uint32_t room = round == 1 ? source.numVertices + 2 : 0;
                source.copyTo(copies[i], room);
                expectCopyOf(copies[i], source, room);
            }
            // Moves between faces holding arrays of other sizes, then the
            // moved-from faces released: their arrays go back by their room.
            for (std::size_t i = 0; i + 1 < copies.size(); ++i) {
                DFmeshFace held;
                sources[i % 4].copyTo(held);
                held = std::move(copies[i]);
                copies[i] = std::move(copies[i + 1]);
                copies[i + 1] = std::move(held);
            }
        }
        index_array_pool::releaseKept();
    };
    run();
    std::thread(run).join();
}
