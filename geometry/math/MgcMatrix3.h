#pragma once

#include "geometry/math/MgcVector3.h"

namespace Mgc {

// 3x3 matrix of doubles, row-major: element (r, c) is entry 3r + c.
// Rotation matrices act on column vectors (v' = M v); a positive angle turns
// counter-clockwise seen from the tip of the axis.
class MgcMatrix3 {
public:
    // All zero.
    constexpr MgcMatrix3() : m_entry{0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0} {}
    constexpr MgcMatrix3(double m00, double m01, double m02, double m10, double m11, double m12, double m20, double m21,
                         double m22)
        : m_entry{m00, m01, m02, m10, m11, m12, m20, m21, m22}
    {}
    // Nine doubles, row-major.
    explicit MgcMatrix3(const double* entries);
    // The three vectors become the columns.
    MgcMatrix3(const MgcVector3& c0, const MgcVector3& c1, const MgcVector3& c2);
    MgcMatrix3(const MgcMatrix3&) = default;
    MgcMatrix3& operator=(const MgcMatrix3&) = default;

    void SetZero();
    void SetIdentity();
    void MakeDiagonal(double d0, double d1, double d2);

    // No index checks on any accessor.
    operator double*() { return m_entry; }
    operator const double*() const { return m_entry; }
    double* operator[](int r) { return &m_entry[3 * r]; }
    const double* operator[](int r) const { return &m_entry[3 * r]; }
    double& operator()(int r, int c) { return m_entry[3 * r + c]; }
    double operator()(int r, int c) const { return m_entry[3 * r + c]; }
    MgcVector3 GetColumn(int c) const;

    // Exact comparison of all nine entries.
    bool operator==(const MgcMatrix3& B) const;
    bool operator!=(const MgcMatrix3& B) const;

    MgcMatrix3 operator+(const MgcMatrix3& B) const;
    MgcMatrix3 operator-(const MgcMatrix3& B) const;
    MgcMatrix3 operator-() const;
    MgcMatrix3 operator*(const MgcMatrix3& B) const;  // A B
    MgcVector3 operator*(const MgcVector3& v) const;  // A v, v a column
    MgcMatrix3 operator*(double s) const;

    MgcMatrix3 TransposeTimes(const MgcMatrix3& B) const;  // A^T B
    MgcMatrix3 TimesTranspose(const MgcMatrix3& B) const;  // A B^T
    MgcMatrix3 Transpose() const;
    double Determinant() const;

    // Entry (r, c) of M becomes u_r v_c.
    static void TensorProduct(const MgcVector3& u, const MgcVector3& v, MgcMatrix3& M);

    // Writes the adjugate into out, then divides it by the determinant. When
    // |det| <= tolerance returns false and out keeps the undivided adjugate.
    bool Inverse(MgcMatrix3& out, double tolerance) const;
    // The same; a matrix with |det| <= tolerance yields its adjugate.
    MgcMatrix3 Inverse(double tolerance) const;

    // Gram-Schmidt on the columns, no tolerance (a zero column gives
    // non-finite entries).
    void Orthonormalize();

    void ToAxisAngle(MgcVector3& axis, double& angle) const;
    // The axis must be of unit length; it is used unchanged.
    void FromAxisAngle(const MgcVector3& axis, double angle);

    // this = R1(a) R2(b) R3(c), the axes of the name in order.
    void FromEulerAnglesXYZ(double a, double b, double c);
    void FromEulerAnglesXZY(double a, double b, double c);
    void FromEulerAnglesYXZ(double a, double b, double c);
    void FromEulerAnglesYZX(double a, double b, double c);
    void FromEulerAnglesZXY(double a, double b, double c);
    void FromEulerAnglesZYX(double a, double b, double c);

    // Inverse of the product above. True when the decomposition is unique;
    // false at the limit of the middle angle, where the first angle absorbs
    // the remaining rotation and the third is 0.
    bool ToEulerAnglesXYZ(double& a, double& b, double& c) const;
    bool ToEulerAnglesXZY(double& a, double& b, double& c) const;
    bool ToEulerAnglesYXZ(double& a, double& b, double& c) const;
    bool ToEulerAnglesYZX(double& a, double& b, double& c) const;
    bool ToEulerAnglesZXY(double& a, double& b, double& c) const;
    bool ToEulerAnglesZYX(double& a, double& b, double& c) const;
    bool ToEulerAnglesXYX(double& a, double& b, double& c) const;
    bool ToEulerAnglesXZX(double& a, double& b, double& c) const;
    bool ToEulerAnglesYXY(double& a, double& b, double& c) const;
    bool ToEulerAnglesYZY(double& a, double& b, double& c) const;
    bool ToEulerAnglesZXZ(double& a, double& b, double& c) const;
    bool ToEulerAnglesZYZ(double& a, double& b, double& c) const;

    // R0 FromAxisAngle(axis, t angle) with (axis, angle) of R0^T R1.
    static MgcMatrix3 Slerp(double t, const MgcMatrix3& R0, const MgcMatrix3& R1);

    // --- decompositions (MgcMatrix3Decompose.cpp) ---

    // this = L diag(S) R with L and R orthogonal and S >= 0.
    void SingularValueDecomposition(MgcMatrix3& L, MgcVector3& S, MgcMatrix3& R) const;
    // this = L (D R).
    void SingularValueComposition(const MgcMatrix3& L, const MgcMatrix3& D, const MgcMatrix3& R);
    // this = Q D U: Q orthogonal with determinant +1, D diagonal, U unit upper
    // triangular.
    void QDUDecomposition(MgcMatrix3& Q, MgcMatrix3& D, MgcMatrix3& U) const;
    // Eigenvalues (not sorted) and unit eigenvectors, forming a right-handed
    // frame, of a symmetric matrix.
    void EigenSolveSymmetric(double eigenvalue[3], MgcVector3 eigenvector[3]) const;
    // Always 0.0: no computation is made.
    double SpectralNorm() const;

    static const MgcMatrix3 ZERO;
    static const MgcMatrix3 IDENTITY;
    // 1e-6 held as a single-precision value.
    static const double EPSILON;
    // 1e-4 held as a single-precision value. Part of the interface only: the
    // singular value iteration drops a superdiagonal entry when it is
    // negligible at double precision, so that L diag(S) R reproduces the matrix.
    static const double ms_fSvdEpsilon;
    // Largest number of Golub-Kahan steps.
    static const int ms_iSvdMaxIterations;

protected:
    // Unit axis of a half turn (up to sign), from the largest diagonal entry.
    void halfTurnAxis(MgcVector3& axis) const;

    // Newton estimate of a real root of x^3 + c2 x^2 + c1 x + c0, started at
    // or above 1.
    static double MaxCubicRoot(double coefficient[3]);
    // A (overwritten) = L B R with B upper bidiagonal in a00, a01, a11, a12, a22.
    static void Bidiagonalize(MgcMatrix3& A, MgcMatrix3& L, MgcMatrix3& R);
    // One implicit-shift step on the bidiagonal in A; L B R is unchanged.
    static void GolubKahanStep(MgcMatrix3& A, MgcMatrix3& L, MgcMatrix3& R);
    // Drives the bidiagonal in A to diagonal form with at most maxSteps
    // Golub-Kahan steps, L and R absorbing the rotations, and writes the
    // (signed) diagonal into S. False when the steps run out; S then holds
    // the working diagonal.
    static bool DiagonalizeBidiagonal(MgcMatrix3& A, MgcMatrix3& L, MgcVector3& S, MgcMatrix3& R, int maxSteps);
    // Householder tridiagonalization of a symmetric matrix; this becomes Q.
    void Tridiagonal(double diag[3], double sub[2]);
    // QL iteration specialised to 3x3; the columns of this accumulate the
    // eigenvectors. False after 32 sweeps without convergence.
    bool QLAlgorithm(double diag[3], double sub[2]);

    double m_entry[9];
};

// v^T A, v a row.
inline MgcVector3 operator*(const MgcVector3& v, const MgcMatrix3& A);
inline MgcMatrix3 operator*(double s, const MgcMatrix3& A);
// Rows (0, -w.z, w.y), (w.z, 0, -w.x), (-w.y, w.x, 0): the product with v is w x v.
inline MgcMatrix3 SkewSymmetric(const MgcVector3& w);

// --- small products, inline so that hot callers need no call ---

inline MgcVector3 MgcMatrix3::GetColumn(int c) const
{
    return MgcVector3(m_entry[c], m_entry[3 + c], m_entry[6 + c]);
}

inline MgcMatrix3 SkewSymmetric(const MgcVector3& w)
{
    return MgcMatrix3(0.0, -w.z, w.y, w.z, 0.0, -w.x, -w.y, w.x, 0.0);
}

inline MgcMatrix3 MgcMatrix3::operator+(const MgcMatrix3& B) const
{
    MgcMatrix3 r;
    for (int i = 0; i < 9; ++i)
        r.m_entry[i] = m_entry[i] + B.m_entry[i];
    return r;
}

inline MgcMatrix3 MgcMatrix3::operator-(const MgcMatrix3& B) const
{
    MgcMatrix3 r;
    for (int i = 0; i < 9; ++i)
        r.m_entry[i] = m_entry[i] - B.m_entry[i];
    return r;
}

inline MgcMatrix3 MgcMatrix3::operator-() const
{
    MgcMatrix3 r;
    for (int i = 0; i < 9; ++i)
        r.m_entry[i] = -m_entry[i];
    return r;
}

inline MgcMatrix3 MgcMatrix3::operator*(const MgcMatrix3& B) const
{
    MgcMatrix3 r;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r.m_entry[3 * row + col] = m_entry[3 * row] * B.m_entry[col] + m_entry[3 * row + 1] * B.m_entry[3 + col] +
                                       m_entry[3 * row + 2] * B.m_entry[6 + col];
    return r;
}

inline MgcVector3 MgcMatrix3::operator*(const MgcVector3& v) const
{
    return MgcVector3(m_entry[0] * v.x + m_entry[1] * v.y + m_entry[2] * v.z,
                      m_entry[3] * v.x + m_entry[4] * v.y + m_entry[5] * v.z,
                      m_entry[6] * v.x + m_entry[7] * v.y + m_entry[8] * v.z);
}

inline MgcMatrix3 MgcMatrix3::operator*(double s) const
{
    MgcMatrix3 r;
    for (int i = 0; i < 9; ++i)
        r.m_entry[i] = s * m_entry[i];
    return r;
}

inline MgcVector3 operator*(const MgcVector3& v, const MgcMatrix3& A)
{
    return MgcVector3(v.x * A(0, 0) + v.y * A(1, 0) + v.z * A(2, 0), v.x * A(0, 1) + v.y * A(1, 1) + v.z * A(2, 1),
                      v.x * A(0, 2) + v.y * A(1, 2) + v.z * A(2, 2));
}

inline MgcMatrix3 operator*(double s, const MgcMatrix3& A)
{
    return A * s;
}

inline MgcMatrix3 MgcMatrix3::TransposeTimes(const MgcMatrix3& B) const
{
    MgcMatrix3 r;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r.m_entry[3 * row + col] = m_entry[row] * B.m_entry[col] + m_entry[3 + row] * B.m_entry[3 + col] +
                                       m_entry[6 + row] * B.m_entry[6 + col];
    return r;
}

inline MgcMatrix3 MgcMatrix3::TimesTranspose(const MgcMatrix3& B) const
{
    MgcMatrix3 r;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r.m_entry[3 * row + col] = m_entry[3 * row] * B.m_entry[3 * col] +
                                       m_entry[3 * row + 1] * B.m_entry[3 * col + 1] +
                                       m_entry[3 * row + 2] * B.m_entry[3 * col + 2];
    return r;
}

inline MgcMatrix3 MgcMatrix3::Transpose() const
{
    MgcMatrix3 r;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r.m_entry[3 * row + col] = m_entry[3 * col + row];
    return r;
}

}  // namespace Mgc
