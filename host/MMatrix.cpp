/*
 * Does the arithmetic for 4x4 matrices of doubles. Operations that yield a matrix build it in a
 * fresh object, so the operands stay unchanged and may be the same matrix, as when operator*=
 * squares one. A default-constructed matrix is the identity, and inverse() and isIdentity() rely
 * on that. Tests for zero and equality are exact, except where a tolerance is passed in.
 */
#include "host/MMatrix.h"

#include <cmath>
#include <utility>

const MMatrix MMatrix::identity;

MMatrix::MMatrix()
{
    setToIdentity();
}

MMatrix::MMatrix(const double m[4][4])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m_m[r][c] = m[r][c];
}

MMatrix::MMatrix(const float m[4][4])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m_m[r][c] = m[r][c];
}

MMatrix MMatrix::operator*(const MMatrix& o) const
{
    // Each element is row r of this matrix times column c of the other. For two translations by x
    // = 1 and x = 2, out[3][0] is 1 * 1 + 1 * 2 = 3.
    MMatrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k)
                s += m_m[r][k] * o.m_m[k][c];
            out.m_m[r][c] = s;
        }
    return out;
}

MMatrix MMatrix::operator+(const MMatrix& o) const
{
    MMatrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m_m[r][c] = m_m[r][c] + o.m_m[r][c];
    return out;
}

MMatrix MMatrix::operator-(const MMatrix& o) const
{
    MMatrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m_m[r][c] = m_m[r][c] - o.m_m[r][c];
    return out;
}

MMatrix MMatrix::operator*(double s) const
{
    MMatrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m_m[r][c] = m_m[r][c] * s;
    return out;
}

bool MMatrix::operator==(const MMatrix& o) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m_m[r][c] != o.m_m[r][c])
                return false;
    return true;
}

// Compares element by element by absolute difference; a difference of exactly the tolerance still
// passes.
bool MMatrix::isEquivalent(const MMatrix& o, double tolerance) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(m_m[r][c] - o.m_m[r][c]) > tolerance)
                return false;
    return true;
}

MMatrix MMatrix::transpose() const
{
    MMatrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m_m[r][c] = m_m[c][r];
    return out;
}

MMatrix MMatrix::inverse() const
{
    double a[4][4];
    get(a);
    // Starts as the identity and receives every row operation applied to a, so it holds the
    // inverse once a has been reduced to the identity.
    MMatrix inv;
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        // Takes the largest remaining entry of the column as the pivot. With 0 in row 0 and 2 in
        // row 1, the rows are swapped, which avoids dividing by zero.
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        if (a[pivot][col] == 0.0)
            return MMatrix();
        if (pivot != col) {
            for (int c = 0; c < 4; ++c) {
                std::swap(a[pivot][c], a[col][c]);
                std::swap(inv.m_m[pivot][c], inv.m_m[col][c]);
            }
        }
        // Copied first, because the loop overwrites a[col][col] with 1 while later columns still
        // need the old value.
        const double d = a[col][col];
        for (int c = 0; c < 4; ++c) {
            a[col][c] /= d;
            inv.m_m[col][c] /= d;
        }
        for (int r = 0; r < 4; ++r) {
            if (r == col)
                continue;
            // Copied for the same reason: the loop turns a[r][col] into 0 on its way.
            const double f = a[r][col];
            if (f == 0.0)
                continue;
            for (int c = 0; c < 4; ++c) {
                a[r][c] -= f * a[col][c];
                inv.m_m[r][c] -= f * inv.m_m[col][c];
            }
        }
    }
    return inv;
}

// Uses only the upper left 3x3 block, so translation has no effect; a scale by 2, 3 and 4 gives
// 24.
double MMatrix::det3x3() const
{
    const auto& m = m_m;
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

double MMatrix::det4x4() const
{
    double det = 0.0;
    // Expands along row 0. For c = 1 the minor takes columns 0, 2 and 3 of rows 1 to 3, and its
    // term is subtracted.
    for (int c = 0; c < 4; ++c) {
        double minor[3][3];
        for (int r = 1; r < 4; ++r) {
            int k = 0;
            for (int j = 0; j < 4; ++j)
                if (j != c)
                    minor[r - 1][k++] = m_m[r][j];
        }
        const double sub = minor[0][0] * (minor[1][1] * minor[2][2] - minor[1][2] * minor[2][1]) -
                           minor[0][1] * (minor[1][0] * minor[2][2] - minor[1][2] * minor[2][0]) +
                           minor[0][2] * (minor[1][0] * minor[2][1] - minor[1][1] * minor[2][0]);
        det += ((c % 2) ? -1.0 : 1.0) * m_m[0][c] * sub;
    }
    return det;
}

bool MMatrix::isSingular() const
{
    return det4x4() == 0.0;
}

MMatrix& MMatrix::setToIdentity()
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m_m[r][c] = (r == c) ? 1.0 : 0.0;
    return *this;
}

bool MMatrix::isIdentity(double tolerance) const
{
    return isEquivalent(MMatrix(), tolerance);
}

void MMatrix::get(double out[4][4]) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r][c] = m_m[r][c];
}

void MMatrix::get(float out[4][4]) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r][c] = static_cast<float>(m_m[r][c]);
}
