#include "engine/solver/lsqr.h"

#include "engine/solver/WideProducts.h"

#include <gtest/gtest.h>

#include "support/Comparisons.h"
#include "support/LsqrProblems.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

using support::MixedValues;
using support::Problem;

// Residual || rhs - A x || / || rhs || computed directly.
double relativeResidual(const DenseMatrix& A, const std::vector<double>& rhs, const DenseVector& x)
{
    double r2 = 0.0, b2 = 0.0;
    for (int32_t i = 0; i < A.rows; ++i) {
        double s = 0.0;
        for (int32_t j = 0; j < A.cols; ++j) {
            s += A.at(i, j) * x[j];
        }
        r2 += (rhs[i] - s) * (rhs[i] - s);
        b2 += rhs[i] * rhs[i];
    }
    return std::sqrt(r2 / b2);
}

// Random orthogonal n x n matrix (Gram-Schmidt of Gaussian columns), row-major.
std::vector<double> randomOrthogonal(int n, std::mt19937& rng)
{
    std::normal_distribution<double> g(0.0, 1.0);
    std::vector<double> q(size_t(n) * n);
    for (int j = 0; j < n; ++j) {
        for (;;) {
            for (int i = 0; i < n; ++i)
                q[i * n + j] = g(rng);
            for (int pass = 0; pass < 2; ++pass) {
                for (int k = 0; k < j; ++k) {
                    double d = 0.0;
                    for (int i = 0; i < n; ++i)
                        d += q[i * n + j] * q[i * n + k];
                    for (int i = 0; i < n; ++i)
                        q[i * n + j] -= d * q[i * n + k];
                }
            }
            double len = 0.0;
            for (int i = 0; i < n; ++i)
                len += q[i * n + j] * q[i * n + j];
            len = std::sqrt(len);
            if (len > 1e-3) {
                for (int i = 0; i < n; ++i)
                    q[i * n + j] /= len;
                break;
            }
        }
    }
    return q;
}

// Fills every element of a 16 x 16 allocation from `value`, row by row,
// and sets the block in use to rows x cols.
template <class Value>
void fillSixteenSquare(DenseMatrix& A, int32_t rows, int32_t cols, Value& value)
{
    for (int32_t i = 0; i < 16; ++i)
        for (int32_t j = 0; j < 16; ++j)
            A.at(i, j) = value();
    A.rows = rows;
    A.cols = cols;
}

}  // namespace

TEST(LsqrTest, IdentityGivesTheRightHandSideInOneIteration)
{
    Problem p(4, 4);
    p.A().setIdentity(1.0);
    const double rhs[4] = {1.0, -2.0, 0.5, 3.0};
    for (int i = 0; i < 4; ++i)
        p.b()[i] = rhs[i];
    p.set.solve();
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(p.x()[i], rhs[i]);
    EXPECT_EQ(p.out().ISTOP, 1);
    EXPECT_EQ(p.out().ITER, 1);
    EXPECT_EQ(p.out().normR, 0.0);
}

TEST(LsqrTest, ZeroRightHandSideEndsAtOnceWithTheStartVector)
{
    Problem p(3, 3);
    p.A().setIdentity(2.0);
    p.set.solve();
    EXPECT_EQ(p.out().ISTOP, 0);
    EXPECT_EQ(p.out().ITER, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(p.x()[i], 0.0);
}

TEST(LsqrTest, ZeroTransposedProductEndsAtOnce)
{
    Problem p(2, 2);
    p.A().at(0, 0) = 1.0;  // second row and column zero
    p.b()[1] = 5.0;        // A^T b = 0
    p.x()[1] = 0.25;       // start in the null space of A: still A^T r = 0
    p.set.solve();
    EXPECT_EQ(p.out().ISTOP, 0);
    EXPECT_EQ(p.out().ITER, 0);
    EXPECT_EQ(p.x()[0], 0.0);
    EXPECT_EQ(p.x()[1], 0.25);
    EXPECT_EQ(p.out().e->data[0], 0.0);
}

TEST(LsqrTest, IterationLimitIsThreeHalvesOfTheUnknowns)
{
    struct Case {
        int32_t n, limit;
    };
    for (const Case c : {Case{1, 1}, Case{2, 3}, Case{3, 4}, Case{16, 24}}) {
        Problem p(c.n, c.n);
        EXPECT_EQ(p.set.in->ITERLIM, c.limit) << c.n;
    }
}

TEST(LsqrTest, RandomWellConditionedSystemsReachSmallResidualWithinTheLimit)
{
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> sv(1.0, 10.0);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int n : {1, 2, 3, 5, 8, 13, 24, 48, 72}) {
        for (int trial = 0; trial < 4; ++trial) {
            const std::vector<double> q1 = randomOrthogonal(n, rng);
            const std::vector<double> q2 = randomOrthogonal(n, rng);
            std::vector<double> s(n);
            for (int i = 0; i < n; ++i)
                s[i] = sv(rng);
            s[0] = 1.0;
            if (n > 1)
                s[n - 1] = 10.0;  // condition number exactly 10
            Problem p(n, n);
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < n; ++j) {
                    double a = 0.0;
                    for (int k = 0; k < n; ++k)
                        a += q1[i * n + k] * s[k] * q2[j * n + k];
                    p.A().at(i, j) = a;
                }
            }
            std::vector<double> rhs(n);
            for (int i = 0; i < n; ++i)
                rhs[i] = p.b()[i] = u(rng);
            p.set.solve();
            EXPECT_LE(p.out().ITER, (3 * n) / 2);
            EXPECT_LT(relativeResidual(p.A(), rhs, p.x()), 1e-8) << "n " << n << " trial " << trial;
            EXPECT_NEAR(p.out().normR / std::sqrt([&] {
                            double b2 = 0.0;
                            for (double v : rhs)
                                b2 += v * v;
                            return b2;
                        }()),
                        relativeResidual(p.A(), rhs, p.x()), 1e-8);
        }
    }
}

TEST(LsqrTest, SingularSystemKeepsDroppedComponentsZero)
{
    // Row and column 1 zeroed, as the active set leaves a dropped unknown.
    Problem p(3, 3);
    const double a[3][3] = {{4.0, 0.0, 1.0}, {0.0, 0.0, 0.0}, {1.0, 0.0, 3.0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            p.A().at(i, j) = a[i][j];
    p.b()[0] = 1.0;
    p.b()[2] = 2.0;
    p.set.solve();
    EXPECT_EQ(p.x()[1], 0.0);
    // 4x + z = 1, x + 3z = 2  =>  x = 1/11, z = 7/11
    EXPECT_NEAR(p.x()[0], 1.0 / 11.0, 1e-12);
    EXPECT_NEAR(p.x()[2], 7.0 / 11.0, 1e-12);
    EXPECT_TRUE(std::isfinite(p.out().normR));
}

TEST(LsqrTest, StartVectorIsHonouredAndChangeIsMeasured)
{
    Problem p(2, 2);
    p.A().at(0, 0) = 2.0;
    p.A().at(1, 1) = 4.0;
    p.b()[0] = 2.0;  // solution (1, 1)
    p.b()[1] = 4.0;
    p.x()[0] = 1.0;  // start already right in the first component
    p.x()[1] = 0.0;
    p.set.solve();
    EXPECT_NEAR(p.x()[0], 1.0, 1e-14);
    EXPECT_NEAR(p.x()[1], 1.0, 1e-14);
    EXPECT_NEAR(p.out().normDx, 1.0, 1e-12);
}

TEST(LsqrTest, StartVectorThatSolvesTheSystemIsKept)
{
    Problem p(2, 2);
    p.A().setIdentity(3.0);
    p.b()[0] = 3.0;
    p.b()[1] = -6.0;
    p.x()[0] = 1.0;
    p.x()[1] = -2.0;
    p.set.solve();
    EXPECT_EQ(p.out().ISTOP, 0);
    EXPECT_EQ(p.x()[0], 1.0);
    EXPECT_EQ(p.x()[1], -2.0);
}

TEST(LsqrTest, SolveConsumesTheRightHandSide)
{
    Problem p(2, 2);
    p.A().setIdentity(1.0);
    p.b()[0] = 1.0;
    p.b()[1] = 1.0;
    p.set.solve();
    EXPECT_FALSE(p.b()[0] == 1.0 && p.b()[1] == 1.0);
}

TEST(LsqrTest, DampingShrinksTheSolution)
{
    Problem p(3, 3);
    p.A().setIdentity(1.0);
    p.set.in->DAMP = 0.5;  // minimise |x - b|^2 + 0.25 |x|^2  =>  x = b / 1.25
    for (int i = 0; i < 3; ++i)
        p.b()[i] = double(i + 1);
    p.set.in->ITERLIM = 10;
    p.set.solve();
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(p.x()[i], double(i + 1) / 1.25, 1e-12);
}

TEST(LsqrTest, OverdeterminedSystemGivesTheLeastSquaresSolution)
{
    // Fit y = c0 + c1 t through (0, 1), (1, 2), (2, 2): c0 = 7/6, c1 = 1/2.
    Problem p(3, 2, 3);
    const double t[3] = {0.0, 1.0, 2.0};
    const double y[3] = {1.0, 2.0, 2.0};
    for (int i = 0; i < 3; ++i) {
        p.A().at(i, 0) = 1.0;
        p.A().at(i, 1) = t[i];
        p.b()[i] = y[i];
    }
    p.set.in->ITERLIM = 10;
    p.set.solve();
    EXPECT_NEAR(p.x()[0], 7.0 / 6.0, 1e-12);
    EXPECT_NEAR(p.x()[1], 0.5, 1e-12);
    // Residual (1/6)(-1, 2, -1): norm sqrt(6)/6.
    EXPECT_NEAR(p.out().normR, std::sqrt(6.0) / 6.0, 1e-12);
}

TEST(LsqrTest, ProductRoutineAccumulatesOverTheUsedBlock)
{
    DenseMatrix A(3, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            A.at(i, j) = double(3 * i + j + 1);
    A.rows = 2;
    A.cols = 2;
    DenseVector x(3), y(3);
    x[0] = 1.0;
    x[1] = 1.0;
    x[2] = 100.0;
    y[0] = 10.0;
    y[1] = 20.0;
    y[2] = 30.0;
    denseMatVec(0, &x, &y, &A);  // y += A x over 2 x 2
    EXPECT_EQ(y[0], 13.0);
    EXPECT_EQ(y[1], 29.0);
    EXPECT_EQ(y[2], 30.0);
    DenseVector x2(3), y2(3);
    y2[0] = 1.0;
    y2[1] = 2.0;
    denseMatVec(1, &x2, &y2, &A);  // x2 += A^T y2
    EXPECT_EQ(x2[0], 1.0 + 2.0 * 4.0);
    EXPECT_EQ(x2[1], 2.0 + 2.0 * 5.0);
    EXPECT_EQ(x2[2], 0.0);
    denseMatVec(2, &x2, &y2, &A);  // other modes do nothing
    EXPECT_EQ(x2[0], 9.0);
}

// The transposed product adds, for each x_j, the terms a_ij y_i in ascending
// i, one rounding after each; the sums are compared bit for bit with that
// order on blocks of every width up to 53 (every width the product carries
// through the rows in one pass, and wider ones made of several passes) and
// up to 13 rows, inside a wider allocation, with magnitudes far apart so that
// another order would round differently, and again with signed zeros,
// subnormals, huge values, infinities and NaNs among them.
TEST(LsqrTest, TransposedProductAddsTheRowsInOrderBitForBit)
{
    MixedValues value(20261215, 11);
    constexpr int32_t kWidth = 56;
    for (bool withUnusual : {false, true}) {
        value.unusual = withUnusual;
        for (int32_t rows = 0; rows <= 13; ++rows) {
            for (int32_t cols = 1; cols <= 53; ++cols) {
                DenseMatrix A(16, kWidth);
                for (int32_t i = 0; i < 16; ++i)
                    for (int32_t j = 0; j < kWidth; ++j)
                        A.at(i, j) = value();
                A.rows = rows;
                A.cols = cols;
                DenseVector x(kWidth), y(kWidth);
                std::vector<double> expected(kWidth);
                for (int32_t k = 0; k < kWidth; ++k) {
                    x[k] = value();
                    y[k] = value();
                    expected[size_t(k)] = x[k];
                }
                for (int32_t i = 0; i < rows; ++i)
                    for (int32_t j = 0; j < cols; ++j)
                        expected[size_t(j)] += A.at(i, j) * y[i];
                denseMatVec(1, &x, &y, &A);
                for (int32_t k = 0; k < kWidth; ++k)
                    EXPECT_TRUE(support::sameBitsOrBothNaN(x[k], expected[size_t(k)]))
                        << withUnusual << ": " << rows << " x " << cols << ", element " << k;
            }
        }
    }
}

// The product adds to each y_i the dot product of row i with x summed in
// four running sums, one per column index modulo four, the columns after the
// last group of four going to the first, combined pairwise at the end; the
// sums are compared bit for bit with that order written out, on blocks of
// every shape up to 27 x 27 (every mix of the product's groups of four rows
// and single rows and of whole and partial groups of four columns) inside a
// wider allocation, with ordinary values far apart in magnitude and with
// signed zeros, subnormals, huge values, infinities and NaNs.
TEST(LsqrTest, RowProductSumsEachRowInFourRunningSumsBitForBit)
{
    MixedValues value(151226, 11);
    for (bool withUnusual : {false, true}) {
        value.unusual = withUnusual;
        for (int32_t rows = 0; rows <= 27; ++rows) {
            for (int32_t cols = 0; cols <= 27; ++cols) {
                DenseMatrix A(30, 30);
                for (int32_t i = 0; i < 30; ++i)
                    for (int32_t j = 0; j < 30; ++j)
                        A.at(i, j) = value();
                A.rows = rows;
                A.cols = cols;
                DenseVector x(30), y(30);
                std::vector<double> expected(30);
                for (int32_t k = 0; k < 30; ++k) {
                    x[k] = value();
                    y[k] = value();
                    expected[size_t(k)] = y[k];
                }
                for (int32_t i = 0; i < rows; ++i) {
                    double s[4] = {0.0, 0.0, 0.0, 0.0};
                    int32_t j = 0;
                    for (; j + 3 < cols; j += 4)
                        for (int32_t lane = 0; lane < 4; ++lane)
                            s[lane] += A.at(i, j + lane) * x[j + lane];
                    for (; j < cols; ++j)
                        s[0] += A.at(i, j) * x[j];
                    expected[size_t(i)] = y[i] + ((s[0] + s[1]) + (s[2] + s[3]));
                }
                denseMatVec(0, &x, &y, &A);
                for (int32_t k = 0; k < 30; ++k)
                    EXPECT_TRUE(support::sameBitsOrBothNaN(y[k], expected[size_t(k)]))
                        << withUnusual << ": " << rows << " x " << cols << ", element " << k;
            }
        }
    }
}

TEST(LsqrTest, FailedAllocationRaisesOutOfMemoryAndLeavesNothing)
{
    LsqrInput* in = nullptr;
    LsqrOutput* out = nullptr;
    LsqrWork* wrk = nullptr;
    LsqrFunc* fnc = nullptr;
    EXPECT_THROW(allocLsqrMem(&in, &out, &wrk, &fnc, 4, -1), std::bad_alloc);
    EXPECT_EQ(in, nullptr);
    EXPECT_EQ(fnc, nullptr);
    LsqrProblemSet set;
    set.allocate(4, 4);
    EXPECT_THROW(set.allocate(-2, 4), std::bad_alloc);
    EXPECT_NE(set.in, nullptr);  // the set keeps what it had
    EXPECT_EQ(set.in->b->capacity, 4);
}

TEST(LsqrTest, ReportStreamReceivesTheStopMessage)
{
    Problem p(2, 2);
    p.A().setIdentity(1.0);
    p.b()[0] = 1.0;
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    p.set.in->outputStream = f;
    p.set.solve();
    std::rewind(f);
    std::string text;
    char buf[256];
    while (std::fgets(buf, sizeof buf, f))
        text += buf;
    std::fclose(f);
    EXPECT_NE(text.find("The residual Ax - b is small enough, given ATOL and BTOL"), std::string::npos);
    EXPECT_STREQ(lsqrStopMessage(7), "The iteration limit has been reached");
    EXPECT_STREQ(lsqrStopMessage(8), "");
}

TEST(LsqrTest, IllConditionedSystemStopsAtTheIterationLimit)
{
    // Singular values spread over 1 .. 1e6: floor(3n/2) iterations do not
    // reach an exact solution, so the solve ends with code 7.
    const int n = 12;
    std::mt19937 rng(777);
    const std::vector<double> q1 = randomOrthogonal(n, rng);
    const std::vector<double> q2 = randomOrthogonal(n, rng);
    Problem p(n, n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            double a = 0.0;
            for (int k = 0; k < n; ++k)
                a += q1[i * n + k] * std::pow(10.0, 6.0 * k / (n - 1)) * q2[j * n + k];
            p.A().at(i, j) = a;
        }
    }
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int i = 0; i < n; ++i)
        p.b()[i] = u(rng);
    p.set.solve();
    EXPECT_EQ(p.out().ITER, (3 * n) / 2);
    EXPECT_EQ(p.out().ISTOP, 7);
    EXPECT_TRUE(std::isfinite(p.out().condA));
    EXPECT_GT(p.out().condA, 1.0);
    for (int i = 0; i < n; ++i)
        EXPECT_TRUE(std::isfinite(p.x()[i]));
}

// The scaled product equals scaling the target, running denseMatVec and
// taking the target's norm2, bit for bit: both modes, every block shape up
// to 13 x 13 inside a wider allocation, factors of either sign, zero and
// tiny, and values holding signed zeros, subnormals, huge magnitudes,
// infinities and NaNs as well as ordinary ones.
TEST(LsqrTest, ScaledProductIsTheScaledTargetPlusTheProductBitForBit)
{
    MixedValues value(1215, 15);
    const double factors[] = {-0.75, 3.0, 0.0, -0.0, -1.0, 1e-300};
    for (bool withUnusual : {false, true}) {
        value.unusual = withUnusual;
        for (int32_t mode = 0; mode <= 1; ++mode) {
            for (int32_t rows = 0; rows <= 13; ++rows) {
                for (int32_t cols = 0; cols <= 13; ++cols) {
                    const double factor = factors[size_t(rows + cols) % 6];
                    DenseMatrix A(16, 16);
                    fillSixteenSquare(A, rows, cols, value);
                    DenseVector x(16), y(16), xOld(16), yOld(16);
                    for (int32_t k = 0; k < 16; ++k) {
                        x[k] = xOld[k] = value();
                        y[k] = yOld[k] = value();
                    }
                    DenseVector& target = mode == 0 ? yOld : xOld;
                    target.size = mode == 0 ? rows : cols;
                    target.scale(factor);
                    denseMatVec(mode, &xOld, &yOld, &A);
                    const double expectedNorm = target.norm2();
                    const double norm = denseScaledMatVec(mode, factor, &x, &y, &A);
                    EXPECT_TRUE(support::sameBitsOrBothNaN(norm, expectedNorm))
                        << mode << ": " << rows << " x " << cols;
                    for (int32_t k = 0; k < 16; ++k) {
                        EXPECT_TRUE(support::sameBitsOrBothNaN(x[k], xOld[k]))
                            << mode << ": " << rows << " x " << cols << ", x " << k;
                        EXPECT_TRUE(support::sameBitsOrBothNaN(y[k], yOld[k]))
                            << mode << ": " << rows << " x " << cols << ", y " << k;
                    }
                }
            }
        }
    }
}

// The norm the scaled product returns is summed in the same four running
// sums as norm2 on targets longer than one group of rows or one pass of
// columns: every target length up to 53 in both modes (groups of four and
// single rows, several passes of columns with every kind of last block),
// with ordinary values and with signed zeros, subnormals, huge magnitudes,
// infinities and NaNs.
TEST(LsqrTest, ScaledProductNormOfLongTargetsIsNorm2BitForBit)
{
    MixedValues value(53, 13);
    constexpr int32_t kSize = 56;
    for (bool withUnusual : {false, true}) {
        value.unusual = withUnusual;
        for (int32_t mode = 0; mode <= 1; ++mode) {
            for (int32_t length = 0; length <= 53; ++length) {
                for (int32_t other : {1, 3, 6}) {
                    const double factor = length % 3 == 0 ? -0.5 : (length % 3 == 1 ? 2.0 : -0.0);
                    DenseMatrix A(kSize, kSize);
                    for (int32_t i = 0; i < kSize; ++i)
                        for (int32_t j = 0; j < kSize; ++j)
                            A.at(i, j) = value();
                    A.rows = mode == 0 ? length : other;
                    A.cols = mode == 0 ? other : length;
                    DenseVector x(kSize), y(kSize), xOld(kSize), yOld(kSize);
                    for (int32_t k = 0; k < kSize; ++k) {
                        x[k] = xOld[k] = value();
                        y[k] = yOld[k] = value();
                    }
                    DenseVector& target = mode == 0 ? yOld : xOld;
                    target.size = length;
                    target.scale(factor);
                    denseMatVec(mode, &xOld, &yOld, &A);
                    const double expectedNorm = target.norm2();
                    const double norm = denseScaledMatVec(mode, factor, &x, &y, &A);
                    EXPECT_TRUE(support::sameBitsOrBothNaN(norm, expectedNorm))
                        << withUnusual << ", " << mode << ": " << length << ", " << other;
                    for (int32_t k = 0; k < kSize; ++k) {
                        EXPECT_TRUE(support::sameBitsOrBothNaN(x[k], xOld[k])) << mode << ": " << length << ", x " << k;
                        EXPECT_TRUE(support::sameBitsOrBothNaN(y[k], yOld[k])) << mode << ": " << length << ", y " << k;
                    }
                }
            }
        }
    }
}

namespace {

// denseMatVec behind another address, so that LSQR takes its general path
// (scaling the target, the product, then the norm, one after another).
void separateDenseMatVec(int32_t mode, DenseVector* x, DenseVector* y, void* data)
{
    denseMatVec(mode, x, y, data);
}

// LSQR written out with one element at a time: the steps the solver takes
// (scalings, the products through denseMatVec, the norms, the rotations and
// the updates of x, w and the error estimates) in the same order, as a
// reference for the solver's steps that work on two elements at once.
// Returns the output's figures (its x and e pointers null); writes x, e and
// the last u (the solver leaves its u in the right-hand side).
// The damping and the tolerances are the ones Problem sets, all 0: the
// steps below are written for these (the + 0.0 terms, rtol, the limits
// against epsilon) and do not read them from the input.
LsqrOutput referenceLsqr(const DenseMatrix& A, std::vector<double> b, std::vector<double>& x, std::vector<double>& e,
                         std::vector<double>& uLast, int32_t iterationLimit)
{
    LsqrOutput out{};
    const int32_t m = A.rows;
    const int32_t n = A.cols;
    DenseMatrix copy(A.rowCapacity, A.stride);
    for (int32_t i = 0; i < A.rowCapacity; ++i)
        for (int32_t j = 0; j < A.stride; ++j)
            copy.at(i, j) = A.at(i, j);
    copy.rows = m;
    copy.cols = n;
    DenseVector u(m > 0 ? m : 1), xv(n > 0 ? n : 1), v(n > 0 ? n : 1), w(n > 0 ? n : 1);
    e.assign(size_t(n), 0.0);
    for (int32_t i = 0; i < m; ++i)
        u[i] = b[size_t(i)];
    for (int32_t j = 0; j < n; ++j)
        xv[j] = x[size_t(j)];
    auto norm = [](const DenseVector& d, int32_t size) { return std::sqrt(unrolledDot(d.data, d.data, size)); };
    auto scale = [](DenseVector& d, int32_t size, double s) {
        for (int32_t i = 0; i < size; ++i)
            d[i] *= s;
    };
    scale(u, m, -1.0);
    denseMatVec(0, &xv, &u, &copy);
    scale(u, m, -1.0);
    double alpha = 0.0;
    double beta = norm(u, m);
    if (beta > 0.0) {
        scale(u, m, 1.0 / beta);
        denseMatVec(1, &v, &u, &copy);
        alpha = norm(v, n);
    }
    if (alpha > 0.0) {
        scale(v, n, 1.0 / alpha);
        for (int32_t j = 0; j < n; ++j)
            w[j] = v[j];
    }
    int32_t istop = 0;
    out.normR = beta;
    out.normATr = alpha * beta;
    if (alpha * beta != 0.0) {
        const double normB = beta;
        double rhoBar = alpha, phiBar = beta, normASq = 0.0, ddNorm = 0.0, xxNorm = 0.0, z = 0.0;
        double cs2 = -1.0, sn2 = 0.0, normR = 0.0;
        int32_t& iter = out.ITER;
        while (istop == 0) {
            ++iter;
            scale(u, m, -alpha);
            denseMatVec(0, &v, &u, &copy);
            beta = norm(u, m);
            normASq += alpha * alpha + beta * beta + 0.0;
            if (beta > 0.0) {
                scale(u, m, 1.0 / beta);
                scale(v, n, -beta);
                denseMatVec(1, &v, &u, &copy);
                alpha = norm(v, n);
                if (alpha > 0.0)
                    scale(v, n, 1.0 / alpha);
            }
            const double rho = std::sqrt(rhoBar * rhoBar + beta * beta);
            const double cs = rhoBar / rho, sn = beta / rho;
            const double theta = sn * alpha;
            rhoBar = -cs * alpha;
            const double phi = cs * phiBar;
            phiBar = sn * phiBar;
            const double tau = sn * phi;
            const double t1 = phi / rho, t2 = -theta / rho, t3 = 1.0 / rho;
            double dkNorm = 0.0;
            for (int32_t j = 0; j < n; ++j) {
                const double wj = w[j];
                const double d = t3 * wj;
                xv[j] += t1 * wj;
                w[j] = v[j] + t2 * wj;
                e[size_t(j)] += d * d;
                dkNorm += d * d;
            }
            ddNorm += dkNorm;
            const double delta = sn2 * rho;
            const double gammaBar = -cs2 * rho;
            const double rhs = phi - delta * z;
            const double zBar = rhs / gammaBar;
            const double normDx = out.normDx = std::sqrt(xxNorm + zBar * zBar);
            const double gamma = std::sqrt(gammaBar * gammaBar + theta * theta);
            cs2 = gammaBar / gamma;
            sn2 = theta / gamma;
            z = rhs / gamma;
            xxNorm += z * z;
            const double normA = out.normA = std::sqrt(normASq);
            const double condA = out.condA = normA * std::sqrt(ddNorm);
            normR = out.normR = std::sqrt(phiBar * phiBar + 0.0);
            const double normATr = out.normATr = alpha * std::fabs(tau);
            const double test1 = normR / normB;
            const double test2 = normR == 0.0 ? 0.0 : normATr / (normA * normR);
            const double test3 = 1.0 / condA;
            const double rtol = 0.0 + 0.0 * normATr * normDx / normB;
            const double epsilon = std::numeric_limits<double>::epsilon();
            if (iter >= iterationLimit)
                istop = 7;
            if (test3 <= epsilon)
                istop = 6;
            if (test2 <= epsilon)
                istop = 5;
            if (test3 <= epsilon)
                istop = 3;
            if (test2 <= 0.0)
                istop = 2;
            if (test1 <= rtol)
                istop = 1;
        }
        const double t = n < m ? double(m - n) : 1.0;
        const double sigma = normR / std::sqrt(t);
        for (int32_t j = 0; j < n; ++j)
            e[size_t(j)] = std::sqrt(e[size_t(j)]) * sigma;
    }
    for (int32_t j = 0; j < n; ++j)
        x[size_t(j)] = xv[j];
    uLast.assign(size_t(m), 0.0);
    for (int32_t i = 0; i < m; ++i)
        uLast[size_t(i)] = u[i];
    out.ISTOP = istop;
    return out;
}

}  // namespace

// Whole solves equal the one-element-at-a-time reference bit for bit, the
// u they leave in the right-hand side included: systems of 1 to 27 rows and
// 0 to 29 columns (square and not, odd and even sizes, no unknowns at all),
// from zero (of either sign) and from a start vector, with signed zeros,
// subnormals and huge entries, with an infinity or a NaN in the right-hand
// side or in the matrix (with a zero right-hand side too), on both the
// dense product's one-pass path and the general path.
TEST(LsqrTest, SolvesAsOneElementAtATimeBitForBit)
{
    std::mt19937 random(1512);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-20, 3);
    std::uniform_int_distribution<int> pick(0, 9);
    auto entry = [&](bool unusual) -> double {
        switch (unusual ? pick(random) : 0) {
        case 1: return 0.0;
        case 2: return -0.0;
        case 3: return std::numeric_limits<double>::denorm_min() * 5.0;
        case 4: return unit(random) * 1e200;
        default: return std::ldexp(unit(random), exponent(random));
        }
    };
    for (int32_t m = 1; m <= 27; ++m) {
        for (int32_t n : {m, m > 3 ? m - 3 : m, m + 2, 0}) {
            for (int variant = 0; variant < 7; ++variant) {
                for (bool general : {false, true}) {
                    Problem p(m, n, 32);
                    if (general)
                        p.set.fnc->matVec = separateDenseMatVec;
                    std::vector<double> b(static_cast<size_t>(m)), x(static_cast<size_t>(n)), e, u;
                    for (int32_t i = 0; i < m; ++i)
                        for (int32_t j = 0; j < n; ++j)
                            p.A().at(i, j) = (i == j ? 2.0 : 0.0) + entry(variant == 1);
                    for (int32_t i = 0; i < m; ++i)
                        p.b()[i] = b[size_t(i)] = entry(variant == 1);
                    for (int32_t j = 0; j < n; ++j)
                        p.x()[j] = x[size_t(j)] = variant == 2 ? unit(random) : 0.0;
                    if (variant == 3)
                        p.b()[m / 2] = b[size_t(m / 2)] =
                            m % 2 ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
                    if ((variant == 4 || variant == 5) && n > 0)
                        p.A().at(m / 2, n / 2) =
                            m % 2 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
                    if (variant == 5)
                        for (int32_t i = 0; i < m; ++i)
                            p.b()[i] = b[size_t(i)] = 0.0;
                    if (variant == 6)
                        for (int32_t j = 0; j < n; ++j)
                            p.x()[j] = x[size_t(j)] = -0.0;
                    const int32_t limit = p.set.in->ITERLIM;
                    const LsqrOutput expected = referenceLsqr(p.A(), b, x, e, u, limit);
                    p.set.solve();
                    const LsqrOutput& out = p.out();
                    EXPECT_EQ(out.ISTOP, expected.ISTOP) << m << " x " << n << ", " << variant << ", " << general;
                    EXPECT_EQ(out.ITER, expected.ITER) << m << " x " << n << ", " << variant << ", " << general;
                    for (double LsqrOutput::*field : {&LsqrOutput::normA, &LsqrOutput::condA, &LsqrOutput::normR,
                                                      &LsqrOutput::normATr, &LsqrOutput::normDx})
                        EXPECT_TRUE(support::sameBitsOrBothNaN(out.*field, expected.*field))
                            << m << " x " << n << ", " << variant << ", " << general;
                    for (int32_t j = 0; j < n; ++j) {
                        EXPECT_TRUE(support::sameBitsOrBothNaN(p.x()[j], x[size_t(j)]))
                            << m << " x " << n << ", " << variant << ", " << general << ", x " << j;
                        EXPECT_TRUE(support::sameBitsOrBothNaN((*p.out().e)[j], e[size_t(j)]))
                            << m << " x " << n << ", " << variant << ", " << general << ", e " << j;
                    }
                    for (int32_t i = 0; i < m; ++i)
                        EXPECT_TRUE(support::sameBitsOrBothNaN(p.b()[i], u[size_t(i)]))
                            << m << " x " << n << ", " << variant << ", " << general << ", u " << i;
                }
            }
        }
    }
}

// Whole solves through the dense product's one-pass steps equal the solves
// through the general path bit for bit: square systems of 1 to 30 unknowns,
// well and badly conditioned, some with zero rows and columns (dropped
// unknowns), solved from zero and from a start vector.
TEST(LsqrTest, OnePassDenseStepsSolveAsTheGeneralPathBitForBit)
{
    std::mt19937 random(4242);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-20, 3);
    for (int32_t n = 1; n <= 30; ++n) {
        for (int variant = 0; variant < 3; ++variant) {
            Problem fused(n, n, 32);
            Problem general(n, n, 32);
            general.set.fnc->matVec = separateDenseMatVec;
            for (int32_t i = 0; i < n; ++i) {
                for (int32_t j = 0; j < n; ++j) {
                    const double v = i == j ? 1.0 + unit(random) : std::ldexp(unit(random), exponent(random));
                    const bool dropped = variant == 1 && (i % 4 == 1 || j % 4 == 1);
                    fused.A().at(i, j) = general.A().at(i, j) = dropped ? 0.0 : v;
                }
                fused.b()[i] = general.b()[i] = variant == 1 && i % 4 == 1 ? 0.0 : unit(random);
                fused.x()[i] = general.x()[i] = variant == 2 ? unit(random) : 0.0;
            }
            fused.set.solve();
            general.set.solve();
            support::expectSameSolves(fused, general, n, true, std::to_string(n) + ", " + std::to_string(variant));
        }
    }
}

// A solve told to leave out the standard errors gives every other output
// bit for bit as the full solve (termination, estimates, solution and the
// consumed right-hand side), and leaves e as it was; new problem sets ask
// for the errors. Square and rectangular systems, damped and undamped, from
// zero and from a start vector, with unusual values, through the dense
// product and the general routine.
TEST(LsqrTest, LeavingOutStandardErrorsChangesNoOtherOutputBitForBit)
{
    MixedValues value(2718, 24);
    const double kUntouched = -123.25;
    for (int32_t m = 1; m <= 26; ++m) {
        for (int32_t n : {m, m > 3 ? m - 3 : m, m + 2}) {
            for (int variant = 0; variant < 4; ++variant) {
                for (bool general : {false, true}) {
                    Problem full(m, n, kLsqrLaidOutStride);
                    Problem lean(m, n, kLsqrLaidOutStride);
                    EXPECT_TRUE(full.set.in->standardErrors);
                    EXPECT_TRUE(lean.set.in->standardErrors);
                    lean.set.in->standardErrors = false;
                    if (general) {
                        full.set.fnc->matVec = separateDenseMatVec;
                        lean.set.fnc->matVec = separateDenseMatVec;
                    }
                    value.unusual = variant == 1;
                    for (int32_t i = 0; i < m; ++i)
                        for (int32_t j = 0; j < n; ++j)
                            full.A().at(i, j) = lean.A().at(i, j) = (i == j ? 2.0 : 0.0) + value();
                    for (int32_t i = 0; i < m; ++i)
                        full.b()[i] = lean.b()[i] = value();
                    for (int32_t j = 0; j < n; ++j) {
                        full.x()[j] = lean.x()[j] = variant == 2 ? value() : 0.0;
                        (*lean.out().e)[j] = kUntouched;
                    }
                    if (variant == 3)
                        full.set.in->DAMP = lean.set.in->DAMP = 0.5;
                    full.set.solve();
                    lean.set.solve();
                    const LsqrOutput& a = full.out();
                    const LsqrOutput& b = lean.out();
                    const std::string where = std::to_string(m) + " x " + std::to_string(n) + ", " +
                                              std::to_string(variant) + ", " + std::to_string(general);
                    EXPECT_EQ(a.ISTOP, b.ISTOP) << where;
                    EXPECT_EQ(a.ITER, b.ITER) << where;
                    for (double LsqrOutput::*field : {&LsqrOutput::normA, &LsqrOutput::condA, &LsqrOutput::normR,
                                                      &LsqrOutput::normATr, &LsqrOutput::normDx})
                        EXPECT_TRUE(support::sameBitsOrBothNaN(a.*field, b.*field)) << where;
                    for (int32_t j = 0; j < n; ++j) {
                        EXPECT_TRUE(support::sameBitsOrBothNaN(full.x()[j], lean.x()[j])) << where << ", x " << j;
                        EXPECT_EQ((*b.e)[j], kUntouched) << where << ", e " << j;
                    }
                    for (int32_t i = 0; i < m; ++i)
                        EXPECT_TRUE(support::sameBitsOrBothNaN(full.b()[i], lean.b()[i])) << where << ", u " << i;
                }
            }
        }
    }
}

// The direct entry to the laid-out solves gives lsqr()'s results bit for
// bit for every laid-out width, plain and restricted, from a zero or a
// mixed start, with ordinary and unusual values and with the tolerances and
// damping at +0, at -0 and a negative condition limit; lsqr() has the
// system in a matrix of another stride, which its general steps solve.
TEST(LsqrTest, LaidOutEntryIsTheGeneralSolveBitForBit)
{
    if (!wideProductsSupported()) {
        GTEST_SKIP() << "the laid-out solves need the wide products";
    }
    MixedValues value(7311, 30);
    for (int32_t n = 1; n <= kLsqrLaidOutWidths; ++n) {
        for (int variant = 0; variant < 8; ++variant) {
            const bool restricted = (variant & 1) != 0;
            const bool mixedStart = (variant & 2) != 0;
            const bool negativeZeros = (variant & 4) != 0;
            value.unusual = n % 3 == 0 && mixedStart;
            Problem general(n, n, 32);
            Problem laidOut(n, n, kLsqrLaidOutStride);
            for (Problem* p : {&general, &laidOut}) {
                p->set.in->standardErrors = false;
                p->set.in->restricted = restricted;
                if (negativeZeros) {
                    p->set.in->DAMP = -0.0;
                    p->set.in->ATOL = -0.0;
                    p->set.in->BTOL = -0.0;
                    p->set.in->CONDLIM = -1.0;
                }
            }
            for (int32_t i = 0; i < n; ++i) {
                for (int32_t j = 0; j < n; ++j) {
                    const double a = (i == j ? 2.0 : 0.0) + value();
                    general.A().at(i, j) = a;
                    laidOut.A().at(i, j) = a;
                }
                const double rhs = value();
                general.b()[i] = rhs;
                laidOut.b()[i] = rhs;
                const double start = mixedStart ? value() : 0.0;
                general.x()[i] = start;
                laidOut.x()[i] = start;
            }
            general.set.solve();
            lsqrLaidOut(laidOut.set.in, laidOut.set.out, laidOut.set.wrk, laidOut.set.fnc, &laidOut.A());
            expectSameSolves(general, laidOut, n, false,
                             std::to_string(n) + " unknowns, variant " + std::to_string(variant));
            if (restricted) {
                EXPECT_EQ(general.out().finiteSteps, laidOut.out().finiteSteps) << n << ", " << variant;
            }
        }
    }
}

// The laid-out solves give the one-element reference's results bit for bit
// where sums of zeros decide a sign: rows, or rows and columns, whose
// entries are all zeros of one sign, zero right-hand sides of either sign
// there (or everywhere, which ends the solve on the first residual), and
// starts of +0, of -0 and of mixed values, for every laid-out width.
TEST(LsqrTest, LaidOutSolvesKeepTheSignsOfZeroSums)
{
    if (!wideProductsSupported()) {
        GTEST_SKIP() << "the laid-out solves need the wide products";
    }
    struct ZeroCase {
        const char* name;
        double entry;    // the zeroed rows' (and columns') entries
        bool columns;    // the columns of the zeroed rows zeroed too
        int32_t period;  // rows i with i % period == 1 are zeroed
        double rhs;      // their right-hand side
        double start;    // every start element, unless mixed
        bool mixedStart;
        bool zeroRhs;  // every right-hand side is `rhs`
    };
    const ZeroCase cases[] = {
        {"-0 rows from +0", -0.0, false, 3, 0.0, 0.0, false, false},
        {"-0 rows from -0", -0.0, false, 3, -0.0, -0.0, false, false},
        {"+0 rows from -0", 0.0, false, 3, 0.0, -0.0, false, false},
        {"-0 rows and columns from +0", -0.0, true, 3, 0.0, 0.0, false, false},
        {"-0 rows and columns from a mixed start", -0.0, true, 3, -0.0, 0.0, true, false},
        {"every other row -0 from -0", -0.0, false, 2, 0.0, -0.0, false, false},
        {"every other row and column +0 from a mixed start", 0.0, true, 2, -0.0, 0.0, true, false},
        {"-0 rows, +0 right-hand side everywhere, from +0", -0.0, false, 3, 0.0, 0.0, false, true},
        {"-0 rows, -0 right-hand side everywhere, from -0", -0.0, false, 2, -0.0, -0.0, false, true},
        {"+0 rows and columns, +0 right-hand side everywhere, from -0", 0.0, true, 3, 0.0, -0.0, false, true},
        {"-0 rows and columns from -0", -0.0, true, 3, 0.0, -0.0, false, false},
        {"every other row and column +0 from -0", 0.0, true, 2, -0.0, -0.0, false, false},
    };
    std::mt19937 random(6120);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-8, 2);
    for (int32_t n = 1; n <= kLsqrLaidOutWidths; ++n) {
        for (const ZeroCase& c : cases) {
            Problem p(n, n, kLsqrLaidOutStride);
            p.set.in->standardErrors = false;
            std::vector<double> b(static_cast<size_t>(n)), x(static_cast<size_t>(n)), e, u;
            for (int32_t i = 0; i < n; ++i) {
                const bool zeroRow = i % c.period == 1;
                for (int32_t j = 0; j < n; ++j) {
                    const bool zeroColumn = c.columns && j % c.period == 1;
                    const double ordinary = (i == j ? 2.0 : 0.0) + std::ldexp(unit(random), exponent(random));
                    p.A().at(i, j) = zeroRow || zeroColumn ? c.entry : ordinary;
                }
                p.b()[i] = b[size_t(i)] = zeroRow || c.zeroRhs ? c.rhs : unit(random);
                p.x()[i] = x[size_t(i)] = c.mixedStart && !zeroRow ? unit(random) : c.start;
            }
            const std::string label = std::to_string(n) + " unknowns, " + c.name;
            const LsqrOutput expected = referenceLsqr(p.A(), b, x, e, u, p.set.in->ITERLIM);
            lsqrLaidOut(p.set.in, p.set.out, p.set.wrk, p.set.fnc, &p.A());
            const LsqrOutput& out = p.out();
            EXPECT_EQ(out.ISTOP, expected.ISTOP) << label;
            EXPECT_EQ(out.ITER, expected.ITER) << label;
            for (double LsqrOutput::*field : {&LsqrOutput::normA, &LsqrOutput::condA, &LsqrOutput::normR,
                                              &LsqrOutput::normATr, &LsqrOutput::normDx})
                EXPECT_TRUE(support::sameBitsOrBothNaN(out.*field, expected.*field)) << label;
            for (int32_t i = 0; i < n; ++i) {
                EXPECT_TRUE(support::sameBitsOrBothNaN(p.x()[i], x[size_t(i)])) << label << ", x " << i;
                EXPECT_TRUE(support::sameBitsOrBothNaN(p.b()[i], u[size_t(i)])) << label << ", u " << i;
            }
        }
    }
}
