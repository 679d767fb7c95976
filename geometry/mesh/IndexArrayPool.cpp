#include "geometry/mesh/IndexArrayPool.h"

#include <algorithm>
#include <cstring>

namespace index_array_pool {

namespace {

// Sizes from kSmallestPooled to kLargestPooled entries are pooled: from the
// smallest array that holds the link to the next one, up to long faces.
static_assert(sizeof(std::uintptr_t) >= sizeof(std::uint32_t*), "a link fits where its address fits");
constexpr std::size_t kSmallestPooled = sizeof(std::uintptr_t) / sizeof(std::uint32_t);
constexpr std::size_t kLargestPooled = 32;
// Entries kept over all sizes (4 MiB of indices): enough for the faces one
// cell of a large source drops, without holding on to a whole mesh.
constexpr std::size_t kKeptEntries = std::size_t{1} << 20;

// Trivially destructible, so that the lists stay usable until the thread
// ends, also for the faces that other thread-local objects release in their
// destructors (they are freed directly once the lists are closed).
struct PooledArrayLists {
    std::uint32_t* head[kLargestPooled + 1];
    std::size_t keptEntries;
    bool registered;
    bool closed;
};

thread_local PooledArrayLists tPooledArrays{};

// Frees the kept arrays when the thread ends.
struct PooledArraysCloser {
    bool armed = false;
    ~PooledArraysCloser()
    {
        releaseKept();
        tPooledArrays.closed = true;
    }
};

thread_local PooledArraysCloser tPooledArraysCloser;

std::uint32_t* nextPooled(const std::uint32_t* array) noexcept
{
    std::uint32_t* next;
    std::memcpy(&next, array, sizeof next);
    return next;
}

void setNextPooled(std::uint32_t* array, std::uint32_t* next) noexcept
{
    std::memcpy(array, &next, sizeof next);
}

}  // namespace

std::uint32_t* take(std::size_t count)
{
    PooledArrayLists& lists = tPooledArrays;
    if (count >= kSmallestPooled && count <= kLargestPooled && lists.head[count] != nullptr) {
        std::uint32_t* array = lists.head[count];
        lists.head[count] = nextPooled(array);
        lists.keptEntries -= count;
        std::fill_n(array, count, 0u);
        return array;
    }
    return new std::uint32_t[count]();
}

void giveBack(std::uint32_t* array, std::size_t count) noexcept
{
    if (array == nullptr) {
        return;
    }
    PooledArrayLists& lists = tPooledArrays;
    if (count < kSmallestPooled || count > kLargestPooled || lists.closed || lists.keptEntries + count > kKeptEntries) {
        delete[] array;
        return;
    }
    if (!lists.registered) {
        // Makes the closer run at the thread's end.
        lists.registered = true;
        tPooledArraysCloser.armed = true;
    }
    setNextPooled(array, lists.head[count]);
    lists.head[count] = array;
    lists.keptEntries += count;
}

void releaseKept() noexcept
{
    PooledArrayLists& lists = tPooledArrays;
    for (std::size_t size = 0; size <= kLargestPooled; ++size) {
        while (lists.head[size] != nullptr) {
            std::uint32_t* array = lists.head[size];
            lists.head[size] = nextPooled(array);
            delete[] array;
        }
    }
    lists.keptEntries = 0;
}

}  // namespace index_array_pool
