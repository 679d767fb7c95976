// Decompositions of MgcMatrix3: singular values (Householder
// bidiagonalization, then implicit-shift Golub-Kahan steps ending in a 2x2
// block solved in angle form; Golub and Van Loan, Matrix Computations, 8.6),
// QDU (Gram-Schmidt), and the
// symmetric eigen solution (Householder tridiagonalization, then a QL
// iteration specialised to 3x3).
#include "geometry/math/MgcMatrix3.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Mgc {

const double MgcMatrix3::ms_fSvdEpsilon = static_cast<double>(1e-04f);
const int MgcMatrix3::ms_iSvdMaxIterations = 32;

namespace {

constexpr double kMinusOneThird = static_cast<double>(-1.0f / 3.0f);

// Rows r0 and r1 of M become (c r0 - s r1) and (c r1 + s r0).
void rotateRows(MgcMatrix3& M, int r0, int r1, double c, double s)
{
    for (int col = 0; col < 3; ++col) {
        double a = M(r0, col), b = M(r1, col);
        M(r0, col) = c * a - s * b;
        M(r1, col) = c * b + s * a;
    }
}

// Columns c0 and c1 of M become (c col0 - s col1) and (c col1 + s col0).
void rotateColumns(MgcMatrix3& M, int c0, int c1, double c, double s)
{
    for (int row = 0; row < 3; ++row) {
        double a = M(row, c0), b = M(row, c1);
        M(row, c0) = c * a - s * b;
        M(row, c1) = c * b + s * a;
    }
}

// Rotation (c, s) = (-a / r, b / r) with r = |(a, b)|. When both entries are
// zero there is nothing to rotate and the identity (1, 0) is kept.
void givens(double a, double b, double r, double& c, double& s)
{
    if (r > 0.0) {
        c = -a / r;
        s = b / r;
    } else {
        c = 1.0;
        s = 0.0;
    }
}

// SVD of the 2x2 block (a, b; c, d) = Rot(phi) diag(s0, s1) Rot(theta), with
// Rot(t) = (cos t, -sin t; sin t, cos t); defined for every finite block
// (Blinn, "Consider the lowly 2x2 matrix", 1996).
void svd2x2(double a, double b, double c, double d, double& phi, double& theta, double& s0, double& s1)
{
    double E = (a + d) / 2.0, F = (a - d) / 2.0, G = (c + b) / 2.0, H = (c - b) / 2.0;
    double Q = std::sqrt(E * E + H * H), R = std::sqrt(F * F + G * G);
    s0 = Q + R;
    s1 = Q - R;
    double a1 = std::atan2(G, F), a2 = std::atan2(H, E);
    theta = (a2 - a1) / 2.0;
    phi = (a2 + a1) / 2.0;
}

// Diagonalizes the upper triangular block (p, q; 0, r) of the bidiagonal in
// rows and columns j, j + 1. The angle form stays accurate to rounding for
// every block, singular ones included, where closed forms built on
// quotients such as (p^2 + q^2 - r^2) / (q r) lose digits or divide by zero.
void diagonalizeBlock(MgcMatrix3& L, MgcMatrix3& R, int j, double p, double q, double r, double& sj, double& sk)
{
    double phi, theta;
    svd2x2(p, q, 0.0, r, phi, theta, sj, sk);
    // block = Rot(phi) diag Rot(theta): L absorbs Rot(phi) on columns j, j+1,
    // R absorbs Rot(theta) on rows j, j+1.
    double cp = std::cos(phi), sp = std::sin(phi);
    for (int row = 0; row < 3; ++row) {
        double l0 = L(row, j), l1 = L(row, j + 1);
        L(row, j) = cp * l0 + sp * l1;
        L(row, j + 1) = -sp * l0 + cp * l1;
    }
    double ct = std::cos(theta), st = std::sin(theta);
    for (int col = 0; col < 3; ++col) {
        double r0 = R(j, col), r1 = R(j + 1, col);
        R(j, col) = ct * r0 - st * r1;
        R(j + 1, col) = st * r0 + ct * r1;
    }
}

// A zero on the diagonal of the bidiagonal stalls the Golub-Kahan steps
// (the shifted iteration then only shrinks a superdiagonal entry linearly).
// Such a row or column is split off with plain rotations, which leave a zero
// superdiagonal entry behind (Golub and Van Loan, 8.6.2). Only the five
// bidiagonal entries of A are read and written. Returns true when it changed A.
bool deflateZeroDiagonal(MgcMatrix3& A, MgcMatrix3& L, MgcMatrix3& R)
{
    const double eps = std::numeric_limits<double>::epsilon();
    double scale =
        std::fabs(A(0, 0)) + std::fabs(A(0, 1)) + std::fabs(A(1, 1)) + std::fabs(A(1, 2)) + std::fabs(A(2, 2));
    double tiny = eps * scale;

    // Rows j, k of the bidiagonal (and columns j, k of L) turned so that entry
    // (j, col) becomes 0 against entry (k, col).
    auto zeroFromLeft = [&](int j, int k, int col) {
        double f = A(j, col), g = A(k, col);
        double r = std::sqrt(f * f + g * g);
        if (r == 0.0)
            return;
        double c = g / r, s = f / r;
        // rows: j' = c j - s k, k' = s j + c k
        for (int cc = 0; cc < 3; ++cc) {
            double aj = A(j, cc), ak = A(k, cc);
            A(j, cc) = c * aj - s * ak;
            A(k, cc) = s * aj + c * ak;
        }
        A(j, col) = 0.0;
        for (int row = 0; row < 3; ++row) {
            double lj = L(row, j), lk = L(row, k);
            L(row, j) = c * lj - s * lk;
            L(row, k) = s * lj + c * lk;
        }
    };
    // Columns k, j turned so that entry (row, j) becomes 0 against (row, k);
    // rows k, j of R absorb the inverse turn.
    auto zeroFromRight = [&](int row, int k, int j) {
        double f = A(row, k), g = A(row, j);
        double r = std::sqrt(f * f + g * g);
        if (r == 0.0)
            return;
        double c = f / r, s = g / r;
        // columns: k' = c k + s j, j' = -s k + c j
        for (int rr = 0; rr < 3; ++rr) {
            double ak = A(rr, k), aj = A(rr, j);
            A(rr, k) = c * ak + s * aj;
            A(rr, j) = -s * ak + c * aj;
        }
        A(row, j) = 0.0;
        for (int cc = 0; cc < 3; ++cc) {
            double rk = R(k, cc), rj = R(j, cc);
            R(k, cc) = c * rk + s * rj;
            R(j, cc) = -s * rk + c * rj;
        }
    };
    // The entries below the diagonal and a02 hold left-overs of the
    // reductions; they take no part and are cleared first.
    auto clearOffBidiagonal = [&]() {
        A(1, 0) = 0.0;
        A(2, 0) = 0.0;
        A(2, 1) = 0.0;
        A(0, 2) = 0.0;
    };

    if (std::fabs(A(2, 2)) <= tiny && std::fabs(A(1, 2)) > tiny) {
        clearOffBidiagonal();
        A(2, 2) = 0.0;
        zeroFromRight(1, 1, 2);  // a12 against a11, fill at a02
        zeroFromRight(0, 0, 2);  // a02 against a00
        return true;
    }
    if (std::fabs(A(1, 1)) <= tiny && std::fabs(A(1, 2)) > tiny) {
        clearOffBidiagonal();
        A(1, 1) = 0.0;
        zeroFromLeft(1, 2, 2);  // a12 against a22
        return true;
    }
    if (std::fabs(A(0, 0)) <= tiny && std::fabs(A(0, 1)) > tiny) {
        clearOffBidiagonal();
        A(0, 0) = 0.0;
        zeroFromLeft(0, 1, 1);  // a01 against a11, fill at a02
        zeroFromLeft(0, 2, 2);  // a02 against a22
        return true;
    }
    return false;
}

}  // namespace

void MgcMatrix3::Bidiagonalize(MgcMatrix3& A, MgcMatrix3& L, MgcMatrix3& R)
{
    // Householder reflection I + beta v v^T with v = (1, b k[, c k]),
    // k = 1 / (a + sign(a) |(a, b[, c])|), beta = -2 / |v|^2.
    bool leftSkipped;

    // Column 0, from the left.
    double length = std::sqrt(A(0, 0) * A(0, 0) + A(1, 0) * A(1, 0) + A(2, 0) * A(2, 0));
    if (length > 0.0) {
        double sign = A(0, 0) > 0.0 ? 1.0 : -1.0;
        double k = 1.0 / (A(0, 0) + sign * length);
        double g1 = A(1, 0) * k;
        double g2 = A(2, 0) * k;
        double beta = -2.0 / (1.0 + g1 * g1 + g2 * g2);

        A(0, 0) += beta * (A(0, 0) + g1 * A(1, 0) + g2 * A(2, 0));
        for (int j = 1; j < 3; ++j) {
            double w = beta * (A(0, j) + g1 * A(1, j) + g2 * A(2, j));
            A(0, j) += w;
            A(1, j) += g1 * w;
            A(2, j) += g2 * w;
        }
        L = MgcMatrix3(1.0 + beta, beta * g1, beta * g2, beta * g1, 1.0 + beta * g1 * g1, beta * g1 * g2, beta * g2,
                       beta * g1 * g2, 1.0 + beta * g2 * g2);
        leftSkipped = false;
    } else {
        L = IDENTITY;
        leftSkipped = true;
    }

    // Row 0, entries a01 and a02, from the right.
    length = std::sqrt(A(0, 1) * A(0, 1) + A(0, 2) * A(0, 2));
    if (length > 0.0) {
        double sign = A(0, 1) > 0.0 ? 1.0 : -1.0;
        double k = 1.0 / (A(0, 1) + sign * length);
        double v = A(0, 2) * k;
        double beta = -2.0 / (1.0 + v * v);

        A(0, 1) += beta * (A(0, 1) + v * A(0, 2));
        for (int i = 1; i < 3; ++i) {
            double w = beta * (A(i, 1) + v * A(i, 2));
            A(i, 1) += w;
            A(i, 2) += v * w;
        }
        R = MgcMatrix3(1.0, 0.0, 0.0, 0.0, 1.0 + beta, beta * v, 0.0, beta * v, 1.0 + beta * v * v);
    } else {
        R = IDENTITY;
    }

    // Column 1, entries a11 and a21, from the left.
    length = std::sqrt(A(1, 1) * A(1, 1) + A(2, 1) * A(2, 1));
    if (length > 0.0) {
        double sign = A(1, 1) > 0.0 ? 1.0 : -1.0;
        double k = 1.0 / (A(1, 1) + sign * length);
        double v = A(2, 1) * k;
        double beta = -2.0 / (1.0 + v * v);

        A(1, 1) += beta * (A(1, 1) + v * A(2, 1));
        double w = beta * (A(1, 2) + v * A(2, 2));
        A(1, 2) += w;
        A(2, 2) += v * w;

        double h11 = 1.0 + beta;
        double h12 = beta * v;
        double h21 = h12;
        double h22 = 1.0 + beta * v * v;
        if (leftSkipped) {
            L = MgcMatrix3(1.0, 0.0, 0.0, 0.0, h11, h12, 0.0, h21, h22);
        } else {
            for (int r = 0; r < 3; ++r) {
                double l1 = L(r, 1), l2 = L(r, 2);
                L(r, 1) = l1 * h11 + l2 * h21;
                L(r, 2) = l1 * h12 + l2 * h22;
            }
        }
    }
}

void MgcMatrix3::GolubKahanStep(MgcMatrix3& A, MgcMatrix3& L, MgcMatrix3& R)
{
    // Shift: the eigenvalue of the trailing 2x2 block of B^T B nearer T22.
    double T11 = A(0, 1) * A(0, 1) + A(1, 1) * A(1, 1);
    double T22 = A(1, 2) * A(1, 2) + A(2, 2) * A(2, 2);
    double T12 = A(1, 1) * A(1, 2);
    double D = std::sqrt(4.0 * T12 * T12 + (T11 - T22) * (T11 - T22));
    double muMinus = (T11 + T22 - D) / 2.0;
    double muPlus = (T11 + T22 + D) / 2.0;
    double mu = std::fabs(muMinus - T22) >= std::fabs(muPlus - T22) ? muPlus : muMinus;

    // First rotation, on columns 0 and 1, from the first column of
    // B^T B - mu I: (a00^2 - mu, a00 a01).
    double y = A(0, 0) * A(0, 0) - mu;
    double z = A(0, 0) * A(0, 1);
    double r = std::sqrt(y * y + z * z);
    double c = 1.0, s = 0.0;
    givens(y, z, r, c, s);
    double a00 = A(0, 0), a01 = A(0, 1);
    A(0, 0) = a00 * c - a01 * s;
    A(0, 1) = a01 * c + a00 * s;
    A(1, 0) = -A(1, 1) * s;
    A(1, 1) = A(1, 1) * c;
    rotateRows(R, 0, 1, c, s);

    // Second rotation, on rows 0 and 1, removes the bulge a10.
    r = std::sqrt(A(1, 0) * A(1, 0) + A(0, 0) * A(0, 0));
    givens(A(0, 0), A(1, 0), r, c, s);
    a00 = A(0, 0);
    a01 = A(0, 1);
    double a11 = A(1, 1), a10 = A(1, 0);
    A(0, 0) = a00 * c - a10 * s;
    A(0, 1) = a01 * c - a11 * s;
    A(1, 1) = a11 * c + a01 * s;
    A(0, 2) = -s * A(1, 2);
    A(1, 2) = c * A(1, 2);
    rotateColumns(L, 0, 1, c, s);

    // Third rotation, on columns 1 and 2, removes the bulge a02.
    r = std::sqrt(A(0, 2) * A(0, 2) + A(0, 1) * A(0, 1));
    givens(A(0, 1), A(0, 2), r, c, s);
    a01 = A(0, 1);
    double a02 = A(0, 2);
    a11 = A(1, 1);
    double a12 = A(1, 2);
    A(0, 1) = a01 * c - a02 * s;
    A(1, 1) = a11 * c - a12 * s;
    A(1, 2) = a12 * c + a11 * s;
    A(2, 1) = -s * A(2, 2);
    A(2, 2) = c * A(2, 2);
    rotateRows(R, 1, 2, c, s);

    // Fourth rotation, on rows 1 and 2, removes the bulge a21.
    r = std::sqrt(A(2, 1) * A(2, 1) + A(1, 1) * A(1, 1));
    givens(A(1, 1), A(2, 1), r, c, s);
    a11 = A(1, 1);
    a12 = A(1, 2);
    double a21 = A(2, 1), a22 = A(2, 2);
    A(1, 1) = a11 * c - a21 * s;
    A(1, 2) = a12 * c - a22 * s;
    A(2, 2) = a22 * c + a12 * s;
    rotateColumns(L, 1, 2, c, s);
}

void MgcMatrix3::SingularValueDecomposition(MgcMatrix3& L, MgcVector3& S, MgcMatrix3& R) const
{
    MgcMatrix3 A = *this;
    Bidiagonalize(A, L, R);
    DiagonalizeBidiagonal(A, L, S, R, ms_iSvdMaxIterations);

    for (int i = 0; i < 3; ++i) {
        if (S[i] < 0.0) {
            S[i] = -S[i];
            for (int col = 0; col < 3; ++col)
                R(i, col) = -R(i, col);
        }
    }
}

bool MgcMatrix3::DiagonalizeBidiagonal(MgcMatrix3& A, MgcMatrix3& L, MgcVector3& S, MgcMatrix3& R, int maxSteps)
{
    // A superdiagonal entry is dropped only when it is negligible at double
    // precision relative to its two diagonal neighbours; dropping entries of
    // relative size ms_fSvdEpsilon would leave L diag(S) R off by that much.
    const double eps = std::numeric_limits<double>::epsilon();
    for (int i = 0; i < maxSteps; ++i) {
        bool upperSmall = std::fabs(A(0, 1)) <= eps * (std::fabs(A(0, 0)) + std::fabs(A(1, 1)));
        bool lowerSmall = std::fabs(A(1, 2)) <= eps * (std::fabs(A(1, 1)) + std::fabs(A(2, 2)));

        if (upperSmall && lowerSmall) {
            S = MgcVector3(A(0, 0), A(1, 1), A(2, 2));
            return true;
        }
        if (upperSmall) {
            // Diagonalize the lower block (a11, a12; 0, a22).
            double s1, s2;
            diagonalizeBlock(L, R, 1, A(1, 1), A(1, 2), A(2, 2), s1, s2);
            S = MgcVector3(A(0, 0), s1, s2);
            return true;
        }
        if (lowerSmall) {
            // Diagonalize the upper block (a00, a01; 0, a11).
            double s0, s1;
            diagonalizeBlock(L, R, 0, A(0, 0), A(0, 1), A(1, 1), s0, s1);
            S = MgcVector3(s0, s1, A(2, 2));
            return true;
        }
        if (!deflateZeroDiagonal(A, L, R))
            GolubKahanStep(A, L, R);
    }
    // Not converged within maxSteps: the working diagonal is the best
    // estimate at hand (the superdiagonal left over is not represented).
    S = MgcVector3(A(0, 0), A(1, 1), A(2, 2));
    return false;
}

void MgcMatrix3::SingularValueComposition(const MgcMatrix3& L, const MgcMatrix3& D, const MgcMatrix3& R)
{
    *this = L * (D * R);
}

void MgcMatrix3::QDUDecomposition(MgcMatrix3& Q, MgcMatrix3& D, MgcMatrix3& U) const
{
    MgcVector3 c0 = GetColumn(0), c1 = GetColumn(1), c2 = GetColumn(2);

    MgcVector3 q0 = c0 * (1.0 / std::sqrt(c0.Dot(c0)));
    MgcVector3 c1p = c1 - q0 * q0.Dot(c1);
    MgcVector3 q1 = c1p * (1.0 / std::sqrt(c1p.Dot(c1p)));
    double d0 = q0.Dot(c2);
    double d1 = q1.Dot(c2);
    MgcVector3 c2p = c2 - q0 * d0 - q1 * d1;
    MgcVector3 q2 = c2p * (1.0 / std::sqrt(c2p.Dot(c2p)));
    Q = MgcMatrix3(q0, q1, q2);

    if (Q.Determinant() < 0.0)
        Q = -Q;

    const MgcVector3 q[3] = {Q.GetColumn(0), Q.GetColumn(1), Q.GetColumn(2)};
    double r00 = q[0].Dot(c0), r01 = q[0].Dot(c1), r02 = q[0].Dot(c2);
    double r11 = q[1].Dot(c1), r12 = q[1].Dot(c2);
    double r22 = q[2].Dot(c2);
    D.MakeDiagonal(r00, r11, r22);
    U = MgcMatrix3(1.0, r01 / r00, r02 / r00, 0.0, 1.0, r12 / r11, 0.0, 0.0, 1.0);
}

void MgcMatrix3::Tridiagonal(double diag[3], double sub[2])
{
    double a = (*this)(0, 0), b = (*this)(0, 1), c = (*this)(0, 2);
    double d = (*this)(1, 1), e = (*this)(1, 2), f = (*this)(2, 2);

    // Householder reflection in the (1, 2) plane whenever m02 is not zero.
    // Treating |m02| below an absolute 1e-6 as zero would drop it from the
    // problem and leave eigenvectors off by that much (and small-scale
    // matrices, such as inertia tensors of small bodies, entirely wrong).
    diag[0] = a;
    if (c != 0.0) {
        double length = std::sqrt(b * b + c * c);
        sub[0] = length;
        double u = b / length;
        double v = c / length;
        double g = 2.0 * u * e + v * (f - d);
        diag[1] = d + v * g;
        diag[2] = f - v * g;
        sub[1] = e - u * g;
        *this = MgcMatrix3(1.0, 0.0, 0.0, 0.0, u, v, 0.0, v, -u);
    } else {
        diag[1] = d;
        diag[2] = f;
        sub[0] = b;
        sub[1] = e;
        *this = IDENTITY;
    }
}

namespace {

// Closed-form eigen solution of the symmetric block (p, q; q, r) whose
// eigenvectors replace columns j < k of K; the eigenvalues go to dj <= dk.
void solveBlock(MgcMatrix3& K, int j, int k, double p, double q, double r, double& dj, double& dk, bool lower)
{
    double D = std::sqrt(4.0 * q * q + (p - r) * (p - r));
    double lambdaMinus = (p + r - D) / 2.0;
    double lambdaPlus = (p + r + D) / 2.0;
    double alpha = q, beta = q;
    if (p - r >= 0.0)
        alpha = p - lambdaMinus;
    else
        beta = r - lambdaMinus;
    double length = std::sqrt(alpha * alpha + beta * beta);
    if (length > 0.0) {
        alpha /= length;
        beta /= length;
        for (int row = 0; row < 3; ++row) {
            double cj = K(row, j), ck = K(row, k);
            if (lower) {
                K(row, j) = beta * cj - alpha * ck;
                K(row, k) = alpha * cj + beta * ck;
            } else {
                K(row, k) = alpha * cj + beta * ck;
                K(row, j) = beta * cj - alpha * ck;
            }
        }
        dj = lambdaMinus;
        dk = lambdaPlus;
    }
}

}  // namespace

bool MgcMatrix3::QLAlgorithm(double diag[3], double sub[2])
{
    double& d0 = diag[0];
    double& d1 = diag[1];
    double& d2 = diag[2];
    double& e0 = sub[0];
    double& e1 = sub[1];
    MgcMatrix3& K = *this;

    for (int sweep = 0; sweep < 32; ++sweep) {
        double sum = std::fabs(d0) + std::fabs(d1);
        if (std::fabs(e0) + sum == sum) {
            solveBlock(K, 1, 2, d1, e1, d2, d1, d2, true);
            e0 = 0.0;
            e1 = 0.0;
            return true;
        }
        sum = std::fabs(d1) + std::fabs(d2);
        if (std::fabs(e1) + sum == sum) {
            solveBlock(K, 0, 1, d0, e0, d1, d0, d1, false);
            e0 = 0.0;
            e1 = 0.0;
            return true;
        }

        // One implicit-shift QL step.
        double theta = (d1 - d0) / (2.0 * e0);
        double rho = std::sqrt(theta * theta + 1.0);
        double f = theta >= 0.0 ? d2 - d0 + e0 / (theta + rho) : d2 - d0 + e0 / (theta - rho);

        double u, s, c;
        if (std::fabs(e1) >= std::fabs(f)) {
            u = f / e1;
            s = 1.0 / std::sqrt(u * u + 1.0);
            c = u * s;
        } else {
            u = e1 / f;
            c = 1.0 / std::sqrt(u * u + 1.0);
            s = u * c;
        }
        for (int row = 0; row < 3; ++row) {
            double c1 = K(row, 1), c2 = K(row, 2);
            K(row, 1) = c * c1 - s * c2;
            K(row, 2) = s * c1 + c * c2;
        }

        double E = e0 * s;
        double F = (d1 - d2) * s + 2.0 * e1 * c;
        double G = F * c - e1;

        double sp, cp;
        if (std::fabs(E) >= std::fabs(G)) {
            u = G / E;
            double k = std::sqrt(u * u + 1.0);
            e1 = E * k;
            sp = 1.0 / k;
            cp = u * sp;
        } else {
            u = E / G;
            double k = std::sqrt(u * u + 1.0);
            e1 = G * k;
            cp = 1.0 / k;
            sp = u * cp;
        }
        for (int row = 0; row < 3; ++row) {
            double c0 = K(row, 0), c1 = K(row, 1);
            K(row, 0) = cp * c0 - sp * c1;
            K(row, 1) = sp * c0 + cp * c1;
        }

        d2 += F * s;
        double P = d1 - F * s;
        double Qv = (d0 - P) * sp + 2.0 * e0 * c * cp;
        e0 = Qv * cp - e0 * c;
        d1 = P + Qv * sp;
        d0 = d0 - Qv * sp;
    }
    return false;
}

void MgcMatrix3::EigenSolveSymmetric(double eigenvalue[3], MgcVector3 eigenvector[3]) const
{
    MgcMatrix3 K = *this;
    double sub[2];
    K.Tridiagonal(eigenvalue, sub);
    K.QLAlgorithm(eigenvalue, sub);

    for (int i = 0; i < 3; ++i)
        eigenvector[i] = K.GetColumn(i);

    // Right-handed frame.
    if (eigenvector[0].Dot(eigenvector[1].Cross(eigenvector[2])) < 0.0)
        eigenvector[2] = -eigenvector[2];
}

double MgcMatrix3::SpectralNorm() const
{
    return 0.0;
}

double MgcMatrix3::MaxCubicRoot(double coefficient[3])
{
    double c0 = coefficient[0], c1 = coefficient[1], c2 = coefficient[2];
    if (c2 * c2 - 3.0 * c1 <= EPSILON)
        return c2 * kMinusOneThird;

    double x = 1.0;
    if (1.0 + c2 + c1 + c0 < 0.0)
        x = std::max({std::fabs(c0), std::fabs(c1) + 1.0, std::fabs(c2) + 1.0});

    for (int i = 0; i < 16; ++i) {
        double p = ((x + c2) * x + c1) * x + c0;
        if (std::fabs(p) <= EPSILON)
            break;
        x -= p / ((3.0 * x + 2.0 * c2) * x + c1);
    }
    return x;
}

}  // namespace Mgc
