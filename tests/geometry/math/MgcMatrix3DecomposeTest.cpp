/*
 * Checks the matrix factorizations of MgcMatrix3 by multiplying the factors back together and by
 * testing the shape each factor must have. Random inputs come from generators with fixed seeds, so
 * a failure repeats from run to run. A second group of cases uses small hand-made matrices whose
 * factors are known exactly, which pins sign conventions and the order of results. The protected
 * steps of the singular value decomposition are also called on their own, bidiagonalization first,
 * because the diagonalization works on its output.
 */
#include "geometry/math/MgcMatrix3.h"
#include "support/Comparisons.h"
#include "support/TestMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {
using support::maxDiff;
using support::randomMatrix;

// Opens the protected building blocks to the tests.
struct Matrix3Internals : MgcMatrix3 {
    using MgcMatrix3::Bidiagonalize;
    using MgcMatrix3::DiagonalizeBidiagonal;
    using MgcMatrix3::MaxCubicRoot;
};

MgcMatrix3 diagonal(double a, double b, double c)
{
    MgcMatrix3 d;
    d.MakeDiagonal(a, b, c);
    return d;
}

// Compares M^T M with the identity, which for a square matrix covers rows as well as columns. A
// reflection passes too, since the sign of the determinant plays no part; callers that need a
// rotation must check the determinant separately.
void expectOrthogonal(const MgcMatrix3& m, double tol)
{
    EXPECT_LT(maxDiff(m.TransposeTimes(m), MgcMatrix3::IDENTITY), tol);
}

// The tolerance applies only to the rebuilt matrix, so it must grow with the size of the entries.
// The factors are free of scale, which is why their orthogonality limit stays fixed at 1e-13.
void expectSvdReproduces(const MgcMatrix3& m, double tol)
{
    MgcMatrix3 L, R;
    MgcVector3 S;
    m.SingularValueDecomposition(L, S, R);
    EXPECT_GE(S.x, 0.0);
    EXPECT_GE(S.y, 0.0);
    EXPECT_GE(S.z, 0.0);
    expectOrthogonal(L, 1e-13);
    expectOrthogonal(R, 1e-13);
    MgcMatrix3 back;
    back.SingularValueComposition(L, diagonal(S.x, S.y, S.z), R);
    EXPECT_LT(maxDiff(back, m), tol);
}

}  // namespace

TEST(MgcMatrix3Decompose, SvdReproducesRandomMatrices)
{
    std::mt19937 rng(71);
    for (int i = 0; i < 1000; ++i)
        expectSvdReproduces(randomMatrix(rng), 1e-9);
}

TEST(MgcMatrix3Decompose, SvdReproducesRankDeficientMatrices)
{
    std::mt19937 rng(73);
    for (int i = 0; i < 1000; ++i) {
        MgcMatrix3 m = randomMatrix(rng);
        // The third row depends on the first two, so one singular value is zero up to rounding. L
        // and R must still come out orthogonal, although that singular value gives no direction to
        // normalize.
        for (int c = 0; c < 3; ++c)
            m(2, c) = 0.3 * m(0, c) + 0.7 * m(1, c);  // rank 2
        expectSvdReproduces(m, 1e-9);
    }
    // Rank 1, nilpotent, zero and a zero diagonal entry in the middle.
    expectSvdReproduces(MgcMatrix3(1, 2, 3, 2, 4, 6, -1, -2, -3), 1e-12);
    expectSvdReproduces(MgcMatrix3(0, 1, 0, 0, 0, 1, 0, 0, 0), 1e-12);
    // EXPECT_LT is strict, so a tolerance of 0.0 would reject even a perfect result. 1e-300 in
    // effect asks for an exact zero matrix.
    expectSvdReproduces(MgcMatrix3::ZERO, 0.0 + 1e-300);
    // This matrix and the next are already upper bidiagonal with entry (1, 1) zero. They differ in
    // entry (1, 2), which is 1 here and 0 there, so the zero is met both with and without a
    // coupling to the third row.
    expectSvdReproduces(MgcMatrix3(1, 1, 0, 0, 0, 1, 0, 0, 2), 1e-12);
    expectSvdReproduces(MgcMatrix3(1, 1, 0, 0, 0, 0, 0, 0, 1), 1e-12);
}

TEST(MgcMatrix3Decompose, SvdOfWidelyScaledMatrices)
{
    std::mt19937 rng(79);
    // The allowed error follows the scale: 1e-17 for the small matrices and 0.1 for the large
    // ones. A fixed limit would be meaningless for one of the two.
    for (double scale : {1e-8, 1e8})
        for (int i = 0; i < 100; ++i)
            expectSvdReproduces(randomMatrix(rng, scale), 1e-9 * scale);
}

TEST(MgcMatrix3Decompose, SvdSingularValuesAreThoseOfTheMatrix)
{
    // Singular values are the square roots of the eigenvalues of M^T M.
    MgcMatrix3 m(2, -1, 0.5, 0.3, 1.5, -2, 1, 0, 3);
    MgcMatrix3 L, R;
    MgcVector3 S;
    m.SingularValueDecomposition(L, S, R);
    double ev[3];
    MgcVector3 vec[3];
    m.TransposeTimes(m).EigenSolveSymmetric(ev, vec);
    // Product and sum of squares do not depend on the order of the values, so S and ev need not be
    // sorted alike. The product equals |det M| because orthogonal factors have determinant 1 or
    // -1; here it is 11.15. The sum of squares is the trace of M^T M, here 21.59.
    double product = S.x * S.y * S.z;
    EXPECT_NEAR(product, std::fabs(m.Determinant()), 1e-12);
    double sumSq = S.x * S.x + S.y * S.y + S.z * S.z;
    EXPECT_NEAR(sumSq, ev[0] + ev[1] + ev[2], 1e-12);
}

TEST(MgcMatrix3Decompose, SvdOfDiagonalWithNegativeEntry)
{
    MgcMatrix3 m = diagonal(3, -2, 1);
    // Bidiagonalize overwrites its first argument with the reduced matrix, so it gets a copy and m
    // stays available for the full decomposition below.
    MgcMatrix3 A = m, L, R;
    Matrix3Internals::Bidiagonalize(A, L, R);
    EXPECT_EQ(L, diagonal(-1, -1, 1));
    EXPECT_EQ(R, MgcMatrix3::IDENTITY);
    EXPECT_EQ(A(0, 0), -3.0);
    EXPECT_EQ(A(1, 1), 2.0);
    EXPECT_EQ(A(2, 2), 1.0);

    MgcVector3 S;
    m.SingularValueDecomposition(L, S, R);
    EXPECT_EQ(S, MgcVector3(3, 2, 1));
    // The entry -3 left by the bidiagonal step is made positive by flipping a sign in R, not in L.
    // Per entry the product is then (-1)(3)(-1) = 3, (-1)(2)(1) = -2 and (1)(1)(1) = 1.
    EXPECT_EQ(R, diagonal(-1, 1, 1));
    MgcMatrix3 back;
    back.SingularValueComposition(L, diagonal(S.x, S.y, S.z), R);
    EXPECT_EQ(back, m);
}

TEST(MgcMatrix3Decompose, BidiagonalizeKeepsTheProduct)
{
    std::mt19937 rng(83);
    for (int i = 0; i < 100; ++i) {
        MgcMatrix3 m = randomMatrix(rng);
        MgcMatrix3 A = m, L, R;
        Matrix3Internals::Bidiagonalize(A, L, R);
        // Only the diagonal and the two entries above it are taken from A, so the check does not
        // depend on what the other entries hold. R multiplies as it stands, without a transpose.
        MgcMatrix3 B(A(0, 0), A(0, 1), 0, 0, A(1, 1), A(1, 2), 0, 0, A(2, 2));
        EXPECT_LT(maxDiff(L * B * R, m), 1e-14);
    }
}

TEST(MgcMatrix3Decompose, NonConvergenceLeavesTheWorkingDiagonal)
{
    // With no steps allowed the iteration cannot converge: S is the working
    // diagonal, never the caller's stale value.
    MgcMatrix3 m(2, 1, 0, 0, 3, 1, 0, 0, 4);  // already bidiagonal
    MgcMatrix3 A = m, L, R;
    Matrix3Internals::Bidiagonalize(A, L, R);
    // 99 matches no entry of the matrix, so a value left unwritten by the call shows up in the
    // comparisons below.
    MgcVector3 S(99, 99, 99);
    EXPECT_FALSE(Matrix3Internals::DiagonalizeBidiagonal(A, L, S, R, 0));
    // Magnitudes are compared because the sign of a working entry may be moved into a factor.
    EXPECT_EQ(std::fabs(S.x), std::fabs(A(0, 0)));
    EXPECT_EQ(std::fabs(S.y), std::fabs(A(1, 1)));
    EXPECT_EQ(std::fabs(S.z), std::fabs(A(2, 2)));
    // With the full budget the same bidiagonal converges.
    MgcVector3 S2;
    EXPECT_TRUE(Matrix3Internals::DiagonalizeBidiagonal(A, L, S2, R, MgcMatrix3::ms_iSvdMaxIterations));
}

TEST(MgcMatrix3Decompose, SvdConstants)
{
    // This is the float 1e-4f widened to double; the double literal 1e-4 would not compare equal.
    EXPECT_EQ(MgcMatrix3::ms_fSvdEpsilon, 9.999999747378752e-05);
    EXPECT_EQ(MgcMatrix3::ms_iSvdMaxIterations, 32);
}

TEST(MgcMatrix3Decompose, QduReproducesRandomMatrices)
{
    std::mt19937 rng(89);
    for (int i = 0; i < 1000; ++i) {
        MgcMatrix3 m = randomMatrix(rng);
        MgcMatrix3 Q, D, U;
        m.QDUDecomposition(Q, D, U);
        // Classical Gram-Schmidt: orthogonality degrades with the condition
        // of the matrix.
        expectOrthogonal(Q, 1e-10);
        // Q has to be a rotation, not just orthogonal. Any negative sign of the matrix therefore
        // ends up in D.
        EXPECT_NEAR(Q.Determinant(), 1.0, 1e-10);
        EXPECT_EQ(D(0, 1), 0.0);
        EXPECT_EQ(D(1, 0), 0.0);
        EXPECT_EQ(U(1, 0), 0.0);
        EXPECT_EQ(U(2, 1), 0.0);
        EXPECT_EQ(U(0, 0), 1.0);
        EXPECT_LT(maxDiff(Q * D * U, m), 1e-9);
    }
}

TEST(MgcMatrix3Decompose, QduEdgeCases)
{
    MgcMatrix3 Q, D, U;
    diagonal(2, 3, 4).QDUDecomposition(Q, D, U);
    EXPECT_EQ(Q, MgcMatrix3::IDENTITY);
    EXPECT_EQ(D, diagonal(2, 3, 4));
    EXPECT_EQ(U, MgcMatrix3::IDENTITY);

    // The determinant is -1, so plain normalized columns would form a reflection. Q is the
    // negative of that, diag(1, -1, -1), and D takes the opposite signs: the products are 1 * -1 =
    // -1 and -1 * -1 = 1.
    diagonal(-1, 1, 1).QDUDecomposition(Q, D, U);
    EXPECT_EQ(Q, diagonal(1, -1, -1));
    EXPECT_EQ(D, diagonal(-1, -1, -1));
    EXPECT_EQ(maxDiff(U, MgcMatrix3::IDENTITY), 0.0);
}

TEST(MgcMatrix3Decompose, EigenSolveSymmetricOfRandomMatrices)
{
    std::mt19937 rng(97);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int i = 0; i < 1000; ++i) {
        MgcMatrix3 m;
        for (int r = 0; r < 3; ++r)
            for (int c = r; c < 3; ++c) {
                double v = u(rng);
                if (r != c && i % 4 == 1 && c == 2 && r == 0)
                    v *= 1e-9;  // tiny coupling must not be dropped
                // Writing the same v to both places makes the matrix exactly symmetric, as the
                // solver requires.
                m(r, c) = v;
                m(c, r) = v;
            }
        double ev[3];
        MgcVector3 vec[3];
        m.EigenSolveSymmetric(ev, vec);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(vec[k].Length(), 1.0, 1e-14);
            // The residual M v - ev v ties each vector to the value with the same index. Treating
            // a coupling near 1e-9 as zero would leave a residual of about that size, far above
            // 1e-13.
            EXPECT_LT((m * vec[k] - vec[k] * ev[k]).Length(), 1e-13);
        }
        // A positive triple product means the vectors form a right-handed frame, usable directly
        // as the columns of a rotation.
        EXPECT_GT(vec[0].Dot(vec[1].Cross(vec[2])), 0.0);
        EXPECT_NEAR(vec[0].Dot(vec[1]), 0.0, 1e-14);
    }
}

TEST(MgcMatrix3Decompose, EigenSolveSymmetricOfSmallScaleMatrix)
{
    // Entries of the size of a small body's inertia tensor.
    MgcMatrix3 m(2e-7, 3e-8, 4e-8, 3e-8, 1e-7, 2e-8, 4e-8, 2e-8, 3e-7);
    double ev[3];
    MgcVector3 vec[3];
    m.EigenSolveSymmetric(ev, vec);
    // With entries near 1e-7, 1e-20 is a relative limit of about 1e-13. A fixed cut-off such as
    // 1e-6 for small off-diagonal entries would drop all of them here and fail.
    for (int k = 0; k < 3; ++k)
        EXPECT_LT((m * vec[k] - vec[k] * ev[k]).Length(), 1e-20);
}

TEST(MgcMatrix3Decompose, EigenSolveSymmetricEdgeCases)
{
    double ev[3];
    MgcVector3 vec[3];
    diagonal(1, 2, 3).EigenSolveSymmetric(ev, vec);
    EXPECT_EQ(ev[0], 1.0);
    EXPECT_EQ(ev[1], 2.0);
    EXPECT_EQ(ev[2], 3.0);
    EXPECT_EQ(vec[0], MgcVector3(1, 0, 0));
    EXPECT_EQ(vec[1], MgcVector3(0, 1, 0));
    EXPECT_EQ(vec[2], MgcVector3(0, 0, 1));

    // For the double value 2 any orthonormal pair in the y-z plane would be valid; the test pins
    // the coordinate axes in their original order.
    diagonal(1, 2, 2).EigenSolveSymmetric(ev, vec);
    EXPECT_EQ(ev[1], 2.0);
    EXPECT_EQ(ev[2], 2.0);
    EXPECT_EQ(vec[1], MgcVector3(0, 1, 0));
    EXPECT_EQ(vec[2], MgcVector3(0, 0, 1));
}

TEST(MgcMatrix3Decompose, SpectralNormIsZero)
{
    EXPECT_EQ(MgcMatrix3(1, 2, 3, 4, 5, 6, 7, 8, 9).SpectralNorm(), 0.0);
}

TEST(MgcMatrix3Decompose, MaxCubicRoot)
{
    // The array holds c0, c1, c2 of x^3 + c2 x^2 + c1 x + c0, with the leading 1 implied. These
    // numbers are (x - 1)(x - 2)(x - 3).
    double roots123[3] = {-6, 11, -6};
    EXPECT_EQ(Matrix3Internals::MaxCubicRoot(roots123), 1.0);

    double zero[3] = {0, 0, 0};
    double r = Matrix3Internals::MaxCubicRoot(zero);
    EXPECT_EQ(r, 0.0);
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign needs its own check. It fits c2 times a
    // negative third: 0 * -0.333... is -0.0.
    EXPECT_TRUE(std::signbit(r));

    // x^3 - 3x^2 + 3x - 1 = (x - 1)^3: c2^2 - 3 c1 = 0, the inflection point.
    double triple[3] = {-1, 3, -3};
    EXPECT_EQ(Matrix3Internals::MaxCubicRoot(triple), -3.0 * -0.3333333432674408);

    // p(1) < 0 starts above every root: x^3 - 10 x^2 + 0 x + 1 has its largest
    // root near 9.99.
    double far[3] = {1, 0, -10};
    double x = Matrix3Internals::MaxCubicRoot(far);
    EXPECT_NEAR(((x - 10) * x) * x + 1, 0.0, 1e-6);
    // The other two roots lie near 0.32 and -0.31 and would pass the residual check as well, so
    // this bound singles out the large one.
    EXPECT_GT(x, 9.0);
}
