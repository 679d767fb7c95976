/*
 * Provides a vector with value-style arithmetic: the binary operators return new vectors, the
 * compound ones change the left operand in place. Multiplication has three meanings, chosen by the
 * right operand: a number scales, a vector gives the dot product and a matrix transforms. The
 * matrix operations, lengths and angles are defined out of line.
 */
#pragma once

class MMatrix;

// Direction of three doubles. Row-vector convention: v * M applies the 3x3
// part of M (translation is ignored).
class MVector {
public:
    MVector() = default;
    MVector(double x_, double y_, double z_ = 0.0) : x(x_), y(y_), z(z_) {}
    explicit MVector(const double v[3]) : x(v[0]), y(v[1]), z(v[2]) {}

    // Index 0 gives x, 1 gives y and every other value z; there is no range check.
    double operator[](unsigned i) const { return i == 0 ? x : (i == 1 ? y : z); }
    double& operator[](unsigned i) { return i == 0 ? x : (i == 1 ? y : z); }

    MVector operator+(const MVector& o) const { return {x + o.x, y + o.y, z + o.z}; }
    MVector operator-(const MVector& o) const { return {x - o.x, y - o.y, z - o.z}; }
    MVector operator-() const { return {-x, -y, -z}; }
    MVector operator*(double s) const { return {x * s, y * s, z * s}; }
    MVector operator/(double s) const { return {x / s, y / s, z / s}; }
    MVector& operator+=(const MVector& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    MVector& operator-=(const MVector& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    MVector& operator*=(double s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    MVector& operator/=(double s)
    {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    // Dot product.
    double operator*(const MVector& o) const { return x * o.x + y * o.y + z * o.z; }
    // Cross product.
    MVector operator^(const MVector& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    MVector operator*(const MMatrix& m) const;
    MVector& operator*=(const MMatrix& m) { return *this = *this * m; }

    // Exact comparison: in doubles 0.1 + 0.2 differs from 0.3, so computed vectors are better
    // compared with isEquivalent().
    bool operator==(const MVector& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const MVector& o) const { return !(*this == o); }
    // The tolerance applies to the difference of each component separately, not to the distance.
    bool isEquivalent(const MVector& o, double tolerance = 1.0e-10) const;

    double length() const;
    // Unit vector in the same direction; a zero vector stays zero.
    MVector normal() const;
    // Normalises in place (a zero vector stays zero); returns *this.
    MVector& normalize();
    // Unsigned angle in radians, from 0 to pi; 0 when either vector has zero length.
    double angle(const MVector& o) const;
    void get(double v[3]) const
    {
        v[0] = x;
        v[1] = y;
        v[2] = z;
    }

    static const MVector zero, xAxis, yAxis, zAxis, xNegAxis, yNegAxis, zNegAxis, one;

    double x = 0.0, y = 0.0, z = 0.0;
};

inline MVector operator*(double s, const MVector& v)
{
    return v * s;
}
