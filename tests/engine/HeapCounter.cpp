// The engine test program's heap hooks: every operator new of the program
// goes through here (see support/HeapCounter.h).

#include "support/HeapCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Counts heap allocations and can make a chosen one fail, through replaced global new and delete
// operators that share these atomics. startCounting and stopCounting bracket a measured stretch,
// failAllocationNumber and stopFailing a failing one; the two can run together.
std::atomic<bool> counting{false};
std::atomic<long> counted{0};
std::atomic<long> countedBytes{0};
std::atomic<long> untilFailure{0};  // > 0: allocations left before the one that fails
std::atomic<bool> failureReached{false};

// Out of line, so that the compiler pairs no inlined malloc with an
// inlined free.
[[gnu::noinline]] void* allocate(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed)) {
        counted.fetch_add(1, std::memory_order_relaxed);
        countedBytes.fetch_add(static_cast<long>(size), std::memory_order_relaxed);
    }
    // With 3 set, successive calls see 3, 2 and 1: the third fails and leaves 0, so later
    // allocations succeed again.
    if (untilFailure.load(std::memory_order_relaxed) > 0 && untilFailure.fetch_sub(1) == 1) {
        failureReached = true;
        return nullptr;
    }
    // malloc(0) may return null, which the operators would take for a failure.
    return std::malloc(size ? size : 1);
}

[[gnu::noinline]] void release(void* p)
{
    std::free(p);
}

}  // namespace

namespace heapcounter {

void startCounting()
{
    counted = 0;
    countedBytes = 0;
    // Switched on last, so the zeroing cannot wipe an allocation already counted.
    counting = true;
}

long stopCounting()
{
    counting = false;
    return counted.load();
}

long bytesCounted()
{
    return countedBytes.load();
}

void failAllocationNumber(long k)
{
    failureReached = false;
    untilFailure = k > 0 ? k : 0;
}

bool stopFailing()
{
    // Disarms a failure not yet reached, so it cannot hit a later allocation.
    untilFailure = 0;
    return failureReached.load();
}

}  // namespace heapcounter

void* operator new(std::size_t size)
{
    if (void* p = allocate(size))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    if (void* p = allocate(size))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // A failure reaches the caller as null, not as bad_alloc.
    return allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}

void operator delete(void* p) noexcept
{
    release(p);
}

void operator delete[](void* p) noexcept
{
    release(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    // free needs no size, so the sized forms drop it.
    release(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    release(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
