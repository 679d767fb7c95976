#pragma once
// Copies of face records between the two mesh kinds; the Clipper's working
// faces are DFmeshFace records for both. None of them copies alive or the
// working normal.

#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"

// Reversed copy: the target is re-made for max(corners, edges) and the
// source's UV sets; edges, corners, UVs (and extra UV sets) reversed.
void copyReversedTo(const DFmeshFace& source, DFmeshFace& target);
// MeshFace -> DFmeshFace: capacity max(corners, edges), one UV set; edges,
// corners and UVs in order; flags, groupId into pieceId, shadingIndex.
void copyMeshFaceToDF(const MeshFace& source, DFmeshFace& target);
// DFmeshFace -> MeshFace: edges, corners and UVs (set 0), forward or
// reversed; flags, pieceId into groupId, shadingIndex. At most 32 corners and
// 32 edges are copied.
void copyDFFaceToMeshFace(const DFmeshFace& source, MeshFace& target, bool reversed);
// MeshFace -> MeshFace with the three lists reversed; flags, groupId,
// shadingIndex.
void copyMeshFaceReversed(const MeshFace& source, MeshFace& target);
