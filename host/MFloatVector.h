/*
 * Holds three floats with the arithmetic of a direction. Widening to MVector is a named call, and
 * narrowing from it must be spelled out.
 */
#pragma once

#include "host/MVector.h"

// Single-precision direction.
class MFloatVector {
public:
    MFloatVector() = default;
    MFloatVector(float x_, float y_, float z_ = 0.0f) : x(x_), y(y_), z(z_) {}
    // Being explicit, this keeps a double vector from losing precision through an unnoticed
    // conversion.
    explicit MFloatVector(const MVector& v)
        : x(static_cast<float>(v.x)), y(static_cast<float>(v.y)), z(static_cast<float>(v.z))
    {}

    // Any index above 1 gives z, without a range check.
    float operator[](unsigned i) const { return i == 0 ? x : (i == 1 ? y : z); }
    float& operator[](unsigned i) { return i == 0 ? x : (i == 1 ? y : z); }
    MFloatVector operator+(const MFloatVector& o) const { return {x + o.x, y + o.y, z + o.z}; }
    MFloatVector operator-(const MFloatVector& o) const { return {x - o.x, y - o.y, z - o.z}; }
    MFloatVector operator*(float s) const { return {x * s, y * s, z * s}; }
    // Dot product: (1, 2, 3) * (4, 5, 6) is 4 + 10 + 18 = 32.
    float operator*(const MFloatVector& o) const { return x * o.x + y * o.y + z * o.z; }
    bool operator==(const MFloatVector& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const MFloatVector& o) const { return !(*this == o); }
    MVector asVector() const { return {x, y, z}; }

    float x = 0.0f, y = 0.0f, z = 0.0f;
};
