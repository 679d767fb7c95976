#include "geometry/math/LargeArray.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

std::uintptr_t address(const void* block)
{
    return reinterpret_cast<std::uintptr_t>(block);
}

// Blocks on both sides of the huge-page size, and odd sizes past whole
// huge pages, are usable to their last byte, aligned for any scalar, and on
// Linux the large ones start on a huge page.
TEST(LargeArray, BlocksOfEverySizeAreUsableToTheEnd)
{
    const std::size_t sizes[] = {
        0, 1, 24, 4096, kLeastHugePageBlock - 1, kLeastHugePageBlock, 3 * kHugePageBytes + 5, 64 * kHugePageBytes + 1,
    };
    for (const std::size_t bytes : sizes) {
        SCOPED_TRACE(bytes);
        auto* block = static_cast<unsigned char*>(largeArrayAllocate(bytes));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(address(block) % alignof(std::max_align_t), 0u);
#if defined(__linux__)
        if (bytes >= kLeastHugePageBlock) {
            EXPECT_EQ(address(block) % kHugePageBytes, 0u);
        }
#endif
        const std::size_t used = bytes == 0 ? 1 : bytes;
        std::memset(block, 0x5A, used);
        block[used - 1] = 0xA5;
        EXPECT_EQ(block[0], used == 1 ? 0xA5 : 0x5A);
        EXPECT_EQ(block[used / 2], used == 1 ? 0xA5 : 0x5A);
        largeArrayRelease(block);
    }
    largeArrayRelease(nullptr);
}

// A container on the allocator keeps its contents as it grows from small
// blocks into huge-page ones and back through a copy.
TEST(LargeArray, ContainerGrowsAcrossTheThreshold)
{
    std::vector<std::uint64_t, LargeArrayAllocator<std::uint64_t>> values;
    const std::size_t count = 3 * kLeastHugePageBlock / sizeof(std::uint64_t);
    for (std::size_t i = 0; i < count; ++i)
        values.push_back(i * 2654435761u);
    std::vector<std::uint64_t, LargeArrayAllocator<std::uint64_t>> copy(values);
    values.clear();
    values.shrink_to_fit();
    ASSERT_EQ(copy.size(), count);
    for (std::size_t i = 0; i < count; i += 4099)
        EXPECT_EQ(copy[i], i * 2654435761u);
    EXPECT_EQ(copy.back(), (count - 1) * 2654435761u);
    // A count whose bytes overflow is refused before any memory is asked for.
    EXPECT_THROW(copy.get_allocator().allocate(~std::size_t{0} / 4), std::bad_alloc);
}

}  // namespace
