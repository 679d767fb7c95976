#pragma once

#include "host/MVector.h"

class MMatrix;
class MEulerRotation;

// Rotation quaternion (x, y, z, w), identity (0, 0, 0, 1).
//
// Product convention (row vectors, like MMatrix): a * b is the rotation "a,
// then b", so that (a * b).asMatrix() == a.asMatrix() * b.asMatrix(). In
// Hamilton's notation a * b here equals b (x) a.
class MQuaternion {
public:
    MQuaternion() = default;
    MQuaternion(double x_, double y_, double z_, double w_) : x(x_), y(y_), z(z_), w(w_) {}
    // Rotation by `angle` radians about `axis` (right-handed; the axis need not be unit).
    MQuaternion(double angle, const MVector& axis);
    // Shortest rotation turning direction a into direction b.
    MQuaternion(const MVector& a, const MVector& b);
    explicit MQuaternion(const MMatrix& rotation);

    double operator[](unsigned i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    double& operator[](unsigned i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

    MQuaternion operator*(const MQuaternion& b) const;
    MQuaternion& operator*=(const MQuaternion& b) { return *this = *this * b; }
    MQuaternion operator+(const MQuaternion& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    MQuaternion operator-(const MQuaternion& o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
    MQuaternion operator-() const { return {-x, -y, -z, -w}; }
    bool operator==(const MQuaternion& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const MQuaternion& o) const { return !(*this == o); }
    bool isEquivalent(const MQuaternion& o, double tolerance = 1.0e-10) const;

    MQuaternion conjugate() const { return {-x, -y, -z, w}; }
    MQuaternion& conjugateIt()
    {
        x = -x;
        y = -y;
        z = -z;
        return *this;
    }
    // Conjugate divided by the squared norm; a zero quaternion stays zero.
    MQuaternion inverse() const;
    MQuaternion& invertIt() { return *this = inverse(); }
    MQuaternion normal() const;
    MQuaternion& normalizeIt();
    double norm() const;

    // Unit axis and angle in [0, 2*pi] of the (normalised) rotation; the
    // identity gives axis (0, 0, 1) and angle 0. Returns false for a zero
    // quaternion.
    bool getAxisAngle(MVector& axis, double& angle) const;
    MQuaternion& setAxisAngle(const MVector& axis, double angle);
    // Rotation matrix in row-vector form (the quaternion is normalised first).
    MMatrix asMatrix() const;
    MEulerRotation asEulerRotation() const;

    static const MQuaternion identity;

    double x = 0.0, y = 0.0, z = 0.0, w = 1.0;
};

MQuaternion operator*(double s, const MQuaternion& q);
MQuaternion operator*(const MQuaternion& q, double s);
// Rotates a direction: v * q equals v * q.asMatrix().
MVector operator*(const MVector& v, const MQuaternion& q);
