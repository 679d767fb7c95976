/*
 * Routes the global new and delete through malloc and free, bumping one shared atomic counter on
 * the way in. The total only grows, since frees are not subtracted, so a caller measures a stretch
 * of work by the difference of two readings.
 */
#include "bench/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long long> allocationCount{0};

void* countedAllocation(std::size_t size)
{
    // Counted before malloc runs, so a failed request counts too. Relaxed order is enough because
    // no other data is published through the counter.
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which the throwing forms would turn into bad_alloc.
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

long long heapAllocationCount()
{
    return allocationCount.load(std::memory_order_relaxed);
}

void* operator new(std::size_t size)
{
    if (void* p = countedAllocation(size))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    if (void* p = countedAllocation(size))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return countedAllocation(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return countedAllocation(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
