#pragma once
// One request for shatter seed points in the older layout. The older shatter
// picks the generator itself (SeedPointGenerators.h) and fills this record
// on its stack for the path and Gaussian generators only; the uniform,
// around-positions and ring generators take their values as arguments. The
// record has no style, no snap flag and no dispatch of its own.

#include <cstdint>

#include "geometry/math/MgcVector3.h"

// Cluster centres the record holds (the newer layout holds 5).
inline constexpr int kMaxSeedCentres = 16;

class zyk_shatter_params {
public:
    // points, centre, pathPoints and all 16 centres zero; every other field
    // is left unset.
    zyk_shatter_params();
    // Field by field in declaration order; the two pointers are copied, not
    // what they point to (both records then share the caller's arrays).
    zyk_shatter_params(const zyk_shatter_params& other);
    zyk_shatter_params& operator=(const zyk_shatter_params& other);

    Mgc::MgcVector3* points;      // caller's output table, room for `count` points
    std::uint32_t count;          // points wanted (the path style scales it)
    std::uint32_t numPoints;      // out: points the path and Gaussian styles made
    Mgc::MgcVector3 centre;       // Gaussian cluster centre when at most one table centre
    Mgc::MgcVector3* pathPoints;  // path style polyline, caller's
    std::uint32_t numPathPoints;
    double width;             // path: share of the way kept from the path; Gaussian: spread
    std::int32_t numRings;    // copied only
    std::int32_t numCenters;  // valid entries of `centres`
    Mgc::MgcVector3 centres[kMaxSeedCentres];
    double noise;              // copied only
    std::uint32_t radialAxis;  // copied only
    std::uint32_t seed;        // 0: do not reseed
};
