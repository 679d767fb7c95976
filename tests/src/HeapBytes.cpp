// The plug-in test program's heap hooks: every operator new of the program
// goes through here (see HeapBytes.h).

#include "HeapBytes.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> counting{false};
std::atomic<std::size_t> counted{0};

// Out of line, so that the compiler pairs no inlined malloc with an
// inlined free.
[[gnu::noinline]] void* allocate(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed))
        counted.fetch_add(size, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

[[gnu::noinline]] void release(void* p)
{
    std::free(p);
}

}  // namespace

namespace heapbytes {

void startCounting()
{
    counted = 0;
    counting = true;
}

std::size_t stopCounting()
{
    counting = false;
    return counted.load();
}

}  // namespace heapbytes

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
