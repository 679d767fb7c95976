#pragma once
// The centres of the centres style, picked on the mesh (the older line has
// its own rule, with corners only on request).

#include "geometry/math/MgcVector3.h"
#include "host/MDagPath.h"

class ZYK_DFmesh;

// N centres: for N > 1 sharp corners first (uniform interior points where
// too few are found), then the last (N + 1) / 2 entries replaced by uniform
// interior points; the result of that last generation.
bool computeSeedCentres(int count, Mgc::MgcVector3* centres, unsigned int seed, const MDagPath& meshPath,
                        ZYK_DFmesh* mesh);
