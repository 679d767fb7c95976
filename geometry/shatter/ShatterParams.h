#pragma once
// One request for shatter seed points. The shatter tools fill the record on
// their stack and call generatePoints with the mesh to shatter; `style`
// selects the generator (SeedPointGenerators.h) and the points land in the
// caller's buffer.

#include <cstdint>

#include "geometry/math/MgcVector3.h"
#include "geometry/shatter/SeedStyles.h"

class ZYK_DFmesh;

inline constexpr int kMaxSeedCentres = 5;

class zyk_shatter_params {
public:
    // points, pathPoints, center and all five centers zero, snapToSurface 0
    // and pointsCapacity 0; every other field is left unset.
    zyk_shatter_params();
    // Field by field; the two pointers are copied, not what they point to.
    zyk_shatter_params(const zyk_shatter_params& other);
    zyk_shatter_params& operator=(const zyk_shatter_params& other);

    // Fills `points` for the mesh by `style` (reading the mesh's local
    // vertices); true on success. Styles 1, 2 and 4 write the number of
    // points made into numPoints; a failure in the dispatch sets it to 0.
    bool generatePoints(ZYK_DFmesh* mesh);

    Mgc::MgcVector3* points;      // caller's buffer
    std::uint32_t numShards;      // requested count of styles 1, 2 and 4
    std::uint32_t numPoints;      // in: count of styles 0 and 3; out: count made by 1, 2, 4
    Mgc::MgcVector3 center;       // pivot of styles 2 and 3 (style 1: set to centers[0])
    Mgc::MgcVector3* pathPoints;  // style 4 polyline, caller's
    std::uint32_t numPathPoints;
    double width;              // spread factor of styles 1 to 4
    std::int32_t numRings;     // style 2: upper end of the ring range in, drawn count out
    std::int32_t minNumRings;  // style 2: lower end of the ring range
    std::int32_t numCenters;   // style 1: centres used (at most 5 after the dispatch)
    Mgc::MgcVector3 centers[kMaxSeedCentres];
    double noise;             // style 2: upper end of the noise range in, drawn noise out
    double minNoise;          // style 2: lower end of the noise range
    std::int32_t radialAxis;  // styles 2 and 3: box axis 0, 1 or (any other) 2
    std::uint32_t seed;       // non-zero: reseed the shared random sequence first
    std::uint8_t snapToSurface;
    std::int16_t style;
    // Room in `points`. 0 means the documented contract: room for the larger
    // of numShards and numPoints. A request that would make more points than
    // a non-zero capacity fails in the dispatch without writing any.
    std::uint32_t pointsCapacity;
};

// qsort comparator on two MgcVector3 elements: 1 when |a|^2 > |b|^2, -1 when
// |a|^2 < |b|^2, 0 otherwise.
int compareSquaredLength(const void* a, const void* b);
