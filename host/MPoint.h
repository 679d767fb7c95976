/*
 * A small value type for homogeneous points, with most arithmetic inline. Offsets by a vector,
 * differences and scaling work on x, y, z alone and never divide by w. Only the matrix product can
 * mix w into the result, so call cartesianize after a projective matrix and before measuring.
 */
#pragma once

#include "host/MVector.h"

class MMatrix;
class MFloatPoint;

// Homogeneous point (x, y, z, w), w = 1 for ordinary points. Row-vector
// convention: p * M applies M including its translation row.
class MPoint {
public:
    MPoint() = default;
    MPoint(double x_, double y_, double z_ = 0.0, double w_ = 1.0) : x(x_), y(y_), z(z_), w(w_) {}
    // Implicit on purpose of use as a position: w keeps its default of 1, so a matrix's
    // translation row applies.
    MPoint(const MVector& v) : x(v.x), y(v.y), z(v.z) {}
    MPoint(const MFloatPoint& p);

    // Any index above 2 gives w; there is no range check.
    double operator[](unsigned i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    double& operator[](unsigned i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

    MPoint operator+(const MVector& v) const { return {x + v.x, y + v.y, z + v.z, w}; }
    MPoint operator-(const MVector& v) const { return {x - v.x, y - v.y, z - v.z, w}; }
    // Both w values are ignored: (2, 0, 0, 2) minus the origin is (2, 0, 0), not (1, 0, 0).
    MVector operator-(const MPoint& o) const { return {x - o.x, y - o.y, z - o.z}; }
    MPoint& operator+=(const MVector& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    MPoint& operator-=(const MVector& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    // Scales the position only; scaling w too would leave the same homogeneous point.
    MPoint operator*(double s) const { return {x * s, y * s, z * s, w}; }
    MPoint operator/(double s) const { return {x / s, y / s, z / s, w}; }
    MPoint operator*(const MMatrix& m) const;
    MPoint& operator*=(const MMatrix& m) { return *this = *this * m; }

    // Exact comparison; use isEquivalent for computed points.
    bool operator==(const MPoint& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const MPoint& o) const { return !(*this == o); }
    bool isEquivalent(const MPoint& o, double tolerance = 1.0e-10) const;

    double distanceTo(const MPoint& o) const;
    // Divides x, y, z by w (w becomes 1); a zero w leaves the point unchanged.
    MPoint& cartesianize();
    void get(double v[4]) const
    {
        v[0] = x;
        v[1] = y;
        v[2] = z;
        v[3] = w;
    }

    static const MPoint origin;

    double x = 0.0, y = 0.0, z = 0.0, w = 1.0;
};
