/*
 * Picks seed centres in up to two passes over one caller-owned array, where the second pass
 * overwrites part of the first.
 */
#include "src/shatter/ShatterSeedCentres.h"

#include "src/shatter/ShatterSeeds.h"

void computeSeedCentres(int count, Mgc::MgcVector3* centres, unsigned int seed, const MDagPath& meshPath,
                        ZYK_DFmesh* mesh, bool onCorners)
{
    if (count <= 0 || centres == nullptr)
        return;
    // A single interior centre skips this pass, since (1 + 1) / 2 = 1 entry would be overwritten
    // anyway.
    if (count > 1 || onCorners)
        placeCentresAtCorners(count, centres, seed, meshPath, mesh);
    if (!onCorners)
        placeInteriorCentres(count, centres, seed, mesh);
}
