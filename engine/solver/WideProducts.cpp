#include "engine/solver/WideProducts.h"

#include "engine/solver/QuadDirectionUpdate.h"

#include "geometry/math/DoublePair.h"
#include "geometry/math/ProcessorFeatures.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

// Every routine that touches a four-wide vector is built for AVX (and only
// those: the rest of the file keeps the baseline instruction set), and the
// four-wide values never cross a call between routines of different sets.
#define WIDE_ROUTINE [[gnu::target("avx")]]
#define WIDE_INLINE [[gnu::target("avx"), gnu::always_inline]] inline

namespace {

// The four running sums of norm2 (lanes 0 to 3), combined as unrolledDot
// combines them.
WIDE_INLINE double quadNorm(DoubleQuad squares)
{
    return std::sqrt((squares[0] + squares[1]) + (squares[2] + squares[3]));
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
WIDE_INLINE void rowQuad(const double* row, int64_t stride, const double* x, int32_t n, double* y, double factor,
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
WIDE_INLINE void rowSingle(const double* row, const double* x, int32_t n, double* y, double factor, DoubleQuad& squares)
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
template <int quads, int rest, bool scaleY>
WIDE_INLINE DoubleQuad columnSums(const double* column, int64_t stride, double* y, int32_t rows, double* x,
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
    for (int32_t i = 0; i < rows; ++i, column += stride) {
        double yi = y[i];
        if (scaleY) {
            yi = yi * yScale;
            y[i] = yi;
        }
        const DoubleQuad ys = splatQuad(yi);
#pragma GCC unroll 8
        for (int q = 0; q < quads; ++q)
            sums[q] += loadQuad(column + 4 * q) * ys;
        if (kPair)
            pair += loadPair(column + kPairAt) * splatPair(yi);
        if (kSingle)
            last += column[kSingleAt] * yi;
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

// columnSums as a routine of its own, for the passes and the tables.
template <int quads, int rest, bool scaleY>
WIDE_ROUTINE DoubleQuad columnBlock(const double* column, int64_t stride, double* y, int32_t rows, double* x,
                                    double factor, double yScale, DoubleQuad squares)
{
    return columnSums<quads, rest, scaleY>(column, stride, y, rows, x, factor, yScale, squares);
}

// The squares come in and go out in a register (the blocks and their caller
// are all built for AVX, so the vector is passed as AVX passes it).
using WideColumnBlock = DoubleQuad (*)(const double*, int64_t, double*, int32_t, double*, double, double, DoubleQuad);

// Columns carried through the rows in one full pass, and the widest block
// (a last block of one column more takes it in the same pass).
constexpr int32_t kWidePassColumns = 24;
constexpr int32_t kWideBlockColumns = kWidePassColumns + 1;

template <bool scaleY, std::size_t... width>
constexpr std::array<WideColumnBlock, sizeof...(width)> wideColumnBlocks(std::index_sequence<width...>)
{
    return {&columnBlock<int(width / 4), int(width % 4), scaleY>...};
}

constexpr auto kWidths = std::make_index_sequence<kWideBlockColumns + 1>();
// The block routine for every width 0..kWideBlockColumns, and the same
// scaling y (the first block of a product that scales y).
constexpr auto quadBlocks = wideColumnBlocks<false>(kWidths);
constexpr auto firstQuadBlocks = wideColumnBlocks<true>(kWidths);

// The transposed product over A's columns in passes of kWidePassColumns,
// the last block up to kWideBlockColumns wide; returns the squares of the
// new x in their lanes.
[[gnu::noinline]] WIDE_ROUTINE DoubleQuad columnPasses(const DenseMatrix& A, double* y, double* x, double factor,
                                                       bool scaleY, double yScale)
{
    const int32_t rows = A.rows;
    const int32_t cols = A.cols;
    const int64_t stride = A.stride;
    DoubleQuad squares = splatQuad(0.0);
    if (scaleY && cols <= 0) {
        for (int32_t i = 0; i < rows; ++i)
            y[i] *= yScale;
    }
    const auto& first = scaleY ? firstQuadBlocks : quadBlocks;
    int32_t j = 0;
    for (; cols - j > kWideBlockColumns; j += kWidePassColumns)
        squares = (j == 0 ? first : quadBlocks)[kWidePassColumns](A.data + j, stride, y, rows, x + j, factor, yScale,
                                                                  squares);
    if (cols - j > 0)
        squares = (j == 0 ? first : quadBlocks)[std::size_t(cols - j)](A.data + j, stride, y, rows, x + j, factor,
                                                                       yScale, squares);
    return squares;
}

// The row products of wideScaledRowProducts for A's width, or for the
// fixed width kCols > 0.
template <int32_t kCols>
WIDE_ROUTINE double rowProducts(const DenseMatrix& A, const double* x, double* y, double factor)
{
    const int32_t rows = A.rows;
    const int32_t n = A.cols;
    const int64_t stride = A.stride;
    DoubleQuad squares = splatQuad(0.0);
    int32_t i = 0;
    for (; i + 3 < rows; i += 4)
        rowQuad<kCols>(A.data + int64_t(i) * stride, stride, x, n, y + i, factor, squares);
    for (; i < rows; ++i)
        rowSingle<kCols>(A.data + int64_t(i) * stride, x, n, y + i, factor, squares);
    return quadNorm(squares);
}

using RowProducts = double (*)(const DenseMatrix&, const double*, double*, double);

template <std::size_t... width>
constexpr std::array<RowProducts, sizeof...(width)> rowProductTable(std::index_sequence<width...>)
{
    return {&rowProducts<int32_t(width)>...};
}

// Entry 0 takes the width from the matrix; entry n > 0 is laid out for n.
constexpr auto rowProductBlocks = rowProductTable(kWidths);

// wideScaledTransposedProduct with y scaled, for a matrix of `width`
// columns (1..kWideBlockColumns): one block, its norm taken in the same
// routine.
template <int width>
WIDE_ROUTINE double scaledColumnNorm(const DenseMatrix& A, double* y, double* x, double factor, double yScale)
{
    return quadNorm(
        columnSums<width / 4, width % 4, true>(A.data, A.stride, y, A.rows, x, factor, yScale, splatQuad(0.0)));
}

// The same for any width.
WIDE_ROUTINE double anyScaledColumnNorm(const DenseMatrix& A, double* y, double* x, double factor, double yScale)
{
    return wideScaledTransposedProduct(A, y, x, factor, true, yScale);
}

template <std::size_t... width>
constexpr std::array<WideScaledTransposed, sizeof...(width) + 1> scaledColumnTable(std::index_sequence<width...>)
{
    return {&anyScaledColumnNorm, &scaledColumnNorm<int(width) + 1>...};
}

// Entry 0 for any width, entry n > 0 for n columns.
constexpr auto scaledColumnNorms = scaledColumnTable(std::make_index_sequence<kWideBlockColumns>());

}  // namespace

bool wideProductsSupported()
{
    return processorRunsAvx();
}

WIDE_ROUTINE double wideScaledRowProducts(const DenseMatrix& A, const double* x, double* y, double factor)
{
    // The systems of the contact solves are at most kWideBlockColumns wide:
    // their widths have their own routines.
    const int32_t n = A.cols;
    if (n > 0 && n <= kWideBlockColumns)
        return rowProductBlocks[std::size_t(n)](A, x, y, factor);
    return rowProducts<0>(A, x, y, factor);
}

WIDE_ROUTINE double wideScaledTransposedProduct(const DenseMatrix& A, double* y, double* x, double factor, bool scaleY,
                                                double yScale)
{
    // The systems of the contact solves fit one block: that block runs
    // without the frame of the passes.
    const int32_t cols = A.cols;
    if (cols > 0 && cols <= kWideBlockColumns)
        return quadNorm((scaleY ? firstQuadBlocks : quadBlocks)[std::size_t(cols)](A.data, A.stride, y, A.rows, x,
                                                                                   factor, yScale, splatQuad(0.0)));
    return quadNorm(columnPasses(A, y, x, factor, scaleY, yScale));
}

WideProductRoutines wideProductsOfWidth(int32_t cols)
{
    const std::size_t entry = cols > 0 && cols <= kWideBlockColumns ? std::size_t(cols) : 0;
    return {entry > 0 ? rowProductBlocks[entry] : &wideScaledRowProducts, scaledColumnNorms[entry]};
}

WIDE_ROUTINE double wideUpdateDirections(int32_t n, double* x, double* w, double* v, double* e, bool scaleV,
                                         double vScale, bool errors, double t1, double t2, double t3)
{
    return updateDirectionQuadsOf(n, x, w, v, e, scaleV, vScale, errors, t1, t2, t3);
}

#undef WIDE_ROUTINE
#undef WIDE_INLINE

#else

// No four-wide routines on other processors: the solve keeps its two-wide
// code, and these are never called.

bool wideProductsSupported()
{
    return false;
}

double wideScaledRowProducts(const DenseMatrix&, const double*, double*, double)
{
    return 0.0;
}

double wideScaledTransposedProduct(const DenseMatrix&, double*, double*, double, bool, double)
{
    return 0.0;
}

double wideUpdateDirections(int32_t, double*, double*, double*, double*, bool, double, bool, double, double, double)
{
    return 0.0;
}

WideProductRoutines wideProductsOfWidth(int32_t)
{
    return {nullptr, nullptr};
}

#endif
