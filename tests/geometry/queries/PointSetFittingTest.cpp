/*
 * Checks a symmetric 3x3 eigen solver and the box and line fits for point sets, mixing hand-worked
 * inputs with seeded random ones. The helpers in the unnamed namespace build the inputs and verify
 * the defining equations of an eigen system, so random cases need no stored answers. Each random
 * test seeds its own generator, so tests share no state and can run in any order. Exact
 * comparisons appear where the arithmetic should introduce no rounding, tolerances elsewhere.
 */
#include "geometry/queries/PointSetFitting.h"

#include <gtest/gtest.h>

#include "support/MathPrinters.h"
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {

// Measures the overall size of a matrix, so that tolerances can grow and shrink with the data.
double frobenius(const MgcMatrix3& m)
{
    double s = 0.0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            s += m(r, c) * m(r, c);
    return std::sqrt(s);
}

// Six draws fill the upper triangle row by row and are mirrored below it, which makes the result
// symmetric to the last bit.
MgcMatrix3 randomSymmetric(std::mt19937& rng, double scale)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const double a = u(rng) * scale, b = u(rng) * scale, c = u(rng) * scale;
    const double d = u(rng) * scale, e = u(rng) * scale, f = u(rng) * scale;
    return MgcMatrix3(a, b, c, b, d, e, c, e, f);
}

// Checks M v_j = lambda_j v_j, unit orthogonal columns, increasing lambda.
void expectEigenSystem(const MgcMatrix3& original, const MgcMatrix3& vectors, const double lambda[3])
{
    // The bound is relative to the matrix size. For a zero matrix the floor leaves about 1e-309,
    // so the residuals must be practically exact.
    const double tol = 1e-9 * std::max(frobenius(original), 1e-300);
    for (int j = 0; j < 3; ++j) {
        const MgcVector3 v = vectors.GetColumn(j);
        const MgcVector3 mv = original * v;
        const MgcVector3 lv = v * lambda[j];
        EXPECT_NEAR(mv.x, lv.x, tol);
        EXPECT_NEAR(mv.y, lv.y, tol);
        EXPECT_NEAR(mv.z, lv.z, tol);
        // With k equal to j this checks unit length, otherwise orthogonality. The tolerance is
        // absolute because unit columns do not scale with the matrix.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(v.Dot(vectors.GetColumn(k)), j == k ? 1.0 : 0.0, 1e-12);
    }
    EXPECT_LE(lambda[0], lambda[1]);
    EXPECT_LE(lambda[1], lambda[2]);
}

// The spread values are standard deviations along the cloud's own axes. The offset is added after
// the rotation, so it is not turned with the cloud.
std::vector<MgcVector3> randomCloud(std::mt19937& rng, unsigned n, const MgcVector3& spread, const MgcVector3& offset)
{
    std::normal_distribution<double> g(0.0, 1.0);
    // A fixed, non-axis-aligned rotation so the fit has real work to do.
    MgcMatrix3 rot;
    // Dividing by sqrt(1 + 4 + 9) makes the axis unit length.
    rot.FromAxisAngle(MgcVector3(1.0, 2.0, 3.0) / std::sqrt(14.0), 0.7);
    std::vector<MgcVector3> pts;
    for (unsigned i = 0; i < n; ++i)
        pts.push_back(rot * MgcVector3(g(rng) * spread.x, g(rng) * spread.y, g(rng) * spread.z) + offset);
    return pts;
}

}  // namespace

TEST(SymmetricEigenSolver, ColumnsAreEigenvectorsWithIncreasingEigenvalues)
{
    std::mt19937 rng(12345);
    for (int trial = 0; trial < 200; ++trial) {
        // The exponent cycles through -3 to 3, giving scales from 0.001 to 1000.
        const double scale = std::pow(10.0, (trial % 7) - 3);
        const MgcMatrix3 m = randomSymmetric(rng, scale);
        // The solver overwrites its argument with the eigenvectors, so the input is kept apart for
        // the check.
        MgcMatrix3 work = m;
        double lambda[3];
        eigenDecompose3(work, lambda);
        expectEigenSystem(m, work, lambda);
    }
}

TEST(SymmetricEigenSolver, HandlesSpecialStructures)
{
    // Expected eigenvalues include 1, 3, 5 for the coupled case, 0, 0, 3 for rank one and 3, 3, 6
    // for the repeated one. Where values repeat, any orthonormal basis of their space passes the
    // check.
    const MgcMatrix3 cases[] = {
        MgcMatrix3(3.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 2.0),  // diagonal
        MgcMatrix3(2.0, 1.0, 0.0, 1.0, 2.0, 0.0, 0.0, 0.0, 5.0),  // m02 == 0, coupled 01
        MgcMatrix3(1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0),  // rank one
        MgcMatrix3(4.0, 1.0, 1.0, 1.0, 4.0, 1.0, 1.0, 1.0, 4.0),  // repeated eigenvalue
        MgcMatrix3(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0),  // zero
        MgcMatrix3(-2.0, 0.5, -3.0, 0.5, 7.0, 1e-12, -3.0, 1e-12, 1e-8),
    };
    for (const MgcMatrix3& m : cases) {
        MgcMatrix3 work = m;
        double lambda[3];
        eigenDecompose3(work, lambda);
        expectEigenSystem(m, work, lambda);
    }
}

TEST(SymmetricEigenSolver, DiagonalMatrixIsOnlySortedAndEqualValuesKeepTheirOrder)
{
    MgcMatrix3 m(3.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0);
    double lambda[3];
    eigenDecompose3(m, lambda);
    // Exact equality is intended: the results are the input's diagonal entries, merely reordered.
    EXPECT_EQ(lambda[0], 1.0);
    EXPECT_EQ(lambda[1], 1.0);
    EXPECT_EQ(lambda[2], 3.0);
    // Column 1 (first of the equal values) moved to slot 0, column 2 then to
    // slot 1 after the swap with column 0.
    EXPECT_EQ(m.GetColumn(0), MgcVector3(0.0, 1.0, 0.0));
    EXPECT_EQ(m.GetColumn(1), MgcVector3(0.0, 0.0, 1.0));
    EXPECT_EQ(m.GetColumn(2), MgcVector3(1.0, 0.0, 0.0));
}

TEST(SymmetricEigenSolver, TridiagonalReductionPreservesTheMatrix)
{
    const MgcMatrix3 m(2.0, -1.0, 0.5, -1.0, 3.0, 0.25, 0.5, 0.25, -1.0);
    MgcMatrix3 q = m;
    double diag[3], subd[3];
    eigenTridiagonal3(q, diag, subd);
    // Three rows have only two subdiagonal entries, so the last slot is spare and must be zero.
    EXPECT_EQ(subd[2], 0.0);
    const MgcMatrix3 t(diag[0], subd[0], 0.0, subd[0], diag[1], subd[1], 0.0, subd[1], diag[2]);
    // Rebuilding as Q T Q^T also fixes the convention for q; a transposed q would generally not
    // reproduce m.
    const MgcMatrix3 back = q * t * q.Transpose();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(back(r, c), m(r, c), 1e-14);
}

TEST(SymmetricEigenSolver, NonConvergenceReportsFalseWithoutHanging)
{
    // NaN makes ordered comparisons false, so the iteration cannot settle and has to give up by
    // itself.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double diag[3] = {nan, 1.0, 2.0};
    double subd[3] = {1.0, 1.0, 0.0};
    double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_FALSE(eigenQLAlgorithm(3, diag, subd, matrix));

    double okDiag[3] = {1.0, 2.0, 3.0};
    double okSubd[3] = {0.5, 0.5, 0.0};
    // Ordinary input must still succeed. The matrix holds whatever the first call left, and only
    // the return value is checked.
    EXPECT_TRUE(eigenQLAlgorithm(3, okDiag, okSubd, matrix));
}

TEST(GaussPointsFit, AllPointsEqualGiveIdentityAxesAndZeroVariances)
{
    const MgcVector3 pts[] = {{1.0, 2.0, 3.0}, {1.0, 2.0, 3.0}, {1.0, 2.0, 3.0}};
    // The reciprocals of 1 and 2 are exact in binary, so the scaled sum reproduces the point
    // exactly; 1/3 would be rounded.
    for (unsigned count : {1u, 2u}) {
        ZYKbox box{};
        gaussPointsFit(count, pts, box);
        EXPECT_EQ(box.center, pts[0]);
        EXPECT_EQ(box.axes, MgcMatrix3::IDENTITY);
        EXPECT_EQ(box.extents[0], 0.0);
        EXPECT_EQ(box.extents[1], 0.0);
        EXPECT_EQ(box.extents[2], 0.0);

        MgcVector3 origin, direction;
        orthogonalLineFit(static_cast<int>(count), pts, origin, direction);
        EXPECT_EQ(origin, pts[0]);
        // Without spread every direction fits equally well. The line fit must pick x here,
        // although the last column of the box's identity axes is z.
        EXPECT_EQ(direction, MgcVector3(1.0, 0.0, 0.0));
    }
}

TEST(GaussPointsFit, PointsAlongXPutXOnTheLargestAxis)
{
    const MgcVector3 pts[] = {{-2.0, 1.0, 1.0}, {0.0, 1.0, 1.0}, {1.0, 1.0, 1.0}, {5.0, 1.0, 1.0}};
    ZYKbox box{};
    gaussPointsFit(4, pts, box);
    // Column 2 belongs to the largest extent. The absolute value is needed because an
    // eigenvector's sign is arbitrary.
    EXPECT_NEAR(std::fabs(box.axes(0, 2)), 1.0, 1e-15);
    EXPECT_GT(box.extents[2], 0.0);
    // Every y and z equals 1, so their deviations from the mean vanish exactly.
    EXPECT_EQ(box.extents[0], 0.0);
    EXPECT_EQ(box.extents[1], 0.0);
    // The mean is (-2 + 0 + 1 + 5) / 4 = 1.
    EXPECT_NEAR(box.center.x, 1.0, 1e-7);

    MgcVector3 origin, direction;
    orthogonalLineFit(4, pts, origin, direction);
    EXPECT_NEAR(std::fabs(direction.x), 1.0, 1e-15);
    EXPECT_NEAR(direction.y, 0.0, 1e-15);
    EXPECT_NEAR(direction.z, 0.0, 1e-15);
}

TEST(GaussPointsFit, DiagonalCovarianceOrdersCoordinateAxesByVariance)
{
    // Symmetric about the mean: spread 3 in x, 1 in y, 2 in z.
    const MgcVector3 pts[] = {{3, 0, 0}, {-3, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 2}, {0, 0, -2}};
    ZYKbox box{};
    gaussPointsFit(6, pts, box);
    // The variances are 18/6 = 3 in x, 2/6 in y and 8/6 in z, so the ascending order is y, z, x.
    EXPECT_EQ(box.axes.GetColumn(0), MgcVector3(0.0, 1.0, 0.0));
    EXPECT_EQ(box.axes.GetColumn(1), MgcVector3(0.0, 0.0, 1.0));
    EXPECT_EQ(box.axes.GetColumn(2), MgcVector3(1.0, 0.0, 0.0));
    EXPECT_LT(box.extents[0], box.extents[1]);
    EXPECT_LT(box.extents[1], box.extents[2]);
}

TEST(GaussPointsFit, CovarianceEigenSystemHoldsOnRandomClouds)
{
    std::mt19937 rng(7);
    const std::vector<MgcVector3> pts = randomCloud(rng, 500, MgcVector3(5.0, 2.0, 0.5), MgcVector3(10.0, -3.0, 2.0));
    ZYKbox box{};
    gaussPointsFit(static_cast<unsigned>(pts.size()), pts.data(), box);

    MgcVector3 mean;
    for (const MgcVector3& p : pts)
        mean += p;
    mean = mean / static_cast<double>(pts.size());
    // The slots hold the sums for xx, xy, xz, yy, yz and zz.
    double s[6] = {0, 0, 0, 0, 0, 0};
    for (const MgcVector3& p : pts) {
        const MgcVector3 d = p - mean;
        s[0] += d.x * d.x;
        s[1] += d.x * d.y;
        s[2] += d.x * d.z;
        s[3] += d.y * d.y;
        s[4] += d.y * d.z;
        s[5] += d.z * d.z;
    }
    // Dividing by the count, not count - 1, matters: the extents are compared as variances under
    // this convention.
    for (double& v : s)
        v /= static_cast<double>(pts.size());
    const MgcMatrix3 cov(s[0], s[1], s[2], s[1], s[3], s[4], s[2], s[4], s[5]);
    // The fit scales by 1/count in single precision: compare relatively.
    for (int j = 0; j < 3; ++j) {
        const MgcVector3 v = box.axes.GetColumn(j);
        // This residual vanishes when v is an eigenvector of the covariance and the extent is its
        // eigenvalue.
        const MgcVector3 r = cov * v - v * box.extents[j];
        EXPECT_LT(r.Length(), 1e-6 * frobenius(cov));
    }
    EXPECT_LE(box.extents[0], box.extents[1]);
    EXPECT_LE(box.extents[1], box.extents[2]);
}

TEST(GaussPointsFit, IndexOverloadsMatchArrayForms)
{
    std::mt19937 rng(3);
    const std::vector<MgcVector3> all = randomCloud(rng, 40, MgcVector3(1, 2, 3), MgcVector3());
    std::vector<unsigned> idx;
    std::vector<MgcVector3> picked;
    // Indices 0, 3, ..., 39 select 14 points, copied in the same order as they are indexed.
    for (unsigned i = 0; i < all.size(); i += 3) {
        idx.push_back(i);
        picked.push_back(all[i]);
    }
    const unsigned n = static_cast<unsigned>(idx.size());
    ZYKbox a{}, b{};
    gaussPointsFit(n, picked.data(), a);
    gaussPointsFit(n, idx.data(), all.data(), b);
    // Bitwise equality is expected, as both forms should process the same points in the same
    // order.
    EXPECT_EQ(a.center, b.center);
    EXPECT_EQ(a.axes, b.axes);
    EXPECT_EQ(a.extents[2], b.extents[2]);

    MgcVector3 o1, d1, o2, d2;
    orthogonalLineFit(static_cast<int>(n), picked.data(), o1, d1);
    orthogonalLineFit(static_cast<int>(n), idx.data(), all.data(), o2, d2);
    EXPECT_EQ(o1, o2);
    EXPECT_EQ(d1, d2);
}

TEST(OrthogonalLineFit, DirectionFollowsTheLargestSpread)
{
    std::mt19937 rng(11);
    const std::vector<MgcVector3> pts = randomCloud(rng, 300, MgcVector3(0.1, 4.0, 0.2), MgcVector3(1.0, 1.0, 1.0));
    MgcVector3 origin, direction;
    orthogonalLineFit(static_cast<int>(pts.size()), pts.data(), origin, direction);
    EXPECT_NEAR(direction.Length(), 1.0, 1e-12);
    MgcMatrix3 rot;
    // This must repeat the rotation in randomCloud; changing one alone breaks the expected
    // direction.
    rot.FromAxisAngle(MgcVector3(1.0, 2.0, 3.0) / std::sqrt(14.0), 0.7);
    const MgcVector3 expected = rot * MgcVector3(0.0, 1.0, 0.0);
    // Either sign is accepted, and 0.99 allows about 8 degrees of tilt from random sampling.
    EXPECT_GT(std::fabs(direction.Dot(expected)), 0.99);
}

TEST(PointSetFits, EmptySetsGiveADegenerateResultAtTheOrigin)
{
    ZYKbox box{};
    // Starting away from the origin shows that the fit really writes the centre for an empty set.
    box.center = MgcVector3(5, 5, 5);
    // With a null pointer, a count of zero must return before any point is read.
    gaussPointsFit(0u, static_cast<const MgcVector3*>(nullptr), box);
    EXPECT_EQ(box.center, MgcVector3());
    EXPECT_EQ(box.axes, MgcMatrix3::IDENTITY);
    MgcVector3 origin(1, 1, 1), direction;
    orthogonalLineFit(0, static_cast<const MgcVector3*>(nullptr), origin, direction);
    EXPECT_EQ(origin, MgcVector3());
    EXPECT_EQ(direction, MgcVector3(1.0, 0.0, 0.0));
}
