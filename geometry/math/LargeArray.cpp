#include "geometry/math/LargeArray.h"

#include <cstdlib>

#if defined(__linux__)
#include <stdlib.h>
#include <sys/mman.h>
#endif

void* largeArrayAllocate(std::size_t bytes) noexcept
{
    if (bytes == 0)
        bytes = 1;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes >= kLeastHugePageBlock && bytes <= std::numeric_limits<std::size_t>::max() - kHugePageBytes) {
        // Whole huge pages, so that the last one lies inside the block too.
        const std::size_t rounded = (bytes + (kHugePageBytes - 1)) & ~(kHugePageBytes - 1);
        void* block = nullptr;
        if (posix_memalign(&block, kHugePageBytes, rounded) != 0)
            return nullptr;
        // Only advice: refused, the block still serves in small pages.
        (void)madvise(block, rounded, MADV_HUGEPAGE);
        return block;
    }
#endif
    return std::malloc(bytes);
}

void largeArrayRelease(void* block) noexcept
{
    // Both kinds of block above are the C library's, released alike.
    std::free(block);
}
