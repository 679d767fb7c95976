#pragma once
// The four-wide steps of LSQR's dense products, for routines built for AVX
// (gnu::target("avx")) that inline them: the product routines of
// WideProducts.cpp and the solves laid out for one width in lsqr.cpp. Each
// lane does the two-wide code's operations on one element in the same
// order, with the same roundings and no fused multiply-add (see
// WideProducts.h).

#include "engine/solver/DenseMatrix.h"
#include "engine/solver/PlainSqrt.h"

#include "geometry/math/DoublePair.h"
#include "geometry/math/DoubleQuad.h"

#include <cmath>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define WIDE_STEP [[gnu::target("avx"), gnu::always_inline]] inline

namespace wideproducts {

// The four running sums of norm2 (lanes 0 to 3), combined as unrolledDot
// combines them.
WIDE_STEP double quadNorm(DoubleQuad squares)
{
    return plainSqrt((squares[0] + squares[1]) + (squares[2] + squares[3]));
}

// Rows r .. r + 3 from `row` (r a multiple of four): the running sums of
// each row as unrolledDot keeps them, the rows' sums transposed so that
// lane k of the result holds row r + k, then y := factor y + the sums; the
// squares of the new y go to their lanes of `squares`.
// A fixed width (kCols > 0) has the loops laid out in full, with the same
// operations in the same order as the counted loops: every value that is
// not a NaN is the same; which of two NaNs meeting in one operation is
// passed on may differ.
template <int32_t kCols>
WIDE_STEP void rowQuad(const double* row, int64_t stride, const double* x, int32_t n, double* y, double factor,
                         DoubleQuad& squares)
{
    if constexpr (kCols > 0)
        n = kCols;
    const double* row1 = row + stride;
    const double* row2 = row1 + stride;
    const double* row3 = row2 + stride;
    DoubleQuad s0 = splatQuad(0.0), s1 = s0, s2 = s0, s3 = s0;
    int32_t k = 0;
#pragma GCC unroll 8
    for (; k + 3 < n; k += 4) {
        const DoubleQuad xs = loadQuad(x + k);
        s0 += loadQuad(row + k) * xs;
        s1 += loadQuad(row1 + k) * xs;
        s2 += loadQuad(row2 + k) * xs;
        s3 += loadQuad(row3 + k) * xs;
    }
    // Lane l of sum l, one row per lane.
    const __m256d low01 = _mm256_unpacklo_pd(s0, s1);
    const __m256d high01 = _mm256_unpackhi_pd(s0, s1);
    const __m256d low23 = _mm256_unpacklo_pd(s2, s3);
    const __m256d high23 = _mm256_unpackhi_pd(s2, s3);
    DoubleQuad lane0 = _mm256_permute2f128_pd(low01, low23, 0x20);
    const DoubleQuad lane1 = _mm256_permute2f128_pd(high01, high23, 0x20);
    const DoubleQuad lane2 = _mm256_permute2f128_pd(low01, low23, 0x31);
    const DoubleQuad lane3 = _mm256_permute2f128_pd(high01, high23, 0x31);
    // The elements after the last group of four go to the first sum.
#pragma GCC unroll 4
    for (int32_t t = k; t < n; ++t)
        lane0 += DoubleQuad{row[t], row1[t], row2[t], row3[t]} * splatQuad(x[t]);
    const DoubleQuad sum = loadQuad(y) * splatQuad(factor) + ((lane0 + lane1) + (lane2 + lane3));
    storeQuad(y, sum);
    squares += sum * sum;
}

// One row alone (after the last group of four rows): its square goes to
// lane 0 of `squares`.
template <int32_t kCols>
WIDE_STEP void rowSingle(const double* row, const double* x, int32_t n, double* y, double factor, DoubleQuad& squares)
{
    if constexpr (kCols > 0)
        n = kCols;
    DoubleQuad s = splatQuad(0.0);
    int32_t k = 0;
#pragma GCC unroll 8
    for (; k + 3 < n; k += 4)
        s += loadQuad(row + k) * loadQuad(x + k);
    double s0 = s[0];
#pragma GCC unroll 4
    for (int32_t t = k; t < n; ++t)
        s0 += row[t] * x[t];
    const double sum = y[0] * factor + ((s0 + s[1]) + (s[2] + s[3]));
    y[0] = sum;
    squares[0] += sum * sum;
}

// rowQuad for a fixed width kCols of at least four, with x's whole groups
// of four in `xq` (loaded once for all the rows). Each running sum starts
// from its first product rather than from +0 plus that product:
// ((+0 + p0) + p1) + ... is ((p0 + p1) + ...) + 0 in every bit that is not
// a NaN's, and so is every sum taken of such sums (x + 0 is x for every x
// but -0, and a sum is -0 only when both its terms are), so the +0 is added
// once, to the new y.
template <int32_t kCols>
WIDE_STEP void laidOutRowQuad(const double* row, int64_t stride, const DoubleQuad* xq, const double* x, double* y,
                              double factor, DoubleQuad& squares)
{
    static_assert(kCols >= 4);
    constexpr int32_t kQuads = kCols / 4;
    const double* row1 = row + stride;
    const double* row2 = row1 + stride;
    const double* row3 = row2 + stride;
    DoubleQuad s0 = loadQuad(row) * xq[0];
    DoubleQuad s1 = loadQuad(row1) * xq[0];
    DoubleQuad s2 = loadQuad(row2) * xq[0];
    DoubleQuad s3 = loadQuad(row3) * xq[0];
#pragma GCC unroll 8
    for (int32_t q = 1; q < kQuads; ++q) {
        s0 += loadQuad(row + 4 * q) * xq[q];
        s1 += loadQuad(row1 + 4 * q) * xq[q];
        s2 += loadQuad(row2 + 4 * q) * xq[q];
        s3 += loadQuad(row3 + 4 * q) * xq[q];
    }
    const __m256d low01 = _mm256_unpacklo_pd(s0, s1);
    const __m256d high01 = _mm256_unpackhi_pd(s0, s1);
    const __m256d low23 = _mm256_unpacklo_pd(s2, s3);
    const __m256d high23 = _mm256_unpackhi_pd(s2, s3);
    DoubleQuad lane0 = _mm256_permute2f128_pd(low01, low23, 0x20);
    const DoubleQuad lane1 = _mm256_permute2f128_pd(high01, high23, 0x20);
    const DoubleQuad lane2 = _mm256_permute2f128_pd(low01, low23, 0x31);
    const DoubleQuad lane3 = _mm256_permute2f128_pd(high01, high23, 0x31);
#pragma GCC unroll 4
    for (int32_t t = 4 * kQuads; t < kCols; ++t)
        lane0 += DoubleQuad{row[t], row1[t], row2[t], row3[t]} * splatQuad(x[t]);
    const DoubleQuad sum = (loadQuad(y) * splatQuad(factor) + ((lane0 + lane1) + (lane2 + lane3))) + splatQuad(0.0);
    storeQuad(y, sum);
    squares += sum * sum;
}

// rowSingle for a fixed width kCols of at least four, with x's whole groups
// of four in `xq`.
template <int32_t kCols>
WIDE_STEP void laidOutRowSingle(const double* row, const DoubleQuad* xq, const double* x, double* y, double factor,
                                DoubleQuad& squares)
{
    static_assert(kCols >= 4);
    constexpr int32_t kQuads = kCols / 4;
    DoubleQuad s = splatQuad(0.0);
#pragma GCC unroll 8
    for (int32_t q = 0; q < kQuads; ++q)
        s += loadQuad(row + 4 * q) * xq[q];
    double s0 = s[0];
#pragma GCC unroll 4
    for (int32_t t = 4 * kQuads; t < kCols; ++t)
        s0 += row[t] * x[t];
    const double sum = y[0] * factor + ((s0 + s[1]) + (s[2] + s[3]));
    y[0] = sum;
    squares[0] += sum * sum;
}

// Two rows after the last group of four, side by side, each summed as
// laidOutRowSingle sums it: lane 0 of each pair is row r, lane 1 row r + 1.
// Their squares go to lane 0 of `squares`, row r's first.
template <int32_t kCols>
WIDE_STEP void laidOutRowPair(const double* row, int64_t stride, const DoubleQuad* xq, const double* x, double* y,
                              double factor, DoubleQuad& squares)
{
    static_assert(kCols >= 4);
    constexpr int32_t kQuads = kCols / 4;
    const double* row1 = row + stride;
    DoubleQuad s0 = splatQuad(0.0);
    DoubleQuad s1 = splatQuad(0.0);
#pragma GCC unroll 8
    for (int32_t q = 0; q < kQuads; ++q) {
        s0 += loadQuad(row + 4 * q) * xq[q];
        s1 += loadQuad(row1 + 4 * q) * xq[q];
    }
    const __m256d low = _mm256_unpacklo_pd(s0, s1);
    const __m256d high = _mm256_unpackhi_pd(s0, s1);
    DoublePair lane0 = _mm256_castpd256_pd128(low);
    const DoublePair lane1 = _mm256_castpd256_pd128(high);
    const DoublePair lane2 = _mm256_extractf128_pd(low, 1);
    const DoublePair lane3 = _mm256_extractf128_pd(high, 1);
#pragma GCC unroll 4
    for (int32_t t = 4 * kQuads; t < kCols; ++t)
        lane0 += DoublePair{row[t], row1[t]} * splatPair(x[t]);
    const DoublePair sum = loadPair(y) * splatPair(factor) + ((lane0 + lane1) + (lane2 + lane3));
    storePair(y, sum);
    const DoublePair square = sum * sum;
    double first = squares[0];
    first += square[0];
    first += square[1];
    squares[0] = first;
}

// x_j := factor x_j + sum over the rows of a_ij y_i for 4 * quads + rest
// columns from `column`, each added in ascending i, carried in registers
// through all the rows. The squares of the new x_j go to `squares` as norm2
// adds them, for a block that starts at a multiple of four and is the last
// one when rest is not 0: the whole groups of four to their lanes, the rest
// to lane 0 in ascending order. With `scaleY`, each y_i is first multiplied
// by `yScale` and stored, before its row is read.
// A fixed row count kRows > 0 has the rows laid out in full (the same
// operations in the same order as the counted loop).
// A fixed stride kStride > 0 stands for `stride`. With kPlusZero, +0 is
// added to each new x_j before it is stored (a -0 becomes +0; the squares
// are the same either way).
template <int quads, int rest, bool scaleY, int32_t kRows = 0, int64_t kStride = 0, bool kPlusZero = false>
WIDE_STEP DoubleQuad columnSums(const double* column, int64_t stride, double* y, int32_t rows, double* x,
                                  double factor, double yScale, DoubleQuad squares)
{
    if constexpr (kStride > 0)
        stride = kStride;
    constexpr bool kPair = rest >= 2;
    constexpr bool kSingle = rest % 2 == 1;
    constexpr int kPairAt = 4 * quads;
    constexpr int kSingleAt = kPairAt + (kPair ? 2 : 0);
    DoubleQuad sums[quads > 0 ? quads : 1];
    const DoubleQuad factors = splatQuad(factor);
#pragma GCC unroll 8
    for (int q = 0; q < quads; ++q)
        sums[q] = loadQuad(x + 4 * q) * factors;
    DoublePair pair = kPair ? loadPair(x + kPairAt) * splatPair(factor) : splatPair(0.0);
    double last = kSingle ? x[kSingleAt] * factor : 0.0;
    // Row i, at `row`: y_i in every lane, one broadcast from memory.
    const auto addRow = [&](int32_t i, const double* row) __attribute__((target("avx"), always_inline)) {
        const DoubleQuad ys = splatQuad(y[i]);
        const double yi = ys[0];
#pragma GCC unroll 8
        for (int q = 0; q < quads; ++q)
            sums[q] += loadQuad(row + 4 * q) * ys;
        if (kPair)
            pair += loadPair(row + kPairAt) * splatPair(yi);
        if (kSingle)
            last += row[kSingleAt] * yi;
    };
    // With `scaleY`, y is scaled as the rows reach it, four elements at a
    // time (each element's product as alone), the rows after the last group
    // of four one by one, and stored; each row then reads its y_i back. The
    // empty statement with a memory clobber keeps the compiler from
    // spreading y_i from the group it still holds (two steps a row where the
    // broadcast from memory is one) and from loading all the rows' y_i ahead
    // of the rows.
    const DoubleQuad yScales = splatQuad(yScale);
    const auto scaleBefore = [&](int32_t i, int32_t count) __attribute__((target("avx"), always_inline)) {
        if (i < (count & ~3)) {
            if (i % 4 == 0)
                storeQuad(y + i, loadQuad(y + i) * yScales);
        } else {
            y[i] *= yScale;
        }
        asm volatile("" ::: "memory");
    };
    if constexpr (kRows > 0) {
        // The rows laid out in full.
#pragma GCC unroll 32
        for (int32_t i = 0; i < kRows; ++i, column += stride) {
            if (scaleY)
                scaleBefore(i, kRows);
            addRow(i, column);
        }
    } else {
        for (int32_t i = 0; i < rows; ++i, column += stride) {
            if (scaleY)
                scaleBefore(i, rows);
            addRow(i, column);
        }
    }
    if constexpr (kPlusZero) {
#pragma GCC unroll 8
        for (int q = 0; q < quads; ++q)
            sums[q] += splatQuad(0.0);
        pair += splatPair(0.0);
        last += 0.0;
    }
#pragma GCC unroll 8
    for (int q = 0; q < quads; ++q) {
        storeQuad(x + 4 * q, sums[q]);
        squares += sums[q] * sums[q];
    }
    if (kPair) {
        storePair(x + kPairAt, pair);
        double first = squares[0];
        first += pair[0] * pair[0];
        first += pair[1] * pair[1];
        squares[0] = first;
    }
    if (kSingle) {
        x[kSingleAt] = last;
        squares[0] += last * last;
    }
    return squares;
}

// The row products of wideScaledRowProducts for A's width, or for the
// fixed width kCols > 0; returns the norm of the new y.
template <int32_t kCols>
WIDE_STEP double scaledRows(const DenseMatrix& A, const double* x, double* y, double factor)
{
    const int32_t n = A.cols;
    const int64_t stride = A.stride;
    DoubleQuad squares = splatQuad(0.0);
    const int32_t rows = A.rows;
    int32_t i = 0;
    for (; i + 3 < rows; i += 4)
        rowQuad<kCols>(A.data + int64_t(i) * stride, stride, x, n, y + i, factor, squares);
    for (; i < rows; ++i)
        rowSingle<kCols>(A.data + int64_t(i) * stride, x, n, y + i, factor, squares);
    return quadNorm(squares);
}

// The row products of a square system of the fixed width kCols > 0 (rows
// kStride doubles apart from `data`), as scaledRows<kCols> gives them for
// such a matrix; returns the norm of the new y. From four columns on, x's
// whole groups of four are loaded once for all the rows.
template <int32_t kCols, int64_t kStride>
WIDE_STEP double laidOutScaledRows(const double* data, const double* x, double* y, double factor)
{
    static_assert(kCols > 0 && kStride >= kCols);
    constexpr int64_t stride = kStride;
    DoubleQuad squares = splatQuad(0.0);
    if constexpr (kCols >= 4) {
        DoubleQuad xq[kCols / 4];
#pragma GCC unroll 8
        for (int32_t q = 0; q < kCols / 4; ++q)
            xq[q] = loadQuad(x + 4 * q);
#pragma GCC unroll 8
        for (int32_t i = 0; i + 3 < kCols; i += 4)
            laidOutRowQuad<kCols>(data + int64_t(i) * stride, stride, xq, x, y + i, factor, squares);
        // The rows after the last group of four: two side by side, a
        // third alone.
        constexpr int32_t kRest = kCols & ~3;
        if constexpr (kCols - kRest >= 2)
            laidOutRowPair<kCols>(data + int64_t(kRest) * stride, stride, xq, x, y + kRest, factor, squares);
        if constexpr (kCols - kRest == 1)
            laidOutRowSingle<kCols>(data + int64_t(kRest) * stride, xq, x, y + kRest, factor, squares);
        if constexpr (kCols - kRest == 3)
            laidOutRowSingle<kCols>(data + int64_t(kRest + 2) * stride, xq, x, y + kRest + 2, factor, squares);
    } else {
#pragma GCC unroll 4
        for (int32_t i = 0; i < kCols; ++i)
            rowSingle<kCols>(data + int64_t(i) * stride, x, kCols, y + i, factor, squares);
    }
    return quadNorm(squares);
}

// The transposed product of a square system of the fixed width kCols > 0
// (rows kStride doubles apart) with y scaled, as scaledColumns<kCols> gives
// it for such a matrix, the rows laid out in full; with kPlusZero, +0 is
// added to every new x_j.
template <int32_t kCols, int64_t kStride, bool kPlusZero = false>
WIDE_STEP double laidOutScaledColumns(const double* data, double* y, double* x, double factor, double yScale)
{
    static_assert(kCols > 0 && kStride >= kCols);
    return quadNorm(columnSums<kCols / 4, kCols % 4, true, kCols, kStride, kPlusZero>(data, kStride, y, kCols, x,
                                                                                      factor, yScale, splatQuad(0.0)));
}

// wideScaledTransposedProduct with y scaled, for a matrix of `width`
// columns (1..25): one block, its norm taken with it.
template <int width>
WIDE_STEP double scaledColumns(const DenseMatrix& A, double* y, double* x, double factor, double yScale)
{
    return quadNorm(
        columnSums<width / 4, width % 4, true>(A.data, A.stride, y, A.rows, x, factor, yScale, splatQuad(0.0)));
}

}  // namespace wideproducts

#undef WIDE_STEP

#endif
