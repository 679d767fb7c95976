/*
 * Handles the larger operations of the row-major 3x3 matrix: inversion, orthonormalisation and
 * conversion between a rotation matrix and an axis with angle or three Euler angles. The Euler
 * builders multiply elementary rotations from local helpers, and the matching readers recover the
 * angles from single entries, taking for granted that the matrix is a rotation. Slerp joins the
 * parts: it extracts the axis and angle of the relative rotation, scales the angle and rebuilds a
 * matrix. Orthonormalize can bring a drifted rotation back to unit, perpendicular columns before
 * it is read.
 */
#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/Constants.h"

#include <cmath>

namespace Mgc {

// Built by a constexpr constructor from constants, so ZERO and IDENTITY are ready before any
// dynamic initialiser runs and other static objects may copy them.
const MgcMatrix3 MgcMatrix3::ZERO(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
const MgcMatrix3 MgcMatrix3::IDENTITY(1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0);
const double MgcMatrix3::EPSILON = static_cast<double>(1e-06f);

namespace {

MgcMatrix3 rotationX(double t)
{
    double c = std::cos(t), s = std::sin(t);
    return MgcMatrix3(1.0, 0.0, 0.0, 0.0, c, -s, 0.0, s, c);
}

// A positive turn about Y takes z toward x, which puts the minus sign in the lower left, unlike in
// the X and Z rotations.
MgcMatrix3 rotationY(double t)
{
    double c = std::cos(t), s = std::sin(t);
    return MgcMatrix3(c, 0.0, s, 0.0, 1.0, 0.0, -s, 0.0, c);
}

MgcMatrix3 rotationZ(double t)
{
    double c = std::cos(t), s = std::sin(t);
    return MgcMatrix3(c, -s, 0.0, s, c, 0.0, 0.0, 0.0, 1.0);
}
}  // namespace

// Reads exactly nine doubles and copies them, so the array need not outlive the call.
MgcMatrix3::MgcMatrix3(const double* entries)
{
    for (int i = 0; i < 9; ++i)
        m_entry[i] = entries[i];
}

// The arguments are columns but storage runs by rows, so the initialiser interleaves them: all x
// components first, then y, then z.
MgcMatrix3::MgcMatrix3(const MgcVector3& c0, const MgcVector3& c1, const MgcVector3& c2)
    : m_entry{c0.x, c1.x, c2.x, c0.y, c1.y, c2.y, c0.z, c1.z, c2.z}
{}

void MgcMatrix3::SetZero()
{
    *this = ZERO;
}

void MgcMatrix3::SetIdentity()
{
    *this = IDENTITY;
}

void MgcMatrix3::MakeDiagonal(double d0, double d1, double d2)
{
    *this = MgcMatrix3(d0, 0.0, 0.0, 0.0, d1, 0.0, 0.0, 0.0, d2);
}

bool MgcMatrix3::operator==(const MgcMatrix3& B) const
{
    // Written as a negated equality so that a NaN entry makes matrices unequal, even a matrix and
    // itself. 0.0 and -0.0 count as equal.
    for (int i = 0; i < 9; ++i)
        if (!(m_entry[i] == B.m_entry[i]))
            return false;
    return true;
}

bool MgcMatrix3::operator!=(const MgcMatrix3& B) const
{
    return !(*this == B);
}

double MgcMatrix3::Determinant() const
{
    const double* m = m_entry;
    // Expansion along the first row. The middle cofactor has its factors swapped to absorb its
    // minus sign, so all three terms are added.
    return m[0] * (m[4] * m[8] - m[7] * m[5]) + m[1] * (m[5] * m[6] - m[3] * m[8]) + m[2] * (m[7] * m[3] - m[4] * m[6]);
}

void MgcMatrix3::TensorProduct(const MgcVector3& u, const MgcVector3& v, MgcMatrix3& M)
{
    // For u = (1, 2, 3) and v = (4, 5, 6), entry (1, 2) is 2 * 6 = 12. The rows are multiples of
    // v, so the determinant is 0 up to rounding.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            M(r, c) = u[r] * v[c];
}

bool MgcMatrix3::Inverse(MgcMatrix3& out, double tolerance) const
{
    // Adjugate (transposed cofactors) first; it stays in out when the matrix
    // counts as singular.
    const double* m = m_entry;
    // Built in a local, and the determinant taken too, before out is written, so out may be this
    // same matrix.
    MgcMatrix3 adj(m[4] * m[8] - m[7] * m[5], m[7] * m[2] - m[8] * m[1], m[5] * m[1] - m[4] * m[2],
                   m[6] * m[5] - m[8] * m[3], m[0] * m[8] - m[6] * m[2], m[3] * m[2] - m[0] * m[5],
                   m[7] * m[3] - m[4] * m[6], m[6] * m[1] - m[7] * m[0], m[4] * m[0] - m[3] * m[1]);
    // The first row times the first column of the adjugate is the determinant. For diag(2, 4, 5)
    // the adjugate is diag(20, 10, 8) and det is 40, giving diag(0.5, 0.25, 0.2).
    double det = m[0] * adj.m_entry[0] + m[1] * adj.m_entry[3] + m[2] * adj.m_entry[6];
    out = adj;
    if (std::fabs(det) <= tolerance)
        return false;
    double inv = 1.0 / det;
    for (int i = 0; i < 9; ++i)
        out.m_entry[i] *= inv;
    return true;
}

MgcMatrix3 MgcMatrix3::Inverse(double tolerance) const
{
    MgcMatrix3 result = ZERO;
    // The success flag is dropped here; a caller who must tell an inverse from a bare adjugate
    // needs the two-argument form.
    Inverse(result, tolerance);
    return result;
}

void MgcMatrix3::Orthonormalize()
{
    MgcVector3 c0 = GetColumn(0), c1 = GetColumn(1), c2 = GetColumn(2);

    // The first column keeps its direction and the later ones are corrected against it, so the
    // column order affects the result.
    MgcVector3 q0 = c0 * (1.0 / std::sqrt(c0.Dot(c0)));
    c1 -= q0 * q0.Dot(c1);
    MgcVector3 q1 = c1 * (1.0 / std::sqrt(c1.Dot(c1)));
    double d0 = q0.Dot(c2);
    double d1 = q1.Dot(c2);
    // The third column is reduced from itself and not replaced by a cross product, so a mirrored
    // frame stays mirrored.
    c2 -= q0 * d0 + q1 * d1;
    MgcVector3 q2 = c2 * (1.0 / std::sqrt(c2.Dot(c2)));

    *this = MgcMatrix3(q0, q1, q2);
}

void MgcMatrix3::ToAxisAngle(MgcVector3& axis, double& angle) const
{
    const double* m = m_entry;
    double trace = m[0] + m[4] + m[8];
    // The trace of a rotation is 1 + 2 cos(angle): a quarter turn has trace 1, and ACos(0) is
    // pi/2. The clamp absorbs a trace rounded slightly outside -1..3.
    angle = Math::ACos((trace - 1.0) / 2.0);

    if (angle == 0.0) {
        // With no rotation any unit axis serves; X is chosen so that FromAxisAngle still receives
        // a unit vector.
        axis = MgcVector3::UNIT_X;
        return;
    }
    if (angle < zyk::kPi) {
        // The antisymmetric part is 2 sin(angle) axis.
        MgcVector3 twiceSinAxis(m[7] - m[5], m[2] - m[6], m[3] - m[1]);
        axis = twiceSinAxis;
        if (axis.Unitize() > 0.0)
            return;
        // Too short to unitize with the tolerance: a rotation within about
        // 1e-6 of the identity or of a half turn. Left as it is, the axis
        // would not be of unit length and would rebuild a different rotation.
        if (angle < zyk::kPi / 2.0) {
            // Divides by the plain length, without a tolerance. If the matrix is exactly symmetric
            // although its trace rounded below 3, the length is 0 and X is used.
            double length = twiceSinAxis.Length();
            axis = length > 0.0 ? twiceSinAxis * (1.0 / length) : MgcVector3::UNIT_X;
            return;
        }
        halfTurnAxis(axis);
        // halfTurnAxis leaves the sign open, but below pi the sine is positive, so the
        // antisymmetric part points along the true axis and settles it.
        if (axis.Dot(twiceSinAxis) < 0.0)
            axis = -axis;
        return;
    }
    // At exactly pi both signs of the axis describe the same rotation, so no correction is needed.
    halfTurnAxis(axis);
}

void MgcMatrix3::halfTurnAxis(MgcVector3& axis) const
{
    // Near a half turn the matrix is symmetric up to rounding; read the axis
    // from the largest diagonal entry (ties go to the earlier axis).
    const double* m = m_entry;
    // For a half turn the entries are 2 u u^T - I, so the root below is twice the chosen
    // component. The largest component of a unit axis is at least 1/sqrt(3), which keeps h away
    // from 0. For the axis (0.6, 0.8, 0) the diagonal is (-0.28, 0.28, -1): the second branch gets
    // h = sqrt(2.56) = 1.6 and the axis (0.96 / 1.6, 0.8, 0).
    if (m[0] >= m[4]) {
        if (m[0] >= m[8]) {
            double h = std::sqrt(m[0] - m[4] - m[8] + 1.0);
            axis = MgcVector3(h / 2.0, m[1] / h, m[2] / h);
            return;
        }
    } else if (m[4] >= m[8]) {
        double h = std::sqrt(m[4] - m[0] - m[8] + 1.0);
        axis = MgcVector3(m[1] / h, h / 2.0, m[5] / h);
        return;
    }
    double h = std::sqrt(m[8] - m[0] - m[4] + 1.0);
    axis = MgcVector3(m[2] / h, m[5] / h, h / 2.0);
}

void MgcMatrix3::FromAxisAngle(const MgcVector3& axis, double angle)
{
    // The matrix is c I + t u u^T plus s times the skew matrix of the axis u. The skew part
    // carries opposite signs across the diagonal, which is what ToAxisAngle subtracts out.
    double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
    double x = axis.x, y = axis.y, z = axis.z;
    *this = MgcMatrix3(x * x * t + c, x * y * t - z * s, x * z * t + y * s, x * y * t + z * s, y * y * t + c,
                       y * z * t - x * s, x * z * t - y * s, y * z * t + x * s, z * z * t + c);
}

// With column vectors the rightmost factor acts first: here the turn about Z, then Y, then X, each
// about a fixed axis. The other five orders follow the same pattern.
void MgcMatrix3::FromEulerAnglesXYZ(double a, double b, double c)
{
    *this = rotationX(a) * (rotationY(b) * rotationZ(c));
}
void MgcMatrix3::FromEulerAnglesXZY(double a, double b, double c)
{
    *this = rotationX(a) * (rotationZ(b) * rotationY(c));
}
void MgcMatrix3::FromEulerAnglesYXZ(double a, double b, double c)
{
    *this = rotationY(a) * (rotationX(b) * rotationZ(c));
}
void MgcMatrix3::FromEulerAnglesYZX(double a, double b, double c)
{
    *this = rotationY(a) * (rotationZ(b) * rotationX(c));
}
void MgcMatrix3::FromEulerAnglesZXY(double a, double b, double c)
{
    *this = rotationZ(a) * (rotationX(b) * rotationY(c));
}
void MgcMatrix3::FromEulerAnglesZYX(double a, double b, double c)
{
    *this = rotationZ(a) * (rotationY(b) * rotationX(c));
}

// Entry names mrc below follow the tables of each order. The test entry is
// asked "< 1" first, so a NaN takes the upper-limit branch.
#define M(r, c) m_entry[3 * (r) + (c)]

bool MgcMatrix3::ToEulerAnglesXYZ(double& a, double& b, double& c) const
{
    // Entry 02 of the product is sin b. Entries 12 and 22 share the factor cos b, as do 01 and 00;
    // it is positive between the limits, so atan2 cancels it.
    if (M(0, 2) < 1.0) {
        if (M(0, 2) > -1.0) {
            b = std::asin(M(0, 2));
            a = std::atan2(-M(1, 2), M(2, 2));
            c = std::atan2(-M(0, 1), M(0, 0));
            return true;
        }
        b = -zyk::kHalfPi;
        // At this limit entries 10 and 11 are the sine and cosine of c - a. Only that difference
        // is fixed, so c is set to 0 and a takes the negated angle.
        a = -std::atan2(M(1, 0), M(1, 1));
        c = 0.0;
        return false;
    }
    b = zyk::kHalfPi;
    // Here the same two entries hold the sine and cosine of a + c, so no negation is needed.
    a = std::atan2(M(1, 0), M(1, 1));
    c = 0.0;
    return false;
}

bool MgcMatrix3::ToEulerAnglesXZY(double& a, double& b, double& c) const
{
    // Entry 01 is -sin b in this order, so its lower limit belongs to b = +pi/2 and its upper
    // limit to -pi/2.
    if (M(0, 1) < 1.0) {
        if (M(0, 1) > -1.0) {
            b = std::asin(-M(0, 1));
            a = std::atan2(M(2, 1), M(1, 1));
            c = std::atan2(M(0, 2), M(0, 0));
            return true;
        }
        b = zyk::kHalfPi;
        a = -std::atan2(-M(2, 0), M(2, 2));
        c = 0.0;
        return false;
    }
    b = -zyk::kHalfPi;
    a = std::atan2(-M(2, 0), M(2, 2));
    c = 0.0;
    return false;
}

bool MgcMatrix3::ToEulerAnglesYXZ(double& a, double& b, double& c) const
{
    // The tested entry is again -sin b. Entries 02 and 22 carry a, entries 10 and 11 carry c.
    if (M(1, 2) < 1.0) {
        if (M(1, 2) > -1.0) {
            b = std::asin(-M(1, 2));
            a = std::atan2(M(0, 2), M(2, 2));
            c = std::atan2(M(1, 0), M(1, 1));
            return true;
        }
        b = zyk::kHalfPi;
        a = -std::atan2(-M(0, 1), M(0, 0));
        c = 0.0;
        return false;
    }
    b = -zyk::kHalfPi;
    a = std::atan2(-M(0, 1), M(0, 0));
    c = 0.0;
    return false;
}

bool MgcMatrix3::ToEulerAnglesYZX(double& a, double& b, double& c) const
{
    // Entry 10 is +sin b here, so the signs of the limits match those of b, as in the XYZ order.
    if (M(1, 0) < 1.0) {
        if (M(1, 0) > -1.0) {
            b = std::asin(M(1, 0));
            a = std::atan2(-M(2, 0), M(0, 0));
            c = std::atan2(-M(1, 2), M(1, 1));
            return true;
        }
        b = -zyk::kHalfPi;
        a = -std::atan2(M(2, 1), M(2, 2));
        c = 0.0;
        return false;
    }
    b = zyk::kHalfPi;
    a = std::atan2(M(2, 1), M(2, 2));
    c = 0.0;
    return false;
}

bool MgcMatrix3::ToEulerAnglesZXY(double& a, double& b, double& c) const
{
    // Entry 21 is +sin b; at the limits the first row gives c - a or a + c through entries 02 and
    // 00.
    if (M(2, 1) < 1.0) {
        if (M(2, 1) > -1.0) {
            b = std::asin(M(2, 1));
            a = std::atan2(-M(0, 1), M(1, 1));
            c = std::atan2(-M(2, 0), M(2, 2));
            return true;
        }
        b = -zyk::kHalfPi;
        a = -std::atan2(M(0, 2), M(0, 0));
        c = 0.0;
        return false;
    }
    b = zyk::kHalfPi;
    a = std::atan2(M(0, 2), M(0, 0));
    c = 0.0;
    return false;
}

bool MgcMatrix3::ToEulerAnglesZYX(double& a, double& b, double& c) const
{
    if (M(2, 0) < 1.0) {
        if (M(2, 0) > -1.0) {
            b = std::asin(-M(2, 0));
            a = std::atan2(M(1, 0), M(0, 0));
            c = std::atan2(M(2, 1), M(2, 2));
            return true;
        }
        b = zyk::kHalfPi;
        a = -std::atan2(M(0, 1), M(0, 2));
        c = 0.0;
        return false;
    }
    b = -zyk::kHalfPi;
    // Both arguments are negated because entries 01 and 02 are -sin(a + c) and -cos(a + c) at this
    // limit; dropping either sign would put a in the wrong quadrant.
    a = std::atan2(-M(0, 1), -M(0, 2));
    c = 0.0;
    return false;
}

bool MgcMatrix3::ToEulerAnglesXYX(double& a, double& b, double& c) const
{
    // The first and third turns share an axis here, in the product Rx(a) Ry(b) Rx(c). Entry 00 is
    // cos b, so b lies in 0..pi and the limits are 0 and pi. In between, sin b is positive and
    // cancels in both atan2 calls.
    if (M(0, 0) < 1.0) {
        if (M(0, 0) > -1.0) {
            b = std::acos(M(0, 0));
            a = std::atan2(M(1, 0), -M(2, 0));
            c = std::atan2(M(0, 1), M(0, 2));
            return true;
        }
        b = zyk::kPi;
        // At b = pi only a - c is fixed, with entry 12 as its sine and entry 11 as its cosine; at
        // b = 0 the sum a + c is fixed instead.
        a = -std::atan2(-M(1, 2), M(1, 1));
        c = 0.0;
        return false;
    }
    b = 0.0;
    a = std::atan2(-M(1, 2), M(1, 1));
    c = 0.0;
    return false;
}

bool MgcMatrix3::ToEulerAnglesXZX(double& a, double& b, double& c) const
{
    if (M(0, 0) < 1.0) {
        if (M(0, 0) > -1.0) {
            // The first column beside the diagonal holds a and the first row holds c, both scaled
            // by sin b.
            b = std::acos(M(0, 0));
            a = std::atan2(M(2, 0), M(1, 0));
            c = std::atan2(M(0, 2), -M(0, 1));
            return true;
        }
        b = zyk::kPi;
        a = -std::atan2(M(2, 1), M(2, 2));
        c = 0.0;
        return false;
    }
    b = 0.0;
    a = std::atan2(M(2, 1), M(2, 2));
    c = 0.0;
    return false;
}

bool MgcMatrix3::ToEulerAnglesYXY(double& a, double& b, double& c) const
{
    if (M(1, 1) < 1.0) {
        if (M(1, 1) > -1.0) {
            // Column 1 gives a and row 1 gives c; the minus sign on entry 12 undoes the -sin b cos
            // c stored there.
            b = std::acos(M(1, 1));
            a = std::atan2(M(0, 1), M(2, 1));
            c = std::atan2(M(1, 0), -M(1, 2));
            return true;
        }
        b = zyk::kPi;
        a = -std::atan2(M(0, 2), M(0, 0));
        c = 0.0;
        return false;
    }
    b = 0.0;
    a = std::atan2(M(0, 2), M(0, 0));
    c = 0.0;
    return false;
}

bool MgcMatrix3::ToEulerAnglesYZY(double& a, double& b, double& c) const
{
    if (M(1, 1) < 1.0) {
        if (M(1, 1) > -1.0) {
            // As in the YXY order, but the minus sign moves to entry 01, which holds -cos a sin b.
            b = std::acos(M(1, 1));
            a = std::atan2(M(2, 1), -M(0, 1));
            c = std::atan2(M(1, 2), M(1, 0));
            return true;
        }
        b = zyk::kPi;
        a = -std::atan2(-M(2, 0), M(2, 2));
        c = 0.0;
        return false;
    }
    b = 0.0;
    a = std::atan2(-M(2, 0), M(2, 2));
    c = 0.0;
    return false;
}

bool MgcMatrix3::ToEulerAnglesZXZ(double& a, double& b, double& c) const
{
    if (M(2, 2) < 1.0) {
        if (M(2, 2) > -1.0) {
            // Entries 02 and 12 are sin a sin b and -cos a sin b; entries 20 and 21 are sin b sin
            // c and sin b cos c.
            b = std::acos(M(2, 2));
            a = std::atan2(M(0, 2), -M(1, 2));
            c = std::atan2(M(2, 0), M(2, 1));
            return true;
        }
        b = zyk::kPi;
        a = -std::atan2(-M(0, 1), M(0, 0));
        c = 0.0;
        return false;
    }
    b = 0.0;
    a = std::atan2(-M(0, 1), M(0, 0));
    c = 0.0;
    return false;
}

bool MgcMatrix3::ToEulerAnglesZYZ(double& a, double& b, double& c) const
{
    if (M(2, 2) < 1.0) {
        if (M(2, 2) > -1.0) {
            // With Y in the middle, entry 02 is cos a sin b and entry 20 is -sin b cos c, so the
            // negation falls on the third angle.
            b = std::acos(M(2, 2));
            a = std::atan2(M(1, 2), M(0, 2));
            c = std::atan2(M(2, 1), -M(2, 0));
            return true;
        }
        b = zyk::kPi;
        a = -std::atan2(M(1, 0), M(1, 1));
        c = 0.0;
        return false;
    }
    b = 0.0;
    a = std::atan2(M(1, 0), M(1, 1));
    c = 0.0;
    return false;
}

#undef M

MgcMatrix3 MgcMatrix3::Slerp(double t, const MgcMatrix3& R0, const MgcMatrix3& R1)
{
    MgcVector3 axis;
    double angle;
    // The rotation that leads from R0 to R1, expressed in the frame of R0; this is why the partial
    // step is multiplied on the right below.
    MgcMatrix3 R = R0.TransposeTimes(R1);
    R.ToAxisAngle(axis, angle);
    MgcMatrix3 step;
    // The angle lies in 0..pi, so the path is the shorter way round. t = 0 gives R0 and t = 1
    // gives R1 up to rounding; from the identity to a 90 degree turn about Z, t = 0.5 gives 45
    // degrees. t is not clamped, so values outside 0..1 continue the turn.
    step.FromAxisAngle(axis, t * angle);
    return R0 * step;
}

}  // namespace Mgc
