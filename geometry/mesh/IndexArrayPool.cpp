#include "geometry/mesh/IndexArrayPool.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define ZYK_POOL_POISONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZYK_POOL_POISONS 1
#endif
#endif

#if defined(ZYK_POOL_POISONS)
#include <sanitizer/asan_interface.h>
#endif

namespace index_array_pool {

namespace {

// A kept array holds the link to the next kept array of its size in its
// first entries, so the smallest pooled size is the fewest entries that hold
// a pointer; sizes up to kLargestPooled (long faces) are pooled.
constexpr std::size_t kSmallestPooled = (sizeof(std::uint32_t*) + sizeof(std::uint32_t) - 1) / sizeof(std::uint32_t);
static_assert(kSmallestPooled * sizeof(std::uint32_t) >= sizeof(std::uint32_t*), "a link fits in a pooled array");
constexpr std::size_t kLargestPooled = 32;
// Entries kept over all sizes: enough for the faces one cell of a large
// source drops, without holding on to a whole mesh. The cap counts entries,
// not heap bytes: with the heap's chunk overhead (a 2- or 3-entry array takes
// a 32-byte chunk) the kept arrays may hold from 4 MiB up to about 16 MiB.
constexpr std::size_t kKeptEntries = std::size_t{1} << 20;

// Trivially destructible, so that the lists stay usable until the thread
// ends, also for the faces that other thread-local objects release in their
// destructors (they are freed directly once the lists are closed).
struct PooledArrayLists {
    std::uint32_t* head[kLargestPooled + 1];
    std::size_t keptEntries;
    std::size_t keptArrays;
    bool registered;
    bool closed;
    bool keepingOff;
};

thread_local PooledArrayLists tPooledArrays{};

// Frees the kept arrays when the thread ends. It holds no state: touching it
// (registerCloser) is what makes the thread construct it and so run its
// destructor at the thread's end.
struct PooledArraysCloser {
    ~PooledArraysCloser()
    {
        releaseKept();
        tPooledArrays.closed = true;
    }
};

thread_local PooledArraysCloser tPooledArraysCloser;

void registerCloser() noexcept
{
    [[maybe_unused]] PooledArraysCloser& closer = tPooledArraysCloser;
}

#if defined(ZYK_POOL_POISONS)
// A kept array is poisoned whole, link included, so that a use after its
// release is reported; the link is opened only while it is read or written.
void poison(const std::uint32_t* array, std::size_t count) noexcept
{
    ASAN_POISON_MEMORY_REGION(array, count * sizeof(std::uint32_t));
}

void unpoison(const std::uint32_t* array, std::size_t count) noexcept
{
    ASAN_UNPOISON_MEMORY_REGION(array, count * sizeof(std::uint32_t));
}
#else
void poison(const std::uint32_t*, std::size_t) noexcept {}
void unpoison(const std::uint32_t*, std::size_t) noexcept {}
#endif

std::uint32_t* nextPooled(const std::uint32_t* array) noexcept
{
    std::uint32_t* next;
    unpoison(array, kSmallestPooled);
    std::memcpy(&next, array, sizeof next);
    poison(array, kSmallestPooled);
    return next;
}

void setNextPooled(std::uint32_t* array, std::uint32_t* next) noexcept
{
    unpoison(array, kSmallestPooled);
    std::memcpy(array, &next, sizeof next);
    poison(array, kSmallestPooled);
}

#if !defined(NDEBUG)
// Whether `array` is among the last few arrays kept of its size (a second
// release soon after the first). Only the head of the list is looked at, so
// that the check stays cheap.
bool isKept(const PooledArrayLists& lists, const std::uint32_t* array, std::size_t count) noexcept
{
    int looked = 0;
    for (const std::uint32_t* kept = lists.head[count]; kept != nullptr && looked < 8;
         kept = nextPooled(kept), ++looked) {
        if (kept == array) {
            return true;
        }
    }
    return false;
}
#endif

}  // namespace

std::uint32_t* take(std::size_t count)
{
    PooledArrayLists& lists = tPooledArrays;
    if (count >= kSmallestPooled && count <= kLargestPooled && lists.head[count] != nullptr) {
        std::uint32_t* array = lists.head[count];
        lists.head[count] = nextPooled(array);
        lists.keptEntries -= count;
        --lists.keptArrays;
        unpoison(array, count);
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
    if (count < kSmallestPooled || count > kLargestPooled || lists.closed || lists.keepingOff ||
        lists.keptEntries + count > kKeptEntries) {
        delete[] array;
        return;
    }
    if (!lists.registered) {
        lists.registered = true;
        registerCloser();
    }
    assert(!isKept(lists, array, count) && "an index array released twice");
    poison(array, count);
    setNextPooled(array, lists.head[count]);
    lists.head[count] = array;
    lists.keptEntries += count;
    ++lists.keptArrays;
}

void releaseKept() noexcept
{
    PooledArrayLists& lists = tPooledArrays;
    for (std::size_t size = 0; size <= kLargestPooled; ++size) {
        while (lists.head[size] != nullptr) {
            std::uint32_t* array = lists.head[size];
            lists.head[size] = nextPooled(array);
            unpoison(array, size);
            delete[] array;
        }
    }
    lists.keptEntries = 0;
    lists.keptArrays = 0;
}

std::size_t keptArrayCount() noexcept
{
    return tPooledArrays.keptArrays;
}

std::size_t smallestPooledSize() noexcept
{
    return kSmallestPooled;
}

KeepingOff::KeepingOff() noexcept : wasOff(tPooledArrays.keepingOff)
{
    releaseKept();
    tPooledArrays.keepingOff = true;
}

KeepingOff::~KeepingOff()
{
    tPooledArrays.keepingOff = wasOff;
}

}  // namespace index_array_pool
