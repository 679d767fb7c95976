/*
 * Provides planar vector arithmetic inline, with equality, ordering and orthonormalization defined
 * out of line. The four ordering operators test the sign of one private comparison, so they agree
 * with one another. Zero divisors and very short vectors take branches of their own, and nothing
 * here reports an error except through the returned length.
 */
#pragma once

#include <cmath>

#include "geometry/math/MgcMath.h"

namespace Mgc {

// Two doubles x, y; the planar twin of MgcVector3 (same rules for division by
// zero, Unitize, comparison and ordering).
class MgcVector2 {
public:
    // Indexing and the pointer conversions reach y by stepping from &x, so x and y must stay
    // adjacent and in this order.
    double x;
    double y;

    // Zero, so that a default-constructed vector never holds indeterminate values.
    constexpr MgcVector2() : x(0.0), y(0.0) {}
    constexpr MgcVector2(double fX, double fY) : x(fX), y(fY) {}
    // Reads two consecutive doubles, so tuple must not be null.
    explicit MgcVector2(const double* tuple) : x(tuple[0]), y(tuple[1]) {}
    MgcVector2(const MgcVector2&) = default;
    MgcVector2& operator=(const MgcVector2&) = default;

    // Index 0 is x and 1 is y; the index is not checked.
    double& operator[](int i) { return (&x)[i]; }
    const double& operator[](int i) const { return (&x)[i]; }
    operator double*() { return &x; }
    operator const double*() const { return &x; }

    bool operator==(const MgcVector2& v) const;
    bool operator!=(const MgcVector2& v) const;
    // Ordered by y, then x, each by its 64-bit pattern as an unsigned integer.
    bool operator<(const MgcVector2& v) const { return compareBits(v) < 0; }
    bool operator<=(const MgcVector2& v) const { return compareBits(v) <= 0; }
    bool operator>(const MgcVector2& v) const { return compareBits(v) > 0; }
    bool operator>=(const MgcVector2& v) const { return compareBits(v) >= 0; }

    MgcVector2 operator+(const MgcVector2& v) const { return MgcVector2(x + v.x, y + v.y); }
    MgcVector2 operator-(const MgcVector2& v) const { return MgcVector2(x - v.x, y - v.y); }
    MgcVector2 operator*(double s) const { return MgcVector2(s * x, s * y); }
    MgcVector2 operator-() const { return MgcVector2(-x, -y); }
    MgcVector2 operator/(double s) const
    {
        // Since -0.0 equals 0.0, either zero gives MAX_REAL. Multiplying by one shared reciprocal
        // can differ in the last bit from dividing each component.
        if (s != 0.0) {
            double inv = 1.0 / s;
            return MgcVector2(inv * x, inv * y);
        }
        return MgcVector2(Math::MAX_REAL, Math::MAX_REAL);
    }

    MgcVector2& operator+=(const MgcVector2& v)
    {
        x += v.x;
        y += v.y;
        return *this;
    }
    MgcVector2& operator-=(const MgcVector2& v)
    {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    MgcVector2& operator*=(double s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    MgcVector2& operator/=(double s)
    {
        if (s != 0.0) {
            double inv = 1.0 / s;
            x *= inv;
            y *= inv;
        } else {
            x = Math::MAX_REAL;
            y = Math::MAX_REAL;
        }
        return *this;
    }

    double SquaredLength() const { return x * x + y * y; }
    double Length() const { return std::sqrt(x * x + y * y); }
    double Dot(const MgcVector2& v) const { return x * v.x + y * v.y; }

    // The perpendicular (y, -x): the vector turned a quarter turn clockwise.
    MgcVector2 Cross() const { return MgcVector2(y, -x); }
    MgcVector2 UnitCross() const
    {
        // A perpendicular no longer than the tolerance is returned unscaled, so callers cannot
        // count on length 1.
        MgcVector2 c(y, -x);
        c.Unitize(UNITIZE_TOLERANCE);
        return c;
    }

    // Returns the old length: (3, 4) gives 5 and becomes (0.6, 0.8). At or below the tolerance, or
    // for NaN, the test fails, the vector stays as it was and 0 is returned.
    double Unitize(double tolerance = UNITIZE_TOLERANCE)
    {
        double length = std::sqrt(x * x + y * y);
        if (length > tolerance) {
            double inv = 1.0 / length;
            x *= inv;
            y *= inv;
            return length;
        }
        return 0.0;
    }

    // v must point to two vectors; v[0] keeps its direction and v[1] loses its part along v[0].
    static void Orthonormalize(MgcVector2 v[2]);

    static const MgcVector2 ZERO;
    static const MgcVector2 UNIT_X;
    static const MgcVector2 UNIT_Y;
    static double FUZZ;

    static constexpr double UNITIZE_TOLERANCE = static_cast<double>(1e-6f);

private:
    // Gives -1, 0 or 1.
    int compareBits(const MgcVector2& v) const;
};

inline MgcVector2 operator*(double s, const MgcVector2& v)
{
    return v * s;
}

}  // namespace Mgc
