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

}  // namespace index_array_pool
