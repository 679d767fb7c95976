/*
 * Manages the storage behind a vector of doubles, with notOwner deciding whether release frees it.
 * Allocation, move assignment and destruction all pass through release, which leaves an empty
 * owning vector that can be allocated again. A view shares its elements with the storage it points
 * into, so writes through it land there and that storage must outlive it.
 */
#include "engine/solver/DenseVector.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

DenseVector::DenseVector(DenseVector&& other) noexcept
    : notOwner(other.notOwner), capacity(other.capacity), size(other.size), data(other.data)
{
    other.notOwner = 0;
    other.capacity = 0;
    other.size = 0;
    other.data = nullptr;
}

DenseVector& DenseVector::operator=(DenseVector&& other) noexcept
{
    if (this != &other) {
        // Emptying this vector first means the swaps leave other empty.
        release();
        std::swap(notOwner, other.notOwner);
        std::swap(capacity, other.capacity);
        std::swap(size, other.size);
        std::swap(data, other.data);
    }
    return *this;
}

DenseVector DenseVector::view(double* start, int32_t cap, int32_t count)
{
    DenseVector v;
    v.notOwner = 1;
    v.capacity = cap;
    v.size = count;
    v.data = start;
    return v;
}

void DenseVector::allocate(int32_t n)
{
    if (n < 0) {
        throw std::bad_alloc();
    }
    // Allocating before release keeps the old elements if new throws. For n = 0 one double is
    // still allocated, so data is non-null while capacity is 0.
    double* fresh = new double[n > 0 ? n : 1]();
    release();
    data = fresh;
    notOwner = 0;
    capacity = n;
    size = n;
}

void DenseVector::release()
{
    if (!notOwner) {
        delete[] data;
    }
    data = nullptr;
    notOwner = 0;
    capacity = 0;
    size = 0;
}

void DenseVector::zeroRange(int32_t from, int32_t to)
{
    // A range past the end is rejected, not clipped: with capacity 6, 2..5 clears four elements
    // and 2..6 none.
    if (from < 0 || from >= capacity || to >= capacity || from > to) {
        return;
    }
    for (int32_t i = from; i <= to; ++i) {
        data[i] = 0.0;
    }
}

void DenseVector::copyTo(DenseVector& dst) const
{
    // dst.size stays as it was; 5 elements into capacity 3 copy 3.
    const int32_t n = size < dst.capacity ? size : dst.capacity;
    if (n <= 0)
        return;
    // Storage apart (the common case): one block copy. Views into one
    // storage keep the element order of the loop, whatever the overlap.
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(dst.data);
    const std::uintptr_t bytes = std::uintptr_t(n) * sizeof(double);
    if (from + bytes <= to || to + bytes <= from) {
        std::memcpy(dst.data, data, bytes);
        return;
    }
    // With dst one element ahead of the source, each write feeds the next read, so data[0] spreads
    // through dst.
    for (int32_t i = 0; i < n; ++i) {
        dst.data[i] = data[i];
    }
}

double DenseVector::norm2() const
{
    return ::norm2(data, size);
}

void DenseVector::scale(double s)
{
    for (int32_t i = 0; i < size; ++i) {
        data[i] *= s;
    }
}

DenseVector* newDenseVector(int32_t n)
{
    DenseVector* v = new DenseVector();
    try {
        v->allocate(n);
    } catch (...) {
        delete v;
        throw;
    }
    return v;
}
