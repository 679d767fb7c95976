#pragma once

#include <cmath>
#include <cstdint>

// Heap array of doubles used by the impulse solvers and LSQR. A vector either
// owns its elements or is a view into storage owned elsewhere (a matrix row).
// Writes by index are bounded by `capacity`; `size` is the part in use.
struct DenseVector {
    uint8_t notOwner = 0;  // 1: view into foreign storage, never freed here
    int32_t capacity = 0;  // doubles allocated
    int32_t size = 0;      // doubles in use
    double* data = nullptr;

    DenseVector() = default;
    explicit DenseVector(int32_t n) { allocate(n); }
    ~DenseVector() { release(); }

    DenseVector(const DenseVector&) = delete;
    DenseVector& operator=(const DenseVector&) = delete;
    DenseVector(DenseVector&& other) noexcept;
    DenseVector& operator=(DenseVector&& other) noexcept;

    // A non-owning view of `count` elements (capacity `cap`) starting at `start`.
    static DenseVector view(double* start, int32_t cap, int32_t count);

    // n zeroed doubles, owned; size = capacity = n. Frees what was held before.
    // A negative n stands for an impossible request and throws std::bad_alloc.
    void allocate(int32_t n);
    // Frees owned elements; data null, capacity and size 0.
    void release();
    // Elements from..to (inclusive) := 0; nothing unless from <= to < capacity.
    void zeroRange(int32_t from, int32_t to);
    // dst[i] := this[i] for i < size (bounded by dst's capacity).
    void copyTo(DenseVector& dst) const;
    // Euclidean norm of the first `size` elements.
    double norm2() const;
    // Multiplies the first `size` elements by s.
    void scale(double s);

    double& operator[](int32_t i) { return data[i]; }
    double operator[](int32_t i) const { return data[i]; }
};

// Dot product of n elements with four running sums, one per element index
// modulo four (elements after the last group of four go to the first),
// combined pairwise at the end: the order every dot product and norm of the
// solver adds in.
inline double unrolledDot(const double* a, const double* b, int32_t n)
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int32_t i = 0;
    for (; i + 3 < n; i += 4) {
        s0 += a[i] * b[i];
        s1 += a[i + 1] * b[i + 1];
        s2 += a[i + 2] * b[i + 2];
        s3 += a[i + 3] * b[i + 3];
    }
    for (; i < n; ++i) {
        s0 += a[i] * b[i];
    }
    return (s0 + s1) + (s2 + s3);
}

// Euclidean norm of n elements, summed as unrolledDot sums. Always inlined:
// left to the inliner's choice, the solver's products around it came out
// with an extra register move on every norm.
[[gnu::always_inline]] inline double norm2(const double* a, int32_t n)
{
    return std::sqrt(unrolledDot(a, a, n));
}

// The vector allocator of the solver: a new owned vector of n doubles.
DenseVector* newDenseVector(int32_t n);
