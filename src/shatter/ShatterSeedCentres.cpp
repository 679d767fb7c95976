/*
 * Lays centres at corners first, then overwrites the tail with interior points: of 5 centres, only
 * the first 2 survive.
 */
#include "src/shatter/ShatterSeedCentres.h"

#include "src/shatter/ShatterSeeds.h"

bool computeSeedCentres(int count, Mgc::MgcVector3* centres, unsigned int seed, const MDagPath& meshPath,
                        ZYK_DFmesh* mesh)
{
    if (count <= 0 || centres == nullptr)
        return false;
    if (count > 1)
        placeCentresAtCorners(count, centres, seed, meshPath, mesh);
    return placeInteriorCentres(count, centres, seed, mesh);
}
