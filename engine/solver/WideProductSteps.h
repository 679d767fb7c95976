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

// x_j := factor x_j + sum over the rows of a_ij y_i for 4 * quads + rest
// columns from `column`, each added in ascending i, carried in registers
// through all the rows. The squares of the new x_j go to `squares` as norm2
// adds them, for a block that starts at a multiple of four and is the last
// one when rest is not 0: the whole groups of four to their lanes, the rest
// to lane 0 in ascending order. With `scaleY`, each y_i is first multiplied
// by `yScale` and stored, as the row is reached.
// A fixed row count kRows > 0 has the rows laid out in full (the same
// operations in the same order as the counted loop).
template <int quads, int rest, bool scaleY, int32_t kRows = 0>
WIDE_STEP DoubleQuad columnSums(const double* column, int64_t stride, double* y, int32_t rows, double* x,
                                  double factor, double yScale, DoubleQuad squares)
{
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
    const DoubleQuad yScales = splatQuad(yScale);
    // Row i, at `row`: y_i in every lane, scaled in every lane alike (lane 0
    // is stored): one broadcast from memory, where a scaled scalar would need
    // two steps to reach the four lanes. The empty statement keeps the
    // compiler from scaling the scalar first.
    const auto addRow = [&](int32_t i, const double* row) __attribute__((target("avx"), always_inline)) {
        DoubleQuad ys = splatQuad(y[i]);
        if (scaleY)
            asm("" : "+x"(ys));
        if (scaleY) {
            ys = ys * yScales;
            y[i] = ys[0];
        }
        const double yi = ys[0];
#pragma GCC unroll 8
        for (int q = 0; q < quads; ++q)
            sums[q] += loadQuad(row + 4 * q) * ys;
        if (kPair)
            pair += loadPair(row + kPairAt) * splatPair(yi);
        if (kSingle)
            last += row[kSingleAt] * yi;
    };
    if constexpr (kRows > 0) {
        // The rows laid out in full.
#pragma GCC unroll 32
        for (int32_t i = 0; i < kRows; ++i, column += stride)
            addRow(i, column);
    } else {
        for (int32_t i = 0; i < rows; ++i, column += stride)
            addRow(i, column);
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
// With a fixed row count kRows > 0 (A has kRows rows) the rows are laid out
// in full.
template <int32_t kCols, int32_t kRows = 0>
WIDE_STEP double scaledRows(const DenseMatrix& A, const double* x, double* y, double factor)
{
    const int32_t n = A.cols;
    const int64_t stride = A.stride;
    DoubleQuad squares = splatQuad(0.0);
    if constexpr (kRows > 0) {
#pragma GCC unroll 8
        for (int32_t i = 0; i + 3 < kRows; i += 4)
            rowQuad<kCols>(A.data + int64_t(i) * stride, stride, x, n, y + i, factor, squares);
#pragma GCC unroll 4
        for (int32_t i = kRows & ~3; i < kRows; ++i)
            rowSingle<kCols>(A.data + int64_t(i) * stride, x, n, y + i, factor, squares);
    } else {
        const int32_t rows = A.rows;
        int32_t i = 0;
        for (; i + 3 < rows; i += 4)
            rowQuad<kCols>(A.data + int64_t(i) * stride, stride, x, n, y + i, factor, squares);
        for (; i < rows; ++i)
            rowSingle<kCols>(A.data + int64_t(i) * stride, x, n, y + i, factor, squares);
    }
    return quadNorm(squares);
}

// wideScaledTransposedProduct with y scaled, for a matrix of `width`
// columns (1..25): one block, its norm taken with it.
template <int width, int32_t kRows = 0>
WIDE_STEP double scaledColumns(const DenseMatrix& A, double* y, double* x, double factor, double yScale)
{
    return quadNorm(columnSums<width / 4, width % 4, true, kRows>(A.data, A.stride, y, A.rows, x, factor, yScale,
                                                                   splatQuad(0.0)));
}

}  // namespace wideproducts

#undef WIDE_STEP

#endif
