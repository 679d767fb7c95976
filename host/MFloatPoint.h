/*
 * Holds a float point with its w, which defaults to 1. Arithmetic works on x, y and z alone and
 * never divides by w.
 */
#pragma once

#include "host/MFloatVector.h"

class MPoint;
class MFloatMatrix;

// Single-precision homogeneous point (x, y, z, w).
class MFloatPoint {
public:
    MFloatPoint() = default;
    MFloatPoint(float x_, float y_, float z_ = 0.0f, float w_ = 1.0f) : x(x_), y(y_), z(z_), w(w_) {}
    MFloatPoint(const MPoint& p);

    // There is no range check: any index above 2 gives w.
    float operator[](unsigned i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    float& operator[](unsigned i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

    // Moving a point keeps its w.
    MFloatPoint operator+(const MFloatVector& v) const { return {x + v.x, y + v.y, z + v.z, w}; }
    // The difference ignores both w values, so it is meaningful for points of equal w.
    MFloatVector operator-(const MFloatPoint& o) const { return {x - o.x, y - o.y, z - o.z}; }
    bool operator==(const MFloatPoint& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const MFloatPoint& o) const { return !(*this == o); }
    void get(float v[4]) const
    {
        v[0] = x;
        v[1] = y;
        v[2] = z;
        v[3] = w;
    }

    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};
