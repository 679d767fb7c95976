#pragma once
// The two-wide steps of LSQR's dense products and of its update of x and w,
// for the solves and the dense product routines of lsqr.cpp, which inline
// them: two elements side by side, each computed as alone, every sum split
// into the running sums DenseVector's norm2 and unrolledDot keep. The
// four-wide steps built for AVX are in WideProductSteps.h.
//
// The steps have internal linkage: each file that includes this header has
// its own copies, inlined or not as the compiler sees fit there.

#include "engine/solver/DenseMatrix.h"
#include "engine/solver/DenseVector.h"
#include "engine/solver/DirectionUpdate.h"
#include "engine/solver/PlainSqrt.h"

#include "geometry/math/DoublePair.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace denseproducts {

// v_i := v_i * s for n elements.
static void scaleElements(DenseVector* v, int32_t n, double s)
{
    double* d = v->data;
    const DoublePair factor = splatPair(s);
    int32_t i = 0;
    for (; i + 1 < n; i += 2)
        storePair(d + i, loadPair(d + i) * factor);
    if (i < n)
        d[i] *= s;
}

// v_i := v_i * s and w_i := the new v_i for n elements (scaleElements
// followed by a copy, in one pass).
[[gnu::always_inline]] static inline void scaleIntoBoth(double* v, double* w, int32_t n, double s)
{
    const DoublePair factor = splatPair(s);
    int32_t i = 0;
    for (; i + 1 < n; i += 2) {
        const DoublePair scaled = loadPair(v + i) * factor;
        storePair(v + i, scaled);
        storePair(w + i, scaled);
    }
    if (i < n) {
        v[i] *= s;
        w[i] = v[i];
    }
}

// d_i := d_i + 0 for n elements: a -0 becomes +0, every other value stays.
static void addPositiveZero(double* d, int32_t n)
{
    const DoublePair zero = splatPair(0.0);
    int32_t i = 0;
    for (; i + 1 < n; i += 2)
        storePair(d + i, loadPair(d + i) + zero);
    if (i < n)
        d[i] += 0.0;
}

// The four running sums of norm2 as two pairs (lanes 0 to 3: the sums of
// the elements 0, 1, 2 and 3 modulo four, the elements after the last group
// of four in the first), combined as unrolledDot combines them.
static double normOfSquares(const DoublePair* squares)
{
    return plainSqrt((squares[0][0] + squares[0][1]) + (squares[1][0] + squares[1][1]));
}

// d_i := d_i * -1 for n elements; returns the norm of the new d, summed as
// norm2 sums it. The norm the product returned before the negation is not
// the same in every bit: the compiler turns the product with -1.0 into a
// sign flip, and which of two NaNs a sum passes on depends on the operand
// order it picks, so the two norms can differ in the sign and payload of a
// NaN.
[[gnu::always_inline]] static inline double negateWithNorm(double* d, int32_t n)
{
    const DoublePair minusOne = splatPair(-1.0);
    DoublePair squares[2] = {splatPair(0.0), splatPair(0.0)};
    int32_t i = 0;
    for (; i + 3 < n; i += 4) {
        const DoublePair low = loadPair(d + i) * minusOne;
        const DoublePair high = loadPair(d + i + 2) * minusOne;
        storePair(d + i, low);
        storePair(d + i + 2, high);
        squares[0] += low * low;
        squares[1] += high * high;
    }
    double first = squares[0][0];
    for (; i < n; ++i) {
        d[i] *= -1.0;
        first += d[i] * d[i];
    }
    squares[0][0] = first;
    return normOfSquares(squares);
}

// y_r += the dot product of row r with x for `count` rows from `row`, each
// row summed exactly as unrolledDot sums it: the lanes of low hold the
// running sums of the elements 0 and 1 modulo four, those of high the
// elements 2 and 3, the elements after the last group of four go to the
// first sum, and the four are combined pairwise at the end. The rows share
// the loads of x. With `scaled`, each y_r is first multiplied by `factor`
// (the sum is added to the rounded product), and the squares of the new
// y_r are added to `squares` as norm2 adds them: with a group of four rows
// starting at a multiple of four, lane 0 and 1 of squares[0] take rows r
// and r + 1, those of squares[1] rows r + 2 and r + 3; a single row goes to
// lane 0 of squares[0].
template <int count, bool scaled>
static void addRowGroup(const double* row, int64_t stride, const double* x, int32_t n, double* y, double factor,
                        DoublePair* squares)
{
    DoublePair low[count];
    DoublePair high[count];
#pragma GCC unroll 4
    for (int r = 0; r < count; ++r)
        low[r] = high[r] = splatPair(0.0);
    int32_t k = 0;
    for (; k + 3 < n; k += 4) {
        const DoublePair x01 = loadPair(x + k);
        const DoublePair x23 = loadPair(x + k + 2);
#pragma GCC unroll 4
        for (int r = 0; r < count; ++r) {
            low[r] += loadPair(row + r * stride + k) * x01;
            high[r] += loadPair(row + r * stride + k + 2) * x23;
        }
    }
    if constexpr (count % 2 == 0) {
        // Two rows finish side by side: lane 0 is row r, lane 1 row r + 1.
#pragma GCC unroll 2
        for (int r = 0; r < count; r += 2) {
            const double* a = row + r * stride;
            const double* b = a + stride;
            DoublePair s0 = {low[r][0], low[r + 1][0]};
            const DoublePair s1 = {low[r][1], low[r + 1][1]};
            const DoublePair s2 = {high[r][0], high[r + 1][0]};
            const DoublePair s3 = {high[r][1], high[r + 1][1]};
            for (int32_t t = k; t < n; ++t)
                s0 += DoublePair{a[t], b[t]} * splatPair(x[t]);
            const DoublePair start = scaled ? loadPair(y + r) * splatPair(factor) : loadPair(y + r);
            const DoublePair sum = start + ((s0 + s1) + (s2 + s3));
            storePair(y + r, sum);
            if (scaled)
                squares[r / 2] += sum * sum;
        }
    } else {
#pragma GCC unroll 4
        for (int r = 0; r < count; ++r) {
            const double* a = row + r * stride;
            double s0 = low[r][0];
            for (int32_t t = k; t < n; ++t)
                s0 += a[t] * x[t];
            const double start = scaled ? y[r] * factor : y[r];
            const double sum = start + ((s0 + low[r][1]) + (high[r][0] + high[r][1]));
            y[r] = sum;
            if (scaled)
                squares[0][0] += sum * sum;
        }
    }
}

// y_i += the dot product of row i with x (summed as unrolledDot sums), for
// every row of A's block, four rows at a time. With `scaled`, each y_i is
// first multiplied by `factor` (the sum is added to the rounded product),
// and the norm of the new y is returned, summed as norm2 sums it (else 0).
template <bool scaled>
static double addRowProducts(const DenseMatrix& A, const double* x, double* y, double factor)
{
    const int32_t rows = A.rows;
    const int32_t n = A.cols;
    const int64_t stride = A.stride;
    DoublePair squares[2] = {splatPair(0.0), splatPair(0.0)};
    int32_t i = 0;
    for (; i + 3 < rows; i += 4)
        addRowGroup<4, scaled>(A.data + int64_t(i) * stride, stride, x, n, y + i, factor, squares);
    for (; i < rows; ++i)
        addRowGroup<1, scaled>(A.data + int64_t(i) * stride, stride, x, n, y + i, factor, squares);
    return scaled ? normOfSquares(squares) : 0.0;
}

// x_j += sum over the rows of a_ij y_i for the 2 * pairs (+ 1 when `odd`)
// columns from `column`, each added in ascending i with one rounding per
// term: the columns' running sums stay in registers, two side by side,
// through all the rows. With `scaled`, each x_j is first multiplied by
// `factor` (the sum starts from the rounded product), and the squares of
// the new x_j are added to `squares` as norm2 adds them, for a block that
// starts at a multiple of four and is the last one when its width is not a
// multiple of four: the columns of its whole groups of four go to their
// lanes, the rest to lane 0 of squares[0], in ascending order. With
// `scaleY`, each y_i is first multiplied by `yScale` and stored, as the row
// is reached.
template <int pairs, bool odd, bool scaled, bool scaleY>
static void addColumnBlock(const double* column, int64_t stride, double* y, int32_t rows, double* x, double factor,
                           double yScale, DoublePair* squares)
{
    constexpr int kOdd = 2 * pairs;
    DoublePair sums[pairs > 0 ? pairs : 1];
    const DoublePair factors = splatPair(factor);
#pragma GCC unroll 12
    for (int p = 0; p < pairs; ++p)
        sums[p] = scaled ? loadPair(x + 2 * p) * factors : loadPair(x + 2 * p);
    double last = odd ? (scaled ? x[kOdd] * factor : x[kOdd]) : 0.0;
    for (int32_t i = 0; i < rows; ++i, column += stride) {
        double yi = y[i];
        if (scaleY) {
            yi = yi * yScale;
            y[i] = yi;
        }
        const DoublePair ys = splatPair(yi);
#pragma GCC unroll 12
        for (int p = 0; p < pairs; ++p)
            sums[p] += loadPair(column + 2 * p) * ys;
        if (odd)
            last += column[kOdd] * yi;
    }
#pragma GCC unroll 12
    for (int p = 0; p < pairs; ++p)
        storePair(x + 2 * p, sums[p]);
    if (odd)
        x[kOdd] = last;
    if (scaled) {
        // Pairs of whole groups of four: even pairs hold the elements 0 and
        // 1 modulo four, odd pairs 2 and 3. The columns after the last whole
        // group follow in the first sum.
        constexpr int kGroupedPairs = (2 * pairs + (odd ? 1 : 0)) / 4 * 2;
#pragma GCC unroll 12
        for (int p = 0; p < kGroupedPairs; ++p)
            squares[p % 2] += sums[p] * sums[p];
        double first = squares[0][0];
#pragma GCC unroll 2
        for (int p = kGroupedPairs; p < pairs; ++p) {
            first += sums[p][0] * sums[p][0];
            first += sums[p][1] * sums[p][1];
        }
        if (odd)
            first += last * last;
        squares[0][0] = first;
    }
}

using ColumnBlock = void (*)(const double*, int64_t, double*, int32_t, double*, double, double, DoublePair*);

// Columns carried through the rows in one full pass, and the widest block:
// a last block of one column more takes that column in the same pass
// rather than leaving it for a pass of its own.
constexpr int32_t kPassColumns = 24;
constexpr int32_t kBlockColumns = kPassColumns + 1;

// The block routine for every width 0..kBlockColumns.
template <bool scaled, bool scaleY, std::size_t... width>
static constexpr std::array<ColumnBlock, sizeof...(width)> columnBlocks(std::index_sequence<width...>)
{
    return {&addColumnBlock<int(width / 2), width % 2 == 1, scaled, scaleY>...};
}

// x_j += sum over the rows i of a_ij y_i, added row after row in ascending
// i as one row at a time would add them; up to kBlockColumns columns are
// carried in registers through the rows instead of being written back to
// x after every row. With `scaled`, each x_j is first multiplied by `factor`
// and the norm of the new x is returned, summed as norm2 sums it (else 0).
// With `scaleY`, each of A's rows elements of y is first multiplied by
// `yScale` and stored (by the first block, which reads every y_i first).
template <bool scaled, bool scaleY>
static double addTransposedProduct(const DenseMatrix& A, double* y, double* x, double factor, double yScale)
{
    static_assert(kPassColumns % 4 == 0, "every block but the last starts and ends on a group of four");
    constexpr auto kIndices = std::make_index_sequence<kBlockColumns + 1>();
    static constexpr auto blocks = columnBlocks<scaled, false>(kIndices);
    static constexpr auto firstBlocks = columnBlocks<scaled, scaleY>(kIndices);
    const int32_t rows = A.rows;
    const int32_t cols = A.cols;
    const int64_t stride = A.stride;
    DoublePair squares[2] = {splatPair(0.0), splatPair(0.0)};
    if (scaleY && cols <= 0) {
        for (int32_t i = 0; i < rows; ++i)
            y[i] *= yScale;
    }
    int32_t j = 0;
    for (; cols - j > kBlockColumns; j += kPassColumns)
        (j == 0 ? firstBlocks : blocks)[kPassColumns](A.data + j, stride, y, rows, x + j, factor, yScale, squares);
    if (cols - j > 0)
        (j == 0 ? firstBlocks : blocks)[std::size_t(cols - j)](A.data + j, stride, y, rows, x + j, factor, yScale,
                                                               squares);
    return scaled ? normOfSquares(squares) : 0.0;
}

// One update of LSQR's solution and search direction: x += t1 w,
// w := v + t2 w and (with `errors`) e += (t3 w)^2 for every element, with
// the old w; with `scaleV`, each v_i is first multiplied by vScale and
// stored. Two elements side by side, each computed as alone. Returns the
// sum of the (t3 w_i)^2 in ascending order, which the condition estimate
// needs with or without the errors.
template <bool scaleV, bool errors>
[[gnu::always_inline]] static inline double updateDirections(int32_t n, double* x, double* w, double* v, double* e,
                                                             double vScale, double t1, double t2, double t3)
{
    double dkNorm = 0.0;
    const DoublePair t1s = splatPair(t1);
    const DoublePair t2s = splatPair(t2);
    const DoublePair t3s = splatPair(t3);
    const DoublePair vScales = splatPair(vScale);
    int32_t i = 0;
#pragma GCC unroll 2
    for (; i + 1 < n; i += 2) {
        const DoublePair wi = loadPair(w + i);
        const DoublePair d = t3s * wi;
        const DoublePair dd = d * d;
        DoublePair vi = loadPair(v + i);
        if (scaleV) {
            vi = vi * vScales;
            storePair(v + i, vi);
        }
        storePair(x + i, loadPair(x + i) + t1s * wi);
        storePair(w + i, vi + t2s * wi);
        if (errors)
            storePair(e + i, loadPair(e + i) + dd);
        dkNorm += dd[0];
        dkNorm += dd[1];
    }
    if (i < n) {
        dkNorm += updateDirectionAt<scaleV, errors>(i, x, w, v, e, vScale, t1, t2, t3);
    }
    return dkNorm;
}

}  // namespace denseproducts
