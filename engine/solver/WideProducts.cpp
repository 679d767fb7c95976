#include "engine/solver/WideProducts.h"

#include "engine/solver/QuadDirectionUpdate.h"
#include "engine/solver/WideProductSteps.h"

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

namespace {

using wideproducts::columnSums;
using wideproducts::quadNorm;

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
    return wideproducts::scaledRows<kCols>(A, x, y, factor);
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
    return wideproducts::scaledColumns<width>(A, y, x, factor, yScale);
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

#else

// No four-wide routines on other processors: the solve keeps its two-wide
// code, and these are never called.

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
