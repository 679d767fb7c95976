/*
 * Sets up and copies the seed request record; copy construction runs through the assignment, so a
 * field missing there is lost in both kinds of copy.
 */
#include "geometry/shatter/ShatterParams.h"

zyk_shatter_params::zyk_shatter_params() : points(nullptr), centre(), pathPoints(nullptr), centres() {}

zyk_shatter_params::zyk_shatter_params(const zyk_shatter_params& other)
{
    *this = other;
}

zyk_shatter_params& zyk_shatter_params::operator=(const zyk_shatter_params& other)
{
    points = other.points;
    count = other.count;
    numPoints = other.numPoints;
    centre = other.centre;
    pathPoints = other.pathPoints;
    numPathPoints = other.numPathPoints;
    width = other.width;
    numRings = other.numRings;
    numCenters = other.numCenters;
    // Copies the whole table whatever numCenters says: with 3 valid centres, entries 3 to 15 are
    // copied too.
    for (int i = 0; i < kMaxSeedCentres; ++i)
        centres[i] = other.centres[i];
    noise = other.noise;
    radialAxis = other.radialAxis;
    seed = other.seed;
    return *this;
}
