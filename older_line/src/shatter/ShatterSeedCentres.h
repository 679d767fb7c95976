#pragma once
// The centres of the older line's centres style, picked on the mesh: at
// sharp corners, and only there on request.

#include "geometry/math/MgcVector3.h"
#include "host/MDagPath.h"

class ZYK_DFmesh;

// N centres. For N > 1, or with `onCorners`: sharp corners first (uniform
// interior points, snap on, where too few are found); with `onCorners` that
// is all. Otherwise the last (N + 1) / 2 entries are then replaced by
// uniform interior points (snap on).
void computeSeedCentres(int count, Mgc::MgcVector3* centres, unsigned int seed, const MDagPath& meshPath,
                        ZYK_DFmesh* mesh, bool onCorners);
