#pragma once
// A fixed array of values that is left unwritten when it is made. Scratch
// arrays of vectors and matrices, whose default constructors write zeros,
// cost their full size in stores on every call even where a caller fills
// only the few elements it reads; this one costs nothing until written.
// The caller writes every element before reading it.

#include <cstddef>
#include <type_traits>

template <class T, std::size_t N>
union UnwrittenArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "elements are written by plain copies and never destroyed");

    UnwrittenArray() {}

    T* data() { return items; }
    const T* data() const { return items; }
    T& operator[](std::size_t i) { return items[i]; }
    const T& operator[](std::size_t i) const { return items[i]; }

    T items[N];
};
