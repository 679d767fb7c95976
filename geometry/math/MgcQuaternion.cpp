/*
 * Implements quaternion arithmetic and uses it for rotations: conversion to and from matrices and
 * axis-angle form, interpolation, alignment of directions and splitting into swing and twist.
 * Rotation goes through the matrix form, so Rotate and the decompositions depend on
 * ToRotationMatrix. Slerp is the base of Squad, while Log and Exp serve Intermediate, which yields
 * control points of the kind Squad takes. The rotation methods expect unit quaternions and do not
 * normalize their input, so callers that accumulate products must call Normalize themselves.
 */
#include "geometry/math/MgcQuaternion.h"
#include "geometry/math/Constants.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace Mgc {

// The scalar part w comes first in the constructor, so the identity rotation is (1, 0, 0, 0).
const Quaternion Quaternion::ZERO(0.0, 0.0, 0.0, 0.0);
const Quaternion Quaternion::IDENTITY(1.0, 0.0, 0.0, 0.0);
double Quaternion::ms_fTolerance = 1e-08;
double Quaternion::ms_fRootTwo = std::sqrt(2.0);
double Quaternion::ms_fRootHalf = std::sqrt(0.5);
// Cyclic successor of an axis index. The cyclic order keeps the sign of w right in
// FromRotationMatrix; swapping two entries would flip it.
const int Quaternion::ms_iNext[3] = {1, 2, 0};

// The order is total but not numeric: 1.0 sorts after 2.0, because their first differing byte in
// this order is 0xF0 against 0x00. Zeros of opposite sign count as different, and NaNs with the
// same bits as equal.
int Quaternion::CompareArrays(const Quaternion& q) const
{
    // Byte-wise in little-endian storage order, as memcmp over the four
    // doubles on a little-endian machine; independent of the host byte order.
    const double mine[4] = {w, x, y, z};
    const double other[4] = {q.w, q.x, q.y, q.z};
    for (int i = 0; i < 4; ++i) {
        std::uint64_t a = std::bit_cast<std::uint64_t>(mine[i]);
        std::uint64_t b = std::bit_cast<std::uint64_t>(other[i]);
        for (int byte = 0; byte < 8; ++byte) {
            unsigned ab = static_cast<unsigned>((a >> (8 * byte)) & 0xFFu);
            unsigned bb = static_cast<unsigned>((b >> (8 * byte)) & 0xFFu);
            if (ab != bb)
                return ab < bb ? -1 : 1;
        }
    }
    return 0;
}

// Hamilton product, which does not commute. As rotations, the right operand acts first, an order
// the two decompositions at the end rely on.
Quaternion Quaternion::operator*(const Quaternion& q) const
{
    return Quaternion(w * q.w - x * q.x - y * q.y - z * q.z, w * q.x + x * q.w + y * q.z - z * q.y,
                      w * q.y + y * q.w + z * q.x - x * q.z, w * q.z + z * q.w + x * q.y - y * q.x);
}

// A zero divisor yields MAX_REAL in all four components instead of infinities or NaNs; operator/=
// inherits this by delegating here.
Quaternion Quaternion::operator/(double s) const
{
    if (s != 0.0) {
        double inv = 1.0 / s;
        return Quaternion(inv * w, inv * x, inv * y, inv * z);
    }
    return Quaternion(Math::MAX_REAL, Math::MAX_REAL, Math::MAX_REAL, Math::MAX_REAL);
}

Quaternion& Quaternion::operator+=(const Quaternion& q)
{
    w += q.w;
    x += q.x;
    y += q.y;
    z += q.z;
    return *this;
}

Quaternion& Quaternion::operator-=(const Quaternion& q)
{
    w -= q.w;
    x -= q.x;
    y -= q.y;
    z -= q.z;
    return *this;
}

Quaternion& Quaternion::operator*=(double s)
{
    w *= s;
    x *= s;
    y *= s;
    z *= s;
    return *this;
}

Quaternion& Quaternion::operator/=(double s)
{
    *this = *this / s;
    return *this;
}

double Quaternion::Length() const
{
    return std::sqrt(w * w + x * x + y * y + z * z);
}

// Returns the length from before scaling. A zero length, or a NaN one, fails the comparison and
// leaves the zero quaternion with a return value of 0, so callers can test the result.
double Quaternion::Normalize()
{
    double length = Length();
    if (length > 0.0) {
        double inv = 1.0 / length;
        w *= inv;
        x *= inv;
        y *= inv;
        z *= inv;
        return length;
    }
    w = x = y = z = 0.0;
    return 0.0;
}

// Conjugate divided by the squared length, so it also holds for non-unit input: (2, 0, 0, 0) gives
// (0.5, 0, 0, 0). The zero quaternion has no inverse and gives ZERO.
Quaternion Quaternion::Inverse() const
{
    double norm = w * w + x * x + y * y + z * z;
    if (norm > 0.0) {
        double inv = 1.0 / norm;
        return Quaternion(w * inv, -x * inv, -y * inv, -z * inv);
    }
    return ZERO;
}

Quaternion& Quaternion::FromRotationMatrix(const MgcMatrix3& rot)
{
    // Shoemake's method: the largest of w, x, y, z is taken from the
    // diagonal, the others from sums and differences of off-diagonal pairs.
    double trace = rot(0, 0) + rot(1, 1) + rot(2, 2);
    // For a rotation matrix, trace + 1 equals 4 w^2, so a positive trace means w > 0.5 and the
    // division by r below is well conditioned.
    if (trace > 0.0) {
        double r = std::sqrt(trace + 1.0);
        w = 0.5 * r;
        r = 0.5 / r;
        x = (rot(2, 1) - rot(1, 2)) * r;
        y = (rot(0, 2) - rot(2, 0)) * r;
        z = (rot(1, 0) - rot(0, 1)) * r;
        return *this;
    }
    int i = 0;
    if (rot(1, 1) > rot(0, 0))
        i = 1;
    // Compares against the winner so far, so i ends as the index of the largest diagonal entry. A
    // half turn about z, diag(-1, -1, 1), gives i = 2, r = 2, z = 1 and w = 0.
    if (rot(2, 2) > rot(i, i))
        i = 2;
    int j = ms_iNext[i];
    int k = ms_iNext[j];
    double r = std::sqrt(rot(i, i) - rot(j, j) - rot(k, k) + 1.0);
    double* v[3] = {&x, &y, &z};
    *v[i] = 0.5 * r;
    r = 0.5 / r;
    w = (rot(k, j) - rot(j, k)) * r;
    *v[j] = (rot(j, i) + rot(i, j)) * r;
    *v[k] = (rot(k, i) + rot(i, k)) * r;
    return *this;
}

Quaternion& Quaternion::FromRotationMatrix(const MgcVector3 columns[3])
{
    return FromRotationMatrix(MgcMatrix3(columns[0], columns[1], columns[2]));
}

// Every term is a product of two components or a constant, so q and -q give the same matrix. The
// formula assumes unit length; other lengths do not give a rotation.
void Quaternion::ToRotationMatrix(MgcMatrix3& rot) const
{
    rot = MgcMatrix3(1.0 - 2.0 * y * y - 2.0 * z * z, 2.0 * x * y - 2.0 * w * z, 2.0 * x * z + 2.0 * w * y,
                     2.0 * x * y + 2.0 * w * z, 1.0 - 2.0 * x * x - 2.0 * z * z, 2.0 * y * z - 2.0 * w * x,
                     2.0 * x * z - 2.0 * w * y, 2.0 * y * z + 2.0 * w * x, 1.0 - 2.0 * x * x - 2.0 * y * y);
}

void Quaternion::ToRotationMatrix(MgcVector3 columns[3]) const
{
    MgcMatrix3 rot;
    ToRotationMatrix(rot);
    for (int c = 0; c < 3; ++c)
        columns[c] = rot.GetColumn(c);
}

// The axis must have unit length, otherwise the result is not a unit quaternion. A quarter turn
// about z gives roughly (0.707, 0, 0, 0.707).
Quaternion& Quaternion::FromAxisAngle(const MgcVector3& axis, double angle)
{
    double half = 0.5 * angle;
    double s = std::sin(half);
    w = std::cos(half);
    x = s * axis.x;
    y = s * axis.y;
    z = s * axis.z;
    return *this;
}

void Quaternion::ToAxisAngle(MgcVector3& axis, double& angle) const
{
    double s = x * x + y * y + z * z;
    // A zero vector part leaves the axis undefined, so a zero angle about x is reported.
    if (s > 0.0) {
        angle = 2.0 * Math::ACos(w);
        double inv = 1.0 / std::sqrt(s);
        axis = MgcVector3(x * inv, y * inv, z * inv);
    } else {
        angle = 0.0;
        axis = MgcVector3::UNIT_X;
    }
}

Quaternion Quaternion::Exp() const
{
    // exp(0, a u) = (cos a, sin a u)
    double a = std::sqrt(x * x + y * y + z * z);
    double s = std::sin(a);
    Quaternion result(std::cos(a), x, y, z);
    // Guards the division when a is 0; the vector part is then already zero and stays as it is.
    // The input's w is never read.
    if (s != 0.0) {
        double coeff = s / a;
        result.x = coeff * x;
        result.y = coeff * y;
        result.z = coeff * z;
    }
    return result;
}

Quaternion Quaternion::Log() const
{
    // log(cos a, sin a u) = (0, a u)
    Quaternion result(0.0, x, y, z);
    // Keeps std::acos within its domain when rounding pushes w past 1. The vector part is then
    // returned unscaled, which fits the limit a / s = 1 as w approaches 1.
    if (std::fabs(w) < 1.0) {
        double a = std::acos(w);
        double s = std::sin(a);
        if (s != 0.0) {
            double coeff = a / s;
            result.x = coeff * x;
            result.y = coeff * y;
            result.z = coeff * z;
        }
    }
    return result;
}

MgcVector3 Quaternion::Rotate(const MgcVector3& v) const
{
    MgcMatrix3 rot;
    ToRotationMatrix(rot);
    return rot * v;
}

namespace {

// Point at angle theta along a great circle through p and its antipode.
// Their slerp has no unique path; the circle through a fixed quaternion
// perpendicular to p is used so that the result stays a unit quaternion.
Quaternion antipodalArcPoint(const Quaternion& p, double theta)
{
    // The dot product with p is -wx + xw - yz + zy = 0 and the length equals that of p. At theta =
    // pi the arc therefore ends at -p.
    Quaternion perpendicular(-p.x, p.w, -p.z, p.y);
    return p * std::cos(theta) + perpendicular * std::sin(theta);
}

}  // namespace

// Weights p and q by sines of the partial angles; at t = 0.5 and a right angle both weights are
// about 0.707. Neither input is negated, so a negative dot product gives the longer arc. Angles 0
// and pi are handled first because their sine cannot be divided by.
Quaternion& Quaternion::Slerp(double t, const Quaternion& p, const Quaternion& q)
{
    double angle = Math::ACos(p.Dot(q));
    if (angle == 0.0) {
        *this = p;
        return *this;
    }
    if (angle == zyk::kPi) {
        *this = antipodalArcPoint(p, t * angle);
        return *this;
    }
    double invSin = 1.0 / std::sin(angle);
    double c0 = std::sin((1.0 - t) * angle) * invSin;
    double c1 = std::sin(t * angle) * invSin;
    *this = p * c0 + q * c1;
    return *this;
}

Quaternion& Quaternion::SlerpExtraSpins(double t, const Quaternion& p, const Quaternion& q, int spins)
{
    double angle = Math::ACos(p.Dot(q));
    if (angle == 0.0) {
        *this = p;
        return *this;
    }
    // The phase is 0 at t = 0, so the path starts at p. At t = 1 it is a multiple of pi, which
    // ends the path at q for even spins and at -q, the same rotation, for odd ones.
    double phase = zyk::kPi * spins * t;
    if (angle == zyk::kPi) {
        *this = antipodalArcPoint(p, t * angle + phase);
        return *this;
    }
    double invSin = 1.0 / std::sin(angle);
    double c0 = std::sin((1.0 - t) * angle - phase) * invSin;
    double c1 = std::sin(t * angle + phase) * invSin;
    *this = p * c0 + q * c1;
    return *this;
}

Quaternion& Quaternion::Intermediate(const Quaternion& q0, const Quaternion& q1, const Quaternion& q2)
{
    // The conjugate stands in for the inverse, so q1 must have unit length. If q0 and q2 lie
    // symmetrically about q1, the two logarithms cancel and the result is q1 itself.
    Quaternion inv = q1.Conjugate();
    Quaternion log2 = (inv * q2).Log();
    Quaternion log0 = (inv * q0).Log();
    Quaternion sum(0.0, -(log2.x + log0.x) / 4.0, -(log2.y + log0.y) / 4.0, -(log2.z + log0.z) / 4.0);
    *this = q1 * sum.Exp();
    return *this;
}

Quaternion& Quaternion::Squad(double t, const Quaternion& q0, const Quaternion& a0, const Quaternion& a1,
                              const Quaternion& q1)
{
    Quaternion outer, inner;
    outer.Slerp(t, q0, q1);
    inner.Slerp(t, a0, a1);
    // The blend weight is 0 at both ends, so the curve passes through q0 and q1, and peaks at 0.5
    // for t = 0.5, where a0 and a1 pull most.
    return Slerp(2.0 * t * (1.0 - t), outer, inner);
}

// Sets the rotation that carries u onto v by the shortest turn; both must be unit vectors. For u =
// x and v = y, h is about (0.707, 0.707, 0), giving w and z of about 0.707. Equal vectors give the
// identity.
Quaternion& Quaternion::Align(const MgcVector3& u, const MgcVector3& v)
{
    // The half-way direction h gives the half angle: w = cos = u.h and the
    // vector part sin * axis = u x h.
    MgcVector3 h = u + v;
    double hLength = h.Unitize();
    double dot = u.Dot(h);
    if (hLength > 0.0 && dot != 0.0) {
        MgcVector3 c = u.Cross(h);
        w = dot;
        x = c.x;
        y = c.y;
        z = c.z;
        return *this;
    }
    // Opposite (or too nearly opposite to form h): a half turn about a
    // direction perpendicular to u.
    w = 0.0;
    // Dropping the smaller of u.x and u.y keeps the root above zero for nonzero u: if u.x is 0
    // here, u.y is 0 too and u.z must carry the length.
    if (std::fabs(u.x) >= std::fabs(u.y)) {
        double r = 1.0 / std::sqrt(u.x * u.x + u.z * u.z);
        x = -u.z * r;
        y = 0.0;
        z = u.x * r;
    } else {
        double r = 1.0 / std::sqrt(u.y * u.y + u.z * u.z);
        x = 0.0;
        y = u.z * r;
        z = -u.y * r;
    }
    return *this;
}

// Here *this = twist * swing: the swing takes V to its rotated direction, and the twist then turns
// about that rotated direction. V must be a unit vector for Align. The swing output is written
// before *this is read again, so it must not be the same object.
void Quaternion::DecomposeTwistTimesSwing(const MgcVector3& V, Quaternion& twist, Quaternion& swing) const
{
    MgcVector3 rotated = Rotate(V);
    swing.Align(V, rotated);
    twist = *this * swing.Conjugate();
}

void Quaternion::DecomposeSwingTimesTwist(const MgcVector3& V, Quaternion& swing, Quaternion& twist) const
{
    MgcVector3 rotated = Rotate(V);
    swing.Align(V, rotated);
    // Multiplying by the inverse swing on the left undoes the move of V, so this twist leaves V
    // fixed and turns about V itself, with the same swing as in the other order.
    twist = swing.Conjugate() * *this;
}

}  // namespace Mgc
