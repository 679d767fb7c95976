/*
 * Defines the spatial vector's constants, its comparisons and two ways to build perpendicular unit
 * vectors: from three given vectors, or from a single direction. Comparisons depend on the shared
 * FUZZ, while the frame building uses the separate unitizing tolerance.
 */
#include "geometry/math/MgcVector3.h"

#include <bit>
#include <cstdint>

namespace Mgc {

const MgcVector3 MgcVector3::ZERO(0.0, 0.0, 0.0);
const MgcVector3 MgcVector3::UNIT_X(1.0, 0.0, 0.0);
const MgcVector3 MgcVector3::UNIT_Y(0.0, 1.0, 0.0);
const MgcVector3 MgcVector3::UNIT_Z(0.0, 0.0, 1.0);
double MgcVector3::FUZZ = 0.0;

bool MgcVector3::operator==(const MgcVector3& v) const
{
    if (FUZZ != 0.0)
        return std::fabs(x - v.x) <= FUZZ && std::fabs(y - v.y) <= FUZZ && std::fabs(z - v.z) <= FUZZ;
    return x == v.x && y == v.y && z == v.z;
}

bool MgcVector3::operator!=(const MgcVector3& v) const
{
    if (FUZZ != 0.0)
        return std::fabs(x - v.x) > FUZZ || std::fabs(y - v.y) > FUZZ || std::fabs(z - v.z) > FUZZ;
    return x != v.x || y != v.y || z != v.z;
}

int MgcVector3::compareBits(const MgcVector3& v) const
{
    // The copy lets near-equal components be overwritten without touching v. With FUZZ 0.1, z
    // values 1.0 and 1.05 tie, and y decides next.
    MgcVector3 c = v;
    if (FUZZ > 0.0) {
        if (std::fabs(x - c.x) <= FUZZ)
            c.x = x;
        if (std::fabs(y - c.y) <= FUZZ)
            c.y = y;
        if (std::fabs(z - c.z) <= FUZZ)
            c.z = z;
    }
    const double mine[3] = {z, y, x};
    const double other[3] = {c.z, c.y, c.x};
    for (int i = 0; i < 3; ++i) {
        std::uint64_t a = std::bit_cast<std::uint64_t>(mine[i]);
        std::uint64_t b = std::bit_cast<std::uint64_t>(other[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

void MgcVector3::Orthonormalize(MgcVector3 v[3])
{
    v[0].Unitize(UNITIZE_TOLERANCE);

    // v[0] must already be unit length here, because subtracting v[0] * d0 removes the whole
    // parallel part only then.
    double d0 = v[0].Dot(v[1]);
    v[1] -= v[0] * d0;
    v[1].Unitize(UNITIZE_TOLERANCE);

    // Both projections come from the unchanged third vector.
    double e0 = v[0].Dot(v[2]);
    double e1 = v[1].Dot(v[2]);
    v[2] -= v[0] * e0 + v[1] * e1;
    v[2].Unitize(UNITIZE_TOLERANCE);
}

void MgcVector3::GenerateOrthonormalBasis(MgcVector3& U, MgcVector3& V, MgcVector3& W, bool unitLengthW)
{
    if (!unitLengthW)
        W.Unitize(UNITIZE_TOLERANCE);

    // Dropping the smaller of x and y keeps the root well away from zero: for a unit W, the sum
    // under it is at least 1/2. W = (0, 0, 1) takes this branch and gives U = (-1, 0, 0), V = (0,
    // -1, 0).
    if (std::fabs(W.x) >= std::fabs(W.y)) {
        double r = 1.0 / std::sqrt(W.x * W.x + W.z * W.z);
        U.x = -W.z * r;
        U.y = 0.0;
        U.z = W.x * r;
    } else {
        double r = 1.0 / std::sqrt(W.y * W.y + W.z * W.z);
        U.x = 0.0;
        U.y = W.z * r;
        U.z = -W.y * r;
    }
    // W and U are perpendicular unit vectors, so V needs no scaling; swapping the operands would
    // make the frame left-handed.
    V = W.Cross(U);
}

}  // namespace Mgc
