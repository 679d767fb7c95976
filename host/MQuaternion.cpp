/*
 * Builds quaternions from an axis and angle, two directions or a matrix, combines them, and
 * converts them back. Everything follows the row-vector convention: a * b turns by a first, then
 * b, just as v * A * B does. Rotating a vector and getting Euler angles both go through asMatrix,
 * which normalizes first, so scaled quaternions still give pure rotations.
 */
#include "host/MQuaternion.h"

#include "host/MEulerRotation.h"
#include "host/MMatrix.h"

#include <algorithm>
#include <cmath>
#include <numbers>

const MQuaternion MQuaternion::identity;

MQuaternion::MQuaternion(double angle, const MVector& axis)
{
    setAxisAngle(axis, angle);
}

MQuaternion::MQuaternion(const MVector& a, const MVector& b)
{
    const MVector u = a.normal();
    const MVector v = b.normal();
    // Both are unit vectors, so this is the cosine of the angle between them.
    const double d = u * v;
    // Same direction: the quaternion keeps its default value, no rotation.
    if (d >= 1.0)
        return;
    // For opposite directions u ^ v is close to zero and gives no usable axis, so one is chosen
    // instead.
    if (d <= -1.0 + 1.0e-12) {
        // Half turn about any axis perpendicular to a.
        MVector axis = u ^ MVector::xAxis;
        // u lies along x, so its product with x vanishes. For u = (1, 0, 0) the y axis gives (0,
        // 0, 1), a half turn about z.
        if (axis.length() < 1.0e-6)
            axis = u ^ MVector::yAxis;
        setAxisAngle(axis, std::numbers::pi);
        return;
    }
    // The cross product need not have unit length, as setAxisAngle normalizes it. From x to y this
    // is 90 degrees about z.
    setAxisAngle(u ^ v, std::acos(std::clamp(d, -1.0, 1.0)));
}

MQuaternion::MQuaternion(const MMatrix& m)
{
    // Shepperd's method on the row-vector matrix (the transpose of the
    // column-vector rotation matrix).
    const double tr = m(0, 0) + m(1, 1) + m(2, 2);
    // The matrix must be a pure rotation; scale is not removed. The trace is then 4w² - 1, so s is
    // 4w: for the identity the trace is 3, s is 4 and w is 1.
    if (tr > 0.0) {
        const double s = std::sqrt(tr + 1.0) * 2.0;
        w = 0.25 * s;
        x = (m(1, 2) - m(2, 1)) / s;
        y = (m(2, 0) - m(0, 2)) / s;
        z = (m(0, 1) - m(1, 0)) / s;
    } else if (m(0, 0) > m(1, 1) && m(0, 0) > m(2, 2)) {
        // With w small, dividing by it would lose precision, so the largest diagonal element picks
        // the component to divide by. A half turn about x has the diagonal 1, -1, -1, which gives
        // s = 4, x = 1 and w = 0.
        const double s = std::sqrt(1.0 + m(0, 0) - m(1, 1) - m(2, 2)) * 2.0;
        w = (m(1, 2) - m(2, 1)) / s;
        x = 0.25 * s;
        y = (m(1, 0) + m(0, 1)) / s;
        z = (m(2, 0) + m(0, 2)) / s;
    } else if (m(1, 1) > m(2, 2)) {
        const double s = std::sqrt(1.0 + m(1, 1) - m(0, 0) - m(2, 2)) * 2.0;
        w = (m(2, 0) - m(0, 2)) / s;
        x = (m(1, 0) + m(0, 1)) / s;
        y = 0.25 * s;
        z = (m(2, 1) + m(1, 2)) / s;
    } else {
        const double s = std::sqrt(1.0 + m(2, 2) - m(0, 0) - m(1, 1)) * 2.0;
        w = (m(0, 1) - m(1, 0)) / s;
        x = (m(2, 0) + m(0, 2)) / s;
        y = (m(2, 1) + m(1, 2)) / s;
        z = 0.25 * s;
    }
}

MQuaternion MQuaternion::operator*(const MQuaternion& b) const
{
    // "this, then b": Hamilton product b (x) this.
    const MQuaternion& a = *this;
    // A quarter turn about x, then one about y, gives (0.5, 0.5, -0.5, 0.5); in the other order z
    // would be +0.5.
    return {b.w * a.x + a.w * b.x + (b.y * a.z - b.z * a.y), b.w * a.y + a.w * b.y + (b.z * a.x - b.x * a.z),
            b.w * a.z + a.w * b.z + (b.x * a.y - b.y * a.x), a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z)};
}

bool MQuaternion::isEquivalent(const MQuaternion& o, double tolerance) const
{
    // q and -q describe the same rotation but do not compare as equivalent.
    return std::fabs(x - o.x) <= tolerance && std::fabs(y - o.y) <= tolerance && std::fabs(z - o.z) <= tolerance &&
           std::fabs(w - o.w) <= tolerance;
}

double MQuaternion::norm() const
{
    return std::sqrt(x * x + y * y + z * z + w * w);
}

MQuaternion MQuaternion::inverse() const
{
    const double n2 = x * x + y * y + z * z + w * w;
    // Zero has no inverse; zero is returned instead of dividing by it. Dividing by the squared
    // norm makes the result right for quaternions that are not of unit length too.
    if (n2 == 0.0)
        return {0, 0, 0, 0};
    return {-x / n2, -y / n2, -z / n2, w / n2};
}

MQuaternion MQuaternion::normal() const
{
    MQuaternion q = *this;
    return q.normalizeIt();
}

MQuaternion& MQuaternion::normalizeIt()
{
    const double n = norm();
    // A zero quaternion is left as it is.
    if (n > 0.0) {
        x /= n;
        y /= n;
        z /= n;
        w /= n;
    }
    return *this;
}

bool MQuaternion::getAxisAngle(MVector& axis, double& angle) const
{
    const double n = norm();
    // The only case that returns false; axis and angle are still set, to z and 0.
    if (n == 0.0) {
        axis = MVector::zAxis;
        angle = 0.0;
        return false;
    }
    const MQuaternion q(x / n, y / n, z / n, w / n);
    // Lies between 0 and 2 pi, so a negative w gives more than a half turn: w = -0.5 gives 4 pi /
    // 3. The clamp keeps rounding from pushing acos out of its domain.
    angle = 2.0 * std::acos(std::clamp(q.w, -1.0, 1.0));
    const double s = std::sqrt(std::max(0.0, 1.0 - q.w * q.w));
    // s is the sine of half the angle. Near zero the axis is undefined, and a full turn (w = -1)
    // is reported as angle 0.
    if (s < 1.0e-12) {
        axis = MVector::zAxis;
        angle = 0.0;
        return true;
    }
    axis = MVector(q.x / s, q.y / s, q.z / s);
    return true;
}

MQuaternion& MQuaternion::setAxisAngle(const MVector& axis, double angle)
{
    const MVector u = axis.normal();
    // Half the angle goes in: 90 degrees about z gives (0, 0, 0.7071, 0.7071).
    const double s = std::sin(angle * 0.5);
    x = u.x * s;
    y = u.y * s;
    z = u.z * s;
    w = std::cos(angle * 0.5);
    return *this;
}

MMatrix MQuaternion::asMatrix() const
{
    const MQuaternion q = normal();
    const double xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const double xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const double wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    // Only the upper 3x3 part is written below; the rest stays as a default MMatrix has it.
    MMatrix m;
    m(0, 0) = 1.0 - 2.0 * (yy + zz);
    // The signs of the w terms follow from row vectors: for 90 degrees about z this is 1 and m(1,
    // 0) is -1, so x turns into y.
    m(0, 1) = 2.0 * (xy + wz);
    m(0, 2) = 2.0 * (xz - wy);
    m(1, 0) = 2.0 * (xy - wz);
    m(1, 1) = 1.0 - 2.0 * (xx + zz);
    m(1, 2) = 2.0 * (yz + wx);
    m(2, 0) = 2.0 * (xz + wy);
    m(2, 1) = 2.0 * (yz - wx);
    m(2, 2) = 1.0 - 2.0 * (xx + yy);
    return m;
}

MEulerRotation MQuaternion::asEulerRotation() const
{
    return MEulerRotation::decompose(asMatrix(), MEulerRotation::kXYZ);
}

MQuaternion operator*(double s, const MQuaternion& q)
{
    // Scales all four components; the rotation asMatrix gives is unchanged unless s is 0.
    return {q.x * s, q.y * s, q.z * s, q.w * s};
}
MQuaternion operator*(const MQuaternion& q, double s)
{
    return s * q;
}
MVector operator*(const MVector& v, const MQuaternion& q)
{
    // Builds the matrix on each call; for many vectors, call asMatrix once and reuse it.
    return v * q.asMatrix();
}
