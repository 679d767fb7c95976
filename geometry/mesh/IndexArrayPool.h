#pragma once
// Index arrays of face records kept for reuse on the thread that released
// them. A shatter copies every kept face of the source into each cell and
// drops most of them again a few cuts later, so the same small sizes are
// made and freed by the million; a released array of a pooled size waits on
// a list of its size and the next request of that size takes it.
//
// Every array is made with new[] and may still be released with delete[] by
// anyone: the pool only delays that release. Its lists are chained through
// the arrays themselves, so giving an array back never allocates or fails.

#include <cstddef>
#include <cstdint>

namespace index_array_pool {

// An array of `count` zeroed entries (new[] when none of that size waits).
// Throws std::bad_alloc when memory runs out.
std::uint32_t* take(std::size_t count);

// Releases `array` (may be null), which holds at least `count` entries:
// kept for reuse when its size is pooled and its list has room, delete[]
// otherwise.
void giveBack(std::uint32_t* array, std::size_t count) noexcept;

// Frees every array this thread keeps.
void releaseKept() noexcept;

// Frees every array this thread keeps when it goes out of scope: declared
// before the meshes of a run of work, it runs after their destructors (which
// give their faces' arrays back) on every way out.
class KeptArraysRelease {
public:
    KeptArraysRelease() = default;
    ~KeptArraysRelease() { releaseKept(); }
    KeptArraysRelease(const KeptArraysRelease&) = delete;
    KeptArraysRelease& operator=(const KeptArraysRelease&) = delete;
};

// How many arrays this thread keeps.
std::size_t keptArrayCount() noexcept;

// The fewest entries of a pooled array (the entries that hold the link to
// the next kept array).
std::size_t smallestPooledSize() noexcept;

// While one lives, this thread keeps no array: what it kept is freed on
// construction and every array given back goes to delete[], so that every
// request of a run of work reaches the heap (for checks of failing
// allocations). Nests; keeping resumes as it was on destruction.
class KeepingOff {
public:
    KeepingOff() noexcept;
    ~KeepingOff();
    KeepingOff(const KeepingOff&) = delete;
    KeepingOff& operator=(const KeepingOff&) = delete;

private:
    bool wasOff;
};

}  // namespace index_array_pool
