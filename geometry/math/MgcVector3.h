#pragma once

#include <cmath>

#include "geometry/math/MgcMath.h"

namespace Mgc {

// Three doubles x, y, z and nothing else: an array of n vectors is an array
// of 3n doubles. The coordinate type of the whole engine, so every member is a
// handful of arithmetic instructions without checks.
class MgcVector3 {
public:
    double x;
    double y;
    double z;

    constexpr MgcVector3() : x(0.0), y(0.0), z(0.0) {}
    constexpr MgcVector3(double fX, double fY, double fZ) : x(fX), y(fY), z(fZ) {}
    explicit MgcVector3(const double* tuple) : x(tuple[0]), y(tuple[1]), z(tuple[2]) {}
    MgcVector3(const MgcVector3&) = default;
    MgcVector3& operator=(const MgcVector3&) = default;

    double GetX() const { return x; }
    double GetY() const { return y; }
    double GetZ() const { return z; }
    void SetX(double v) { x = v; }
    void SetY(double v) { y = v; }
    void SetZ(double v) { z = v; }
    void Set(double fX, double fY, double fZ)
    {
        x = fX;
        y = fY;
        z = fZ;
    }

    // Component i (0 = x), no range check.
    double& operator[](int i) { return (&x)[i]; }
    const double& operator[](int i) const { return (&x)[i]; }
    operator double*() { return &x; }
    operator const double*() const { return &x; }

    // Exact when FUZZ is 0.0, otherwise componentwise within FUZZ.
    bool operator==(const MgcVector3& v) const;
    bool operator!=(const MgcVector3& v) const;

    // Total order for sorting: components compared z, then y, then x, each by
    // its 64-bit pattern read as an unsigned integer (not numeric for
    // negative values). With FUZZ > 0 near-equal components compare equal.
    bool operator<(const MgcVector3& v) const { return compareBits(v) < 0; }
    bool operator<=(const MgcVector3& v) const { return compareBits(v) <= 0; }
    bool operator>(const MgcVector3& v) const { return compareBits(v) > 0; }
    bool operator>=(const MgcVector3& v) const { return compareBits(v) >= 0; }

    MgcVector3 operator+(const MgcVector3& v) const { return MgcVector3(x + v.x, y + v.y, z + v.z); }
    MgcVector3 operator-(const MgcVector3& v) const { return MgcVector3(x - v.x, y - v.y, z - v.z); }
    MgcVector3 operator*(double s) const { return MgcVector3(s * x, s * y, s * z); }
    MgcVector3 operator-() const { return MgcVector3(-x, -y, -z); }

    // Division by exactly 0.0 (either sign) gives MAX_REAL in every component;
    // otherwise every component is multiplied by the reciprocal, formed once.
    MgcVector3 operator/(double s) const
    {
        if (s != 0.0) {
            double inv = 1.0 / s;
            return MgcVector3(inv * x, inv * y, inv * z);
        }
        return MgcVector3(Math::MAX_REAL, Math::MAX_REAL, Math::MAX_REAL);
    }

    MgcVector3& operator+=(const MgcVector3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    MgcVector3& operator-=(const MgcVector3& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    MgcVector3& operator*=(double s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    MgcVector3& operator/=(double s)
    {
        if (s != 0.0) {
            double inv = 1.0 / s;
            x *= inv;
            y *= inv;
            z *= inv;
        } else {
            x = Math::MAX_REAL;
            y = Math::MAX_REAL;
            z = Math::MAX_REAL;
        }
        return *this;
    }

    double SquaredLength() const { return x * x + y * y + z * z; }
    double Length() const { return std::sqrt(x * x + y * y + z * z); }
    double Dot(const MgcVector3& v) const { return x * v.x + y * v.y + z * v.z; }
    MgcVector3 Cross(const MgcVector3& v) const
    {
        return MgcVector3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
    }
    // Cross product unitized with the normalisation tolerance.
    MgcVector3 UnitCross(const MgcVector3& v) const
    {
        MgcVector3 c = Cross(v);
        c.Unitize(UNITIZE_TOLERANCE);
        return c;
    }

    // Scales to unit length and returns the old length when it exceeds the
    // tolerance; otherwise (shorter, or NaN) leaves the vector and returns 0.
    double Unitize(double tolerance = UNITIZE_TOLERANCE)
    {
        double length = std::sqrt(x * x + y * y + z * z);
        if (length > tolerance) {
            double inv = 1.0 / length;
            x *= inv;
            y *= inv;
            z *= inv;
            return length;
        }
        return 0.0;
    }

    // Gram-Schmidt in place; degenerate vectors are left as they are.
    static void Orthonormalize(MgcVector3 v[3]);
    // Completes W to a right-handed orthonormal frame (U, V, W); W is unitized
    // first unless unitLengthW.
    static void GenerateOrthonormalBasis(MgcVector3& U, MgcVector3& V, MgcVector3& W, bool unitLengthW);

    static const MgcVector3 ZERO;
    static const MgcVector3 UNIT_X;
    static const MgcVector3 UNIT_Y;
    static const MgcVector3 UNIT_Z;
    // Comparison tolerance; 0.0 (exact comparisons) unless a user changes it.
    static double FUZZ;

    // 1e-6 held as a single-precision value.
    static constexpr double UNITIZE_TOLERANCE = static_cast<double>(1e-6f);

private:
    int compareBits(const MgcVector3& v) const;
};

inline MgcVector3 operator*(double s, const MgcVector3& v)
{
    return v * s;
}

// A unit copy of v (unitized with UNITIZE_TOLERANCE); v itself when it is
// not longer than the tolerance.
inline MgcVector3 Unitized(MgcVector3 v)
{
    v.Unitize(MgcVector3::UNITIZE_TOLERANCE);
    return v;
}

}  // namespace Mgc
