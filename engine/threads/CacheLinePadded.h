#pragma once
// Per-thread data that threads write side by side (a pool or a counter per
// thread index in one array) is kept one cache line apart, so that one
// thread's writes do not take the line from under another's (false
// sharing).

#include <cstddef>
#include <cstdint>

// The cache line assumed for that spacing, in bytes (the line of the x86-64
// and most ARM64 processors; on a machine with longer lines the padding only
// helps less).
inline constexpr std::size_t kCacheLineSize = 64;

// A T that starts on a cache line of its own and fills it.
template <class T>
struct alignas(kCacheLineSize) CacheLinePadded : T {
    using T::T;
};

// A counter of one thread, alone on its cache line.
struct alignas(kCacheLineSize) PerThreadCount {
    int64_t value = 0;
};
