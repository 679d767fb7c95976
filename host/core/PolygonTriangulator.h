#pragma once

#include "host/MPoint.h"
#include "host/MVector.h"

#include <array>
#include <vector>

namespace zykhost {

// Splits a planar polygon, possibly with holes, into triangles. The polygon
// is given as loops of corner numbers into `points`: the outer loop first,
// then one loop per hole. Triangles come back as corner numbers of the same
// kind, wound like the outer loop. The triangles cover the outer loop's area
// less the holes'.
//
// Method: holes are bridged into the outer loop (each from its vertex of
// largest x to the nearest loop vertex it can see), then ears are clipped
// from the merged loop in the plane across the dominant axis of `normal`.
// A polygon of n corners and h holes gives n + 2h - 2 triangles; degenerate
// input still ends (remaining corners are fanned).
std::vector<std::array<int, 3>> triangulatePolygon(const std::vector<MPoint>& points,
                                                   const std::vector<std::vector<int>>& loops, const MVector& normal);

}  // namespace zykhost
