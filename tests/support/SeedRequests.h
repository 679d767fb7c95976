#pragma once
// Seeds of one style for a mesh, asked for as the shatter asks for them:
// one request record with the places the style reads (pivot, centres,
// path) and fixed spreads, noise and ring counts.

#include <cstdint>
#include <vector>

#include "geometry/math/MgcVector3.h"
#include "geometry/shatter/ShatterParams.h"

class ZYK_DFmesh;

namespace support {

struct SeedPlaces {
    Mgc::MgcVector3 pivot;                 // styles 2 and 3
    std::vector<Mgc::MgcVector3> centres;  // style 1 (at most five)
    std::vector<Mgc::MgcVector3> path;     // style 4
    std::int32_t numRings = 5, minNumRings = 3;
    std::uint32_t seed = 3;
};

// The points made, or none when the request fails.
inline std::vector<Mgc::MgcVector3> seedsOfStyle(ZYK_DFmesh* mesh, int style, unsigned count, const SeedPlaces& places)
{
    std::vector<Mgc::MgcVector3> table(2 * count + 8);
    std::vector<Mgc::MgcVector3> path = places.path;
    zyk_shatter_params request;
    request.points = table.data();
    request.pointsCapacity = static_cast<std::uint32_t>(table.size());
    request.numShards = count;
    request.numPoints = count;
    request.center = places.pivot;
    request.pathPoints = path.data();
    request.numPathPoints = static_cast<std::uint32_t>(path.size());
    request.width = 0.5;
    request.numRings = places.numRings;
    request.minNumRings = places.minNumRings;
    request.numCenters = static_cast<std::int32_t>(places.centres.size());
    for (size_t i = 0; i < places.centres.size() && i < static_cast<size_t>(kMaxSeedCentres); ++i)
        request.centers[i] = places.centres[i];
    request.noise = 0.3;
    request.minNoise = 0.1;
    request.radialAxis = 2;
    request.seed = places.seed;
    request.style = static_cast<std::int16_t>(style);
    if (!request.generatePoints(mesh))
        return {};
    table.resize(request.numPoints);
    return table;
}

}  // namespace support
