/*
 * Does the vector arithmetic that needs the matrix type or the maths library; normalising and
 * angles both build on length().
 */
#include "host/MVector.h"

#include "host/MMatrix.h"

#include <algorithm>
#include <cmath>

const MVector MVector::zero(0, 0, 0);
const MVector MVector::xAxis(1, 0, 0);
const MVector MVector::yAxis(0, 1, 0);
const MVector MVector::zAxis(0, 0, 1);
const MVector MVector::xNegAxis(-1, 0, 0);
const MVector MVector::yNegAxis(0, -1, 0);
const MVector MVector::zNegAxis(0, 0, -1);
const MVector MVector::one(1, 1, 1);

MVector MVector::operator*(const MMatrix& m) const
{
    // Row 3 of the matrix is not read, which is why translation has no effect.
    return {x * m(0, 0) + y * m(1, 0) + z * m(2, 0), x * m(0, 1) + y * m(1, 1) + z * m(2, 1),
            x * m(0, 2) + y * m(1, 2) + z * m(2, 2)};
}

bool MVector::isEquivalent(const MVector& o, double tolerance) const
{
    return std::fabs(x - o.x) <= tolerance && std::fabs(y - o.y) <= tolerance && std::fabs(z - o.z) <= tolerance;
}

double MVector::length() const
{
    return std::sqrt(x * x + y * y + z * z);
}

MVector MVector::normal() const
{
    MVector v = *this;
    return v.normalize();
}

MVector& MVector::normalize()
{
    const double len = length();
    if (len > 0.0) {
        x /= len;
        y /= len;
        z /= len;
    }
    return *this;
}

double MVector::angle(const MVector& o) const
{
    const double d = length() * o.length();
    if (d == 0.0)
        return 0.0;
    // Rounding can push the quotient just past 1, where acos gives NaN, hence the clamp. For (1,
    // 0, 0) and (0, 2, 0) it is 0 / 2, so about 1.5708.
    return std::acos(std::clamp((*this * o) / d, -1.0, 1.0));
}
