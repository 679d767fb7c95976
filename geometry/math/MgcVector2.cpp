/*
 * Holds the planar vector's constants, its comparisons and an in-place orthonormalization.
 * Equality works on numeric values and ordering on bit patterns, but both consult the shared FUZZ,
 * so changing it affects both.
 */
#include "geometry/math/MgcVector2.h"

#include <bit>
#include <cstdint>

namespace Mgc {

const MgcVector2 MgcVector2::ZERO(0.0, 0.0);
const MgcVector2 MgcVector2::UNIT_X(1.0, 0.0);
const MgcVector2 MgcVector2::UNIT_Y(0.0, 1.0);
double MgcVector2::FUZZ = 0.0;

bool MgcVector2::operator==(const MgcVector2& v) const
{
    if (FUZZ != 0.0)
        return std::fabs(x - v.x) <= FUZZ && std::fabs(y - v.y) <= FUZZ;
    return x == v.x && y == v.y;
}

bool MgcVector2::operator!=(const MgcVector2& v) const
{
    if (FUZZ != 0.0)
        return std::fabs(x - v.x) > FUZZ || std::fabs(y - v.y) > FUZZ;
    return x != v.x || y != v.y;
}

// Works on a copy of v, in which components within FUZZ take this vector's bits and so tie. A set
// sign bit ranks -1.0 above 1.0, and 0.0 differs from -0.0.
int MgcVector2::compareBits(const MgcVector2& v) const
{
    MgcVector2 c = v;
    if (FUZZ > 0.0) {
        if (std::fabs(x - c.x) <= FUZZ)
            c.x = x;
        if (std::fabs(y - c.y) <= FUZZ)
            c.y = y;
    }
    const double mine[2] = {y, x};
    const double other[2] = {c.y, c.x};
    for (int i = 0; i < 2; ++i) {
        std::uint64_t a = std::bit_cast<std::uint64_t>(mine[i]);
        std::uint64_t b = std::bit_cast<std::uint64_t>(other[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

// For (2, 0) and (3, 4), the first becomes (1, 0), d is 3, and the remainder (0, 4) scales to (0,
// 1).
void MgcVector2::Orthonormalize(MgcVector2 v[2])
{
    v[0].Unitize(UNITIZE_TOLERANCE);
    double d = v[0].Dot(v[1]);
    v[1] -= v[0] * d;
    v[1].Unitize(UNITIZE_TOLERANCE);
}

}  // namespace Mgc
