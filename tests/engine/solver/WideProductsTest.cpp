#include "engine/solver/WideProducts.h"

#include <gtest/gtest.h>

#include "engine/solver/lsqr.h"
#include "support/Comparisons.h"
#include "support/LsqrProblems.h"

#include <cmath>
#include <random>
#include <vector>

namespace {

using support::MixedValues;
using support::Problem;

constexpr int32_t kSize = 56;

// A kSize x kSize matrix of values with the block rows x cols in use, and
// two pairs of equal vectors (one pair for each routine under comparison).
struct Operands {
    DenseMatrix A{kSize, kSize};
    DenseVector x{kSize}, y{kSize}, xWide{kSize}, yWide{kSize};

    Operands(int32_t rows, int32_t cols, MixedValues& value)
    {
        for (int32_t i = 0; i < kSize; ++i)
            for (int32_t j = 0; j < kSize; ++j)
                A.at(i, j) = value();
        A.rows = rows;
        A.cols = cols;
        for (int32_t k = 0; k < kSize; ++k) {
            x[k] = xWide[k] = value();
            y[k] = yWide[k] = value();
        }
    }

    // Every element of both pairs agrees (NaNs with NaNs).
    void expectSame(const char* what, int32_t rows, int32_t cols) const
    {
        for (int32_t k = 0; k < kSize; ++k) {
            EXPECT_TRUE(support::sameBitsOrBothNaN(xWide[k], x[k]))
                << what << " " << rows << " x " << cols << ", x " << k;
            EXPECT_TRUE(support::sameBitsOrBothNaN(yWide[k], y[k]))
                << what << " " << rows << " x " << cols << ", y " << k;
        }
    }
};

// The shapes of the comparisons: every block up to 13 x 13, then long
// targets (several groups of rows, several passes of columns with every
// kind of last block) against short and medium other sides.
std::vector<std::pair<int32_t, int32_t>> shapes()
{
    std::vector<std::pair<int32_t, int32_t>> all;
    for (int32_t rows = 0; rows <= 13; ++rows)
        for (int32_t cols = 0; cols <= 13; ++cols)
            all.emplace_back(rows, cols);
    for (int32_t length = 14; length <= 53; ++length)
        for (int32_t other : {1, 3, 6, 12}) {
            all.emplace_back(length, other);
            all.emplace_back(other, length);
        }
    return all;
}

class WideProductsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!wideProductsSupported())
            GTEST_SKIP() << "this processor has no AVX";
    }
};

// The four-wide products give the two-wide products' targets and norms bit
// for bit (NaNs as NaNs): both products, the transposed one with and without
// scaling y as rows are reached, factors of either sign, zero and tiny, on
// ordinary values and on values holding signed zeros, subnormals, huge
// magnitudes, infinities and NaNs.
TEST_F(WideProductsTest, ProductsAndNormsAreTheNarrowOnesBitForBit)
{
    MixedValues value(2024, 15);
    const double factors[] = {-0.75, 3.0, 0.0, -0.0, -1.0, 1e-300};
    int32_t index = 0;
    for (bool withUnusual : {false, true}) {
        value.unusual = withUnusual;
        for (const auto& [rows, cols] : shapes()) {
            const double factor = factors[size_t(index++) % 6];
            {
                Operands o(rows, cols, value);
                const double expected = denseScaledMatVec(0, factor, &o.x, &o.y, &o.A);
                const double norm = wideScaledRowProducts(o.A, o.xWide.data, o.yWide.data, factor);
                EXPECT_TRUE(support::sameBitsOrBothNaN(norm, expected)) << "rows " << rows << " x " << cols;
                o.expectSame("rows", rows, cols);
            }
            for (bool scaleY : {false, true}) {
                Operands o(rows, cols, value);
                const double yScale = scaleY ? factors[size_t(index++) % 6] : 1.0;
                if (scaleY)
                    for (int32_t i = 0; i < rows; ++i)
                        o.y[i] = o.y[i] * yScale;
                const double expected = denseScaledMatVec(1, factor, &o.x, &o.y, &o.A);
                const double norm =
                    wideScaledTransposedProduct(o.A, o.yWide.data, o.xWide.data, factor, scaleY, yScale);
                EXPECT_TRUE(support::sameBitsOrBothNaN(norm, expected))
                    << "columns " << rows << " x " << cols << ", " << scaleY;
                o.expectSame(scaleY ? "columns, y scaled" : "columns", rows, cols);
            }
        }
    }
}

// The routines chosen for a width give the general routines' targets and
// norms bit for bit, for every shape (widths with routines of their own and
// widths without).
TEST_F(WideProductsTest, RoutinesOfAWidthAreTheGeneralOnes)
{
    MixedValues value(777, 15);
    const double factors[] = {-0.75, 3.0, 0.0, -0.0, -1.0, 1e-300};
    int32_t index = 0;
    for (bool withUnusual : {false, true}) {
        value.unusual = withUnusual;
        for (const auto& [rows, cols] : shapes()) {
            const WideProductRoutines products = wideProductsOfWidth(cols);
            const double factor = factors[size_t(index++) % 6];
            {
                Operands o(rows, cols, value);
                const double expected = wideScaledRowProducts(o.A, o.x.data, o.y.data, factor);
                const double norm = products.rows(o.A, o.xWide.data, o.yWide.data, factor);
                EXPECT_TRUE(support::sameBitsOrBothNaN(norm, expected)) << "rows " << rows << " x " << cols;
                o.expectSame("rows", rows, cols);
            }
            {
                Operands o(rows, cols, value);
                const double yScale = factors[size_t(index++) % 6];
                const double expected = wideScaledTransposedProduct(o.A, o.y.data, o.x.data, factor, true, yScale);
                const double norm = products.scaledTransposed(o.A, o.yWide.data, o.xWide.data, factor, yScale);
                EXPECT_TRUE(support::sameBitsOrBothNaN(norm, expected)) << "columns " << rows << " x " << cols;
                o.expectSame("columns", rows, cols);
            }
        }
    }
}

// Operands held in storage of exactly the block's size: a wide load past the
// last row or column of a block reads outside its allocation (which the
// sanitizer build reports); the targets and norms still agree bit for bit.
TEST_F(WideProductsTest, ProductsOfExactlySizedOperandsReadOnlyTheirBlock)
{
    MixedValues value(4096, 15);
    for (const auto& [rows, cols] : shapes()) {
        if (rows == 0 || cols == 0)
            continue;
        DenseMatrix A(rows, cols);
        for (int32_t i = 0; i < rows; ++i)
            for (int32_t j = 0; j < cols; ++j)
                A.at(i, j) = value();
        DenseVector x(cols), xWide(cols), y(rows), yWide(rows);
        for (int32_t j = 0; j < cols; ++j)
            x[j] = xWide[j] = value();
        for (int32_t i = 0; i < rows; ++i)
            y[i] = yWide[i] = value();
        const double rowNorm = denseScaledMatVec(0, -0.5, &x, &y, &A);
        EXPECT_TRUE(support::sameBitsOrBothNaN(wideScaledRowProducts(A, xWide.data, yWide.data, -0.5), rowNorm))
            << "rows " << rows << " x " << cols;
        const double columnNorm = denseScaledMatVec(1, 2.0, &x, &y, &A);
        EXPECT_TRUE(support::sameBitsOrBothNaN(wideScaledTransposedProduct(A, yWide.data, xWide.data, 2.0, false, 1.0),
                                               columnNorm))
            << "columns " << rows << " x " << cols;
        for (int32_t j = 0; j < cols; ++j)
            EXPECT_TRUE(support::sameBitsOrBothNaN(xWide[j], x[j])) << rows << " x " << cols << ", x " << j;
        for (int32_t i = 0; i < rows; ++i)
            EXPECT_TRUE(support::sameBitsOrBothNaN(yWide[i], y[i])) << rows << " x " << cols << ", y " << i;
    }
}

// The four-wide update of x and w (and of v and e where asked) gives each
// element as the update written one element at a time, and the sum of the
// squared steps in ascending order: every length up to 37, each of the four
// combinations of scaling v and keeping error estimates, with ordinary and
// unusual values.
TEST_F(WideProductsTest, UpdateOfDirectionsIsElementByElementBitForBit)
{
    MixedValues value(77, 15);
    for (bool withUnusual : {false, true}) {
        value.unusual = withUnusual;
        for (int32_t n = 0; n <= 37; ++n) {
            for (int flags = 0; flags < 4; ++flags) {
                const bool scaleV = flags & 1;
                const bool errors = flags & 2;
                std::vector<double> x(size_t(n) + 1), w(x.size()), v(x.size()), e(x.size());
                for (size_t i = 0; i < x.size(); ++i) {
                    x[i] = value();
                    w[i] = value();
                    v[i] = value();
                    e[i] = std::fabs(value());
                }
                std::vector<double> xs = x, ws = w, vs = v, es = e;
                const double vScale = value(), t1 = value(), t2 = value(), t3 = value();
                double expected = 0.0;
                for (int32_t i = 0; i < n; ++i) {
                    const double d = t3 * ws[i];
                    const double vi = scaleV ? vs[i] * vScale : vs[i];
                    vs[i] = vi;
                    xs[i] = xs[i] + t1 * ws[i];
                    ws[i] = vi + t2 * ws[i];
                    if (errors)
                        es[i] = es[i] + d * d;
                    expected += d * d;
                }
                const double sum =
                    wideUpdateDirections(n, x.data(), w.data(), v.data(), e.data(), scaleV, vScale, errors, t1, t2, t3);
                EXPECT_TRUE(support::sameBitsOrBothNaN(sum, expected)) << n << ", " << flags;
                for (size_t i = 0; i < x.size(); ++i) {
                    EXPECT_TRUE(support::sameBitsOrBothNaN(x[i], xs[i])) << n << ", " << flags << ", x " << i;
                    EXPECT_TRUE(support::sameBitsOrBothNaN(w[i], ws[i])) << n << ", " << flags << ", w " << i;
                    EXPECT_TRUE(support::sameBitsOrBothNaN(v[i], vs[i])) << n << ", " << flags << ", v " << i;
                    EXPECT_TRUE(support::sameBitsOrBothNaN(e[i], es[i])) << n << ", " << flags << ", e " << i;
                }
            }
        }
    }
}

// Whole solves with the four-wide steps give every output of the two-wide
// solve bit for bit: square systems of 1 to 40 unknowns (the sizes of the
// contact solves and past one pass of columns), well and badly conditioned,
// with zero rows and columns as dropped unknowns leave them, from zero and
// from a start vector, with and without standard errors, and with unusual
// values in the matrix and the right-hand side.
TEST(LsqrWideStepsTest, SolvesAsTheTwoWideStepsBitForBit)
{
    if (!wideProductsSupported())
        GTEST_SKIP() << "this processor has no AVX";
    std::mt19937 random(909);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-20, 3);
    MixedValues unusual(31, 40);
    unusual.unusual = true;
    for (int32_t n = 1; n <= 40; ++n) {
        for (int variant = 0; variant < 5; ++variant) {
            Problem wide(n, n, 48);
            Problem narrow(n, n, 48);
            narrow.set.in->wideProducts = false;
            const bool errors = variant != 3;
            wide.set.in->standardErrors = narrow.set.in->standardErrors = errors;
            for (int32_t i = 0; i < n; ++i) {
                for (int32_t j = 0; j < n; ++j) {
                    double a = i == j ? 1.0 + unit(random) : std::ldexp(unit(random), exponent(random));
                    if (variant == 1 && (i % 4 == 1 || j % 4 == 1))
                        a = 0.0;
                    if (variant == 4)
                        a += unusual();
                    wide.A().at(i, j) = narrow.A().at(i, j) = a;
                }
                const double b = variant == 1 && i % 4 == 1 ? 0.0 : unit(random);
                wide.b()[i] = narrow.b()[i] = variant == 4 ? b + unusual() : b;
                wide.x()[i] = narrow.x()[i] = variant == 2 ? unit(random) : 0.0;
            }
            wide.set.solve();
            narrow.set.solve();
            support::expectSameSolves(wide, narrow, n, errors, std::to_string(n) + ", " + std::to_string(variant));
        }
    }
}

}  // namespace
