#pragma once

// Readable failure messages for the math value types (gtest finds these by
// argument-dependent lookup). Internal linkage: every test file gets its own.

#include <ostream>

#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcVector3.h"

namespace Mgc {

[[maybe_unused]] static void PrintTo(const MgcVector3& v, std::ostream* os)
{
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

[[maybe_unused]] static void PrintTo(const MgcMatrix3& m, std::ostream* os)
{
    *os << "[";
    for (int r = 0; r < 3; ++r)
        *os << (r ? "; " : "") << m(r, 0) << ", " << m(r, 1) << ", " << m(r, 2);
    *os << "]";
}

}  // namespace Mgc
