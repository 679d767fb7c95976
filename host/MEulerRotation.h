#pragma once

#include "host/MVector.h"

class MMatrix;
class MQuaternion;

// Euler angles in radians with a rotation order. Order kXYZ rotates about X
// first, then Y, then Z (row vectors: Rx * Ry * Rz).
class MEulerRotation {
public:
    enum RotationOrder { kXYZ = 0, kYZX = 1, kZXY = 2, kXZY = 3, kYXZ = 4, kZYX = 5 };

    MEulerRotation() = default;
    MEulerRotation(double x_, double y_, double z_, RotationOrder order_ = kXYZ) : x(x_), y(y_), z(z_), order(order_) {}
    MEulerRotation(const MVector& v, RotationOrder order_ = kXYZ) : x(v.x), y(v.y), z(v.z), order(order_) {}

    MQuaternion asQuaternion() const;
    MMatrix asMatrix() const;
    MVector asVector() const { return {x, y, z}; }

    bool operator==(const MEulerRotation& o) const { return x == o.x && y == o.y && z == o.z && order == o.order; }
    bool operator!=(const MEulerRotation& o) const { return !(*this == o); }
    // Same order and every angle within the tolerance.
    bool isEquivalent(const MEulerRotation& o, double tolerance = 1.0e-10) const;
    MEulerRotation operator+(const MEulerRotation& o) const { return {x + o.x, y + o.y, z + o.z, order}; }
    MEulerRotation operator-(const MEulerRotation& o) const { return {x - o.x, y - o.y, z - o.z, order}; }

    // Angles of a rotation matrix (row-vector form) in the given order.
    static MEulerRotation decompose(const MMatrix& rotation, RotationOrder order);

    double x = 0.0, y = 0.0, z = 0.0;
    RotationOrder order = kXYZ;
};
