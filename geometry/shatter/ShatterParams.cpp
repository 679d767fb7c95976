/*
 * Turns one request record into seed points: generatePoints reads the style, settles the inputs
 * that style needs, checks the caller's buffer and hands over to the matching generator. The
 * record is both input and output, since a clamped centre count, drawn ring count and noise, and
 * the number of points made are written back into it. Each style checks the buffer before its
 * generator runs, and a request that does not fit fails with numPoints set to 0. Copies of a
 * record share its points and pathPoints buffers.
 */
#include "geometry/shatter/ShatterParams.h"

#include <cstdint>

#include "geometry/math/MgcMath.h"
#include "geometry/shatter/SeedPointGenerators.h"

using Mgc::MgcVector3;

zyk_shatter_params::zyk_shatter_params()
    : points(nullptr), center(), pathPoints(nullptr), centers(), snapToSurface(0), pointsCapacity(0)
{}

zyk_shatter_params::zyk_shatter_params(const zyk_shatter_params& other)
{
    *this = other;
}

// The copy constructor relies on this list too, so a plain field left out here would stay unset in
// a copy.
zyk_shatter_params& zyk_shatter_params::operator=(const zyk_shatter_params& other)
{
    points = other.points;
    numShards = other.numShards;
    numPoints = other.numPoints;
    center = other.center;
    pathPoints = other.pathPoints;
    numPathPoints = other.numPathPoints;
    width = other.width;
    numRings = other.numRings;
    minNumRings = other.minNumRings;
    numCenters = other.numCenters;
    for (int i = 0; i < kMaxSeedCentres; ++i)
        centers[i] = other.centers[i];
    noise = other.noise;
    minNoise = other.minNoise;
    radialAxis = other.radialAxis;
    seed = other.seed;
    snapToSurface = other.snapToSurface;
    style = other.style;
    pointsCapacity = other.pointsCapacity;
    return *this;
}

namespace {

// False when the caller gave a capacity and `needed` points would not fit.
bool fitsBuffer(const zyk_shatter_params& p, std::uint64_t needed)
{
    return p.pointsCapacity == 0 || needed <= p.pointsCapacity;
}

}  // namespace

bool zyk_shatter_params::generatePoints(ZYK_DFmesh* mesh)
{
    switch (style) {
    case kSeedStyleGaussian: {
        center = centers[0];
        snapToSurface = 0;
        if (numCenters > kMaxSeedCentres)
            numCenters = kMaxSeedCentres;
        if (!fitsBuffer(*this, numShards)) {
            numPoints = 0;
            return false;
        }
        return generateGaussianPoints(mesh, this);
    }
    case kSeedStyleRings: {
        // The cast truncates, so a draw of 5.7 between 3 and 6 gives 5 rings. The ring and noise
        // draws come before generateRingPoints applies seed, and each overwrites its upper end, so
        // a reused record draws from a changed range.
        if (minNumRings != numRings) {
            const double lo = static_cast<double>(static_cast<float>(minNumRings));
            const double hi = static_cast<double>(static_cast<float>(numRings));
            numRings = static_cast<std::int32_t>(Mgc::Math::IntervalRandom(lo, hi, 0.0));
        }
        // A drawn (or given) ring count below 1 would divide by zero below;
        // the draw itself is kept so that seeded sequences stay the same.
        if (numRings < 1)
            numRings = 1;
        if (!(noise == minNoise))
            noise = Mgc::Math::IntervalRandom(minNoise, noise, 0.0);
        // Must match the division in generateRingPoints, which reports no count itself: 20 shards
        // in 3 rings give 6 each, 18 in total.
        const std::uint32_t perRing = numShards / static_cast<std::uint32_t>(numRings);
        const std::int64_t total = static_cast<std::int64_t>(numRings) * perRing;
        if (total < 2 || !fitsBuffer(*this, static_cast<std::uint64_t>(total))) {
            numPoints = 0;
            return false;
        }
        const bool made = generateRingPoints(mesh, numRings, noise, radialAxis, center, width, points, numShards, seed);
        if (made)
            numPoints = static_cast<std::uint32_t>(total);
        return made;
    }
    case kSeedStyleSlab:
        if (!fitsBuffer(*this, numPoints)) {
            numPoints = 0;
            return false;
        }
        return generatePointsAroundPositions(mesh, points, numPoints, radialAxis, width, center, seed);
    case kSeedStylePath: {
        if (!fitsBuffer(*this, numShards)) {
            numPoints = 0;
            return false;
        }
        const bool made = generatePathPoints(mesh, this, true);
        // The count is judged after the call: a path that yields fewer than two points is a
        // failure even when the generator returned true.
        if (numPoints >= 2)
            return made;
        numPoints = 0;
        return false;
    }
    default:
        if (!fitsBuffer(*this, numPoints)) {
            numPoints = 0;
            return false;
        }
        return generateUniformPoints(mesh, points, numPoints, false, seed);
    }
}
