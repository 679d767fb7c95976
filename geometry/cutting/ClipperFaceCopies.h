#pragma once
// Copies of face records between the two mesh kinds; the Clipper's working
// faces are DFmeshFace records for both. None of them copies alive or the
// working normal.

#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"

// True when takeFace hands the face's arrays over instead of copying them.
bool handsOverAsCopy(const DFmeshFace& face);
// Makes `target`, a face as constructed, what source.copyTo(target) makes
// of it in every counted entry, its flags and its UV-set count. Where that
// is so, the source's arrays are handed over instead of copied (each with
// room for at least the face's corners and edges) and the source is left
// without corners or edges; otherwise the source is copied. Returns true
// when the arrays were handed over (which cannot fail), false when the
// source was copied (the source is then unchanged).
bool takeFace(DFmeshFace& source, DFmeshFace& target);
// The hand-over of takeFace for a face known to hand over as a copy
// (handsOverAsCopy); cannot fail.
void handOverFace(DFmeshFace& source, DFmeshFace& target) noexcept;
// handOverFace for a target that holds no array and no allocation (a face
// as constructed): the same result, without handing the target's nothing
// back to the source.
void handOverFaceToEmpty(DFmeshFace& source, DFmeshFace& target) noexcept;
// Undoes a takeFace that handed the arrays over: `source` gets back the
// arrays `taken` holds, with their corner count and capacities, and
// `numEdges` edges; `taken` is left without arrays. Nothing else of either
// face changes. Cannot fail.
void giveBackFace(DFmeshFace& taken, DFmeshFace& source, std::uint32_t numEdges) noexcept;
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
