#pragma once

#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcVector3.h"

namespace Mgc {

// Rotation quaternion, four doubles in the order w, x, y, z (w the scalar
// part). A rotation by theta about the unit axis u is (cos theta/2,
// sin theta/2 u). The product p q applies q first, then p.
class Quaternion {
public:
    double w;
    double x;
    double y;
    double z;

    // Zero, so that a default-constructed quaternion never holds
    // indeterminate values.
    constexpr Quaternion() : w(0.0), x(0.0), y(0.0), z(0.0) {}
    constexpr Quaternion(double fW, double fX, double fY, double fZ) : w(fW), x(fX), y(fY), z(fZ) {}
    Quaternion(const Quaternion&) = default;
    Quaternion& operator=(const Quaternion&) = default;
    explicit Quaternion(const MgcMatrix3& rot) { FromRotationMatrix(rot); }
    Quaternion(const MgcVector3& axis, double angle) { FromAxisAngle(axis, angle); }
    explicit Quaternion(const MgcVector3 columns[3]) { FromRotationMatrix(columns); }

    // Component i (0 = w), no range check.
    operator double*() { return &w; }
    operator const double*() const { return &w; }
    double& operator[](int i) { return (&w)[i]; }
    double operator[](int i) const { return (&w)[i]; }
    double W() const { return w; }
    double& W() { return w; }
    double X() const { return x; }
    double& X() { return x; }
    double Y() const { return y; }
    double& Y() { return y; }
    double Z() const { return z; }
    double& Z() { return z; }

    // Bitwise comparison of the little-endian byte images (w first): 0.0 and
    // -0.0 differ, an identical NaN is equal.
    bool operator==(const Quaternion& q) const { return CompareArrays(q) == 0; }
    bool operator!=(const Quaternion& q) const { return CompareArrays(q) != 0; }
    bool operator<(const Quaternion& q) const { return CompareArrays(q) < 0; }
    bool operator<=(const Quaternion& q) const { return CompareArrays(q) <= 0; }
    bool operator>(const Quaternion& q) const { return CompareArrays(q) > 0; }
    bool operator>=(const Quaternion& q) const { return CompareArrays(q) >= 0; }

    Quaternion operator+(const Quaternion& q) const { return Quaternion(w + q.w, x + q.x, y + q.y, z + q.z); }
    Quaternion operator-(const Quaternion& q) const { return Quaternion(w - q.w, x - q.x, y - q.y, z - q.z); }
    Quaternion operator-() const { return Quaternion(-w, -x, -y, -z); }
    Quaternion operator*(const Quaternion& q) const;  // Hamilton product
    Quaternion operator*(double s) const { return Quaternion(s * w, s * x, s * y, s * z); }
    // Division by exactly 0.0 gives MAX_REAL in every component.
    Quaternion operator/(double s) const;
    Quaternion& operator+=(const Quaternion& q);
    Quaternion& operator-=(const Quaternion& q);
    Quaternion& operator*=(double s);
    Quaternion& operator/=(double s);

    double Dot(const Quaternion& q) const { return w * q.w + x * q.x + y * q.y + z * q.z; }
    double SquaredLength() const { return w * w + x * x + y * y + z * z; }
    double Length() const;
    // Returns the old length; a zero (or NaN) length sets all four to 0.
    double Normalize();
    Quaternion Conjugate() const { return Quaternion(w, -x, -y, -z); }
    // ZERO when the squared length is not positive.
    Quaternion Inverse() const;

    Quaternion& FromRotationMatrix(const MgcMatrix3& rot);
    Quaternion& FromRotationMatrix(const MgcVector3 columns[3]);
    // No normalization: a quaternion of length other than 1 gives a matrix
    // that is not a rotation.
    void ToRotationMatrix(MgcMatrix3& rot) const;
    void ToRotationMatrix(MgcVector3 columns[3]) const;
    // The axis must be of unit length; it is used unchanged.
    Quaternion& FromAxisAngle(const MgcVector3& axis, double angle);
    void ToAxisAngle(MgcVector3& axis, double& angle) const;

    Quaternion Exp() const;
    Quaternion Log() const;
    MgcVector3 Rotate(const MgcVector3& v) const;

    // No sign flip toward the shorter arc.
    Quaternion& Slerp(double t, const Quaternion& p, const Quaternion& q);
    Quaternion& SlerpExtraSpins(double t, const Quaternion& p, const Quaternion& q, int spins);
    // Inner control point at q1 for Squad.
    Quaternion& Intermediate(const Quaternion& q0, const Quaternion& q1, const Quaternion& q2);
    Quaternion& Squad(double t, const Quaternion& q0, const Quaternion& a0, const Quaternion& a1, const Quaternion& q1);
    // Rotation taking direction u to direction v (both taken as unit vectors).
    Quaternion& Align(const MgcVector3& u, const MgcVector3& v);
    // this = twist swing (respectively swing twist) for unit quaternions;
    // swing takes V to this rotation of V.
    void DecomposeTwistTimesSwing(const MgcVector3& V, Quaternion& twist, Quaternion& swing) const;
    void DecomposeSwingTimesTwist(const MgcVector3& V, Quaternion& swing, Quaternion& twist) const;

    // --- closest rotations and factorization (QuaternionClosest.cpp) ---

    // Allowed range of a half angle.
    struct Constraints {
        double lowAngle = 0.0;
        double highAngle = 0.0;
        double cosLow = 1.0;
        double sinLow = 0.0;
        double cosHigh = 1.0;
        double sinHigh = 0.0;
        double deltaCos = 0.0;
        double deltaSin = 0.0;
        double cosMid = 1.0;
        double sinMid = 0.0;

        Constraints() = default;
        Constraints(double low, double high) { SetRange(low, high); }
        void SetRange(double low, double high);
        // True when the unit pair (c, s) or its opposite lies on the arc's
        // side of the chord between the bounds.
        bool IsValid(double c, double s) const;
    };

    Quaternion GetClosestX() const { return GetClosest(1); }
    Quaternion GetClosestY() const { return GetClosest(2); }
    Quaternion GetClosestZ() const { return GetClosest(3); }
    Quaternion GetClosestXY() const;
    Quaternion GetClosestYX() const;
    Quaternion GetClosestZX() const;
    Quaternion GetClosestXZ() const;
    Quaternion GetClosestYZ() const;
    Quaternion GetClosestZY() const;

    Quaternion GetClosestX(const Constraints& xCon) const { return GetClosest(1, xCon); }
    Quaternion GetClosestY(const Constraints& yCon) const { return GetClosest(2, yCon); }
    Quaternion GetClosestZ(const Constraints& zCon) const { return GetClosest(3, zCon); }
    Quaternion GetClosestXY(const Constraints& xCon, const Constraints& yCon) const;
    Quaternion GetClosestYX(const Constraints& yCon, const Constraints& xCon) const;
    Quaternion GetClosestZX(const Constraints& zCon, const Constraints& xCon) const;
    Quaternion GetClosestXZ(const Constraints& xCon, const Constraints& zCon) const;
    Quaternion GetClosestYZ(const Constraints& yCon, const Constraints& zCon) const;
    Quaternion GetClosestZY(const Constraints& zCon, const Constraints& yCon) const;

    // Half-angle cosines and sines of three axis rotations, in the order of
    // the name, whose product is this.
    void FactorXYZ(double& cx, double& sx, double& cy, double& sy, double& cz, double& sz) const;
    void FactorXZY(double& cx, double& sx, double& cz, double& sz, double& cy, double& sy) const;
    void FactorYZX(double& cy, double& sy, double& cz, double& sz, double& cx, double& sx) const;
    void FactorYXZ(double& cy, double& sy, double& cx, double& sx, double& cz, double& sz) const;
    void FactorZXY(double& cz, double& sz, double& cx, double& sx, double& cy, double& sy) const;
    void FactorZYX(double& cz, double& sz, double& cy, double& sy, double& cx, double& sx) const;

    static const Quaternion ZERO;
    static const Quaternion IDENTITY;
    static double ms_fTolerance;   // 1e-8
    static double ms_fRootTwo;     // sqrt(2)
    static double ms_fRootHalf;    // sqrt(0.5)
    static const int ms_iNext[3];  // cyclic successor of an axis index: 1, 2, 0

private:
    // Sign of the first differing byte of the little-endian byte images.
    int CompareArrays(const Quaternion& q) const;

    // axis 1 = x, 2 = y, 3 = z
    Quaternion GetClosest(int axis) const;
    Quaternion GetClosest(int axis, const Constraints& con) const;
};

inline Quaternion operator*(double s, const Quaternion& q)
{
    return q * s;
}

}  // namespace Mgc
