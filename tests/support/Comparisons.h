#pragma once
// Comparisons of the math value types for the tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcQuaternion.h"
#include "geometry/math/MgcVector3.h"

namespace support {

// Every component of a within tol of b's.
inline void expectNear(const Mgc::MgcVector3& a, const Mgc::MgcVector3& b, double tol, const char* what = "")
{
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

inline void expectNear(const Mgc::MgcMatrix3& a, const Mgc::MgcMatrix3& b, double tol, const char* what = "")
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(a(r, c), b(r, c), tol) << what << " (" << r << ", " << c << ")";
}

// Equal component by component (== on doubles: -0 equals +0).
inline bool sameComponents(const Mgc::MgcVector3& a, const Mgc::MgcVector3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The same bits, except that any two NaNs count as the same (which of two
// NaN operands an operation passes on may follow the order the compiler
// puts them in).
inline bool sameBitsOrBothNaN(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Largest difference of two matrices' entries.
inline double maxDiff(const Mgc::MgcMatrix3& a, const Mgc::MgcMatrix3& b)
{
    double d = 0.0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            d = std::max(d, std::fabs(a(r, c) - b(r, c)));
    return d;
}

// Largest difference of two quaternions' components.
inline double qDiff(const Mgc::Quaternion& a, const Mgc::Quaternion& b)
{
    return std::max({std::fabs(a.w - b.w), std::fabs(a.x - b.x), std::fabs(a.y - b.y), std::fabs(a.z - b.z)});
}

}  // namespace support
