#pragma once
// How one host polygon becomes faces of the engine's cuttable mesh: in this
// line a polygon with holes becomes its triangles and any other polygon one
// face; the older line keeps every polygon whole.

#include <cstdint>
#include <vector>

#include "host/MArrays.h"
#include "host/MItMeshPolygon.h"

// The number of engine faces the polygon the iterator stands on becomes.
std::uint32_t engineFaceCount(MItMeshPolygon& polygon);

// Its engine faces: per face, the positions of its corners in the polygon's
// vertex list `vertexIds` (-1 for a corner not found there).
std::vector<std::vector<int>> engineFaceCorners(MItMeshPolygon& polygon, const MIntArray& vertexIds);
