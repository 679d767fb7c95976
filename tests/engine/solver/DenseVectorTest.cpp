/*
 * Checks a vector's allocation and release, range clearing, copying, norm and scaling against
 * small hand-worked values. Capacity is what the storage holds and size is the part in use; tests
 * that lower size on a full vector show which of the two an operation obeys. Owned vectors and
 * views go through the same copy.
 */
#include "engine/solver/DenseVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <vector>

namespace {

// Element i holds i + 1, so no element starts at zero and a copied value tells which position it
// came from.
DenseVector filled(int32_t n)
{
    DenseVector v(n);
    for (int32_t i = 0; i < n; ++i) {
        v[i] = double(i + 1);
    }
    return v;
}

}  // namespace

TEST(DenseVectorTest, AllocateGivesOwnedZeroedElements)
{
    DenseVector v;
    v.allocate(5);
    EXPECT_EQ(v.notOwner, 0);
    EXPECT_EQ(v.capacity, 5);
    EXPECT_EQ(v.size, 5);
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(v[i], 0.0);
    }
}

TEST(DenseVectorTest, NegativeSizeRaisesOutOfMemory)
{
    DenseVector v;
    EXPECT_THROW(v.allocate(-1), std::bad_alloc);
    // The failed allocation leaves the vector empty, with no storage to release.
    EXPECT_EQ(v.data, nullptr);
    EXPECT_THROW(newDenseVector(-3), std::bad_alloc);
}

TEST(DenseVectorTest, ReleaseEmptiesTheVector)
{
    DenseVector v = filled(4);
    v.release();
    EXPECT_EQ(v.data, nullptr);
    EXPECT_EQ(v.capacity, 0);
    EXPECT_EQ(v.size, 0);
}

TEST(DenseVectorTest, ZeroRangeIsInclusiveAndBoundedByCapacity)
{
    struct Case {
        int32_t from, to;
        int zeroed;
    };
    // The range is refused as a whole, not clipped: 3..6 on six elements leaves 3, 4 and 5
    // untouched as well.
    const Case cases[] = {
        {2, 4, 3},              // three elements
        {4, 2, 0},              // reversed range
        {3, 6, 0},              // reaches capacity
        {6, 6, 0},              // starts at capacity
        {0, 0, 1}, {-1, 2, 0},  // negative start
    };
    for (const Case& c : cases) {
        DenseVector v = filled(6);
        v.zeroRange(c.from, c.to);
        int zeros = 0;
        for (int32_t i = 0; i < 6; ++i) {
            zeros += v[i] == 0.0 ? 1 : 0;
        }
        EXPECT_EQ(zeros, c.zeroed) << c.from << ".." << c.to;
    }
}

TEST(DenseVectorTest, CopyToCopiesTheUsedPartOnly)
{
    DenseVector src = filled(4);
    // The fourth element, 4.0, is still in storage but no longer in use, so the copy must leave
    // the target's 7.0 in place.
    src.size = 3;
    DenseVector dst(4);
    dst[3] = 7.0;
    src.copyTo(dst);
    EXPECT_EQ(dst[0], 1.0);
    EXPECT_EQ(dst[2], 3.0);
    EXPECT_EQ(dst[3], 7.0);
}

TEST(DenseVectorTest, CopyToNeverWritesBeyondTheTargetCapacity)
{
    DenseVector src = filled(6);
    DenseVector dst(2);
    // The source uses six elements and the target holds two, so the copy ends after the second.
    src.copyTo(dst);
    EXPECT_EQ(dst[0], 1.0);
    EXPECT_EQ(dst[1], 2.0);
}

// Views into one storage copy element by element in ascending order,
// whatever their overlap: a target ahead of its source repeats the first
// elements, one behind it shifts them down; apart, the elements arrive as
// they were.
TEST(DenseVectorTest, CopyBetweenViewsOfOneStorageRunsInAscendingOrder)
{
    struct Case {
        int32_t from, to, count;
    };
    const Case cases[] = {{0, 2, 5}, {2, 0, 5}, {0, 1, 6}, {1, 0, 6}, {0, 5, 3}, {3, 3, 4}};
    for (const Case& c : cases) {
        DenseVector storage = filled(10);
        // The expected result comes from a plain ascending loop on a separate copy. For {0, 2, 5},
        // elements 2 to 6 become 1, 2, 1, 2, 1, because later steps read elements already
        // overwritten; a copy that preserved the source would give 1 to 5.
        std::vector<double> expected(storage.data, storage.data + 10);
        for (int32_t i = 0; i < c.count; ++i)
            expected[size_t(c.to + i)] = expected[size_t(c.from + i)];
        DenseVector src = DenseVector::view(storage.data + c.from, c.count, c.count);
        DenseVector dst = DenseVector::view(storage.data + c.to, c.count, c.count);
        src.copyTo(dst);
        for (int32_t i = 0; i < 10; ++i)
            EXPECT_EQ(storage[i], expected[size_t(i)]) << c.from << " -> " << c.to << ", element " << i;
    }
}

TEST(DenseVectorTest, Norm2AndScaleUseTheUsedPart)
{
    DenseVector v = filled(7);  // 1..7, squares sum to 140
    EXPECT_DOUBLE_EQ(v.norm2(), std::sqrt(140.0));
    v.size = 2;
    // Only 1 and 2 are in use now: 1 + 4 = 5.
    EXPECT_DOUBLE_EQ(v.norm2(), std::sqrt(5.0));
    v.scale(2.0);
    EXPECT_EQ(v[0], 2.0);
    EXPECT_EQ(v[1], 4.0);
    // Beyond size, so scaling leaves it at 3.
    EXPECT_EQ(v[2], 3.0);
}
