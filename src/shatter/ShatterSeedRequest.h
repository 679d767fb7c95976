#pragma once
// The seed-point request the shatter tools fill on the spot: every field zero
// first, then the table, the count, the style and the seed; the caller adds
// what its style needs (width, rings, noise, centres, path).
//
// Header only, so that the shatter benchmark asks for seeds the same way.

#include <cstdint>

#include "geometry/shatter/ShatterParams.h"

// The generators spread seeds at least this wide (0.01 as a float).
inline constexpr double kSmallestSeedWidth = static_cast<double>(0.01f);

// A request for `count` points of `style` into `table`, which has room for
// `capacity` points (the generators refuse to make more).
inline zyk_shatter_params shatterSeedRequest(Mgc::MgcVector3* table, std::uint32_t capacity, std::uint32_t count,
                                             std::int16_t style, std::uint32_t seed)
{
    zyk_shatter_params request;
    request.points = table;
    request.pointsCapacity = capacity;
    request.numShards = count;
    request.numPoints = count;
    request.numPathPoints = 0;
    request.width = 0.0;
    request.numRings = 0;
    request.minNumRings = 0;
    request.numCenters = 0;
    request.noise = 0.0;
    request.minNoise = 0.0;
    request.radialAxis = 0;
    request.seed = seed;
    request.snapToSurface = 0;
    request.style = style;
    return request;
}
