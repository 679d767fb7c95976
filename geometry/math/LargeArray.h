#pragma once
// Memory for large arrays: the output records of a big hull, its working
// buffers.
//
// Fresh memory of tens of megabytes costs the kernel a page fault per 4 KB
// page the first time each page is written (a 100,000-point hull's output
// alone came to some 18,000 faults), and that cost grows with the bytes
// touched, not with the work done on them. On Linux a block of at least
// kLeastHugePageBlock bytes is therefore aligned to kHugePageBytes, sized up
// to a whole number of them and advised for transparent huge pages, which
// the kernel then faults in 2 MB at a time where it has them to give (with
// the system's huge pages switched off, or a kernel that refuses the advice,
// the block is used in small pages as before). Huge pages also spare the
// address translation of scattered look-ups into such arrays. Smaller
// blocks, and every block elsewhere, are plain malloc blocks.
//
// Either kind is let go with largeArrayRelease, never with delete or free
// by its caller: whoever takes a block from largeArrayAllocate gives it back
// there. The memory is not cleared (fresh pages are zero, reused ones are
// not).

#include <cstddef>
#include <limits>
#include <new>

// The size of a transparent huge page on the machines this is built for.
inline constexpr std::size_t kHugePageBytes = std::size_t{1} << 21;
// Blocks from this size up (one whole huge page) are advised for huge
// pages. Rounded up to whole pages, a block holds less than one huge page
// more than it asked for, backed whole once touched: from here up, at most
// the block's own size again. (From 4 MB up instead, the 20,000-point hull
// faulted 650 more times, in the same time.)
inline constexpr std::size_t kLeastHugePageBlock = kHugePageBytes;

// A block of `bytes` (0 taken as 1) aligned for any scalar; null when
// memory runs out.
void* largeArrayAllocate(std::size_t bytes) noexcept;
// Gives back a block of largeArrayAllocate (null is fine).
void largeArrayRelease(void* block) noexcept;

// A standard allocator over largeArrayAllocate, for the containers of large
// working buffers. Allocators compare equal: any one releases what another
// made.
template <class T>
struct LargeArrayAllocator {
    using value_type = T;

    LargeArrayAllocator() noexcept = default;
    template <class U>
    LargeArrayAllocator(const LargeArrayAllocator<U>&) noexcept
    {}

    static_assert(alignof(T) <= alignof(std::max_align_t), "blocks are aligned for scalars only");

    T* allocate(std::size_t count)
    {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        void* block = largeArrayAllocate(count * sizeof(T));
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t) noexcept { largeArrayRelease(block); }

    template <class U>
    bool operator==(const LargeArrayAllocator<U>&) const noexcept
    {
        return true;
    }
};
