#pragma once
// Copies of face records between the two mesh kinds; the Clipper's working
// faces are DFmeshFace records for both. None of them copies alive or the
// working normal.

#include <algorithm>
#include <cstdint>

#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"

// True when handOverFaceToEmpty gives what copyTo gives (defined below:
// the write-back asks it of nearly every face it writes).
inline bool handsOverAsCopy(const DFmeshFace& face);
// For a face that hands over as a copy (handsOverAsCopy) and another face
// `target` as constructed (holding no array and no allocation): makes the target what
// source.copyTo(target) makes of it in every counted entry, its flags and
// its UV-set count, by handing the source's arrays over (each with room for
// at least the face's corners and edges). The source is left without
// arrays, corners, edges or capacities; its other marks stay. Cannot fail.
inline void handOverFaceToEmpty(DFmeshFace& source, DFmeshFace& target) noexcept;
// Undoes handOverFaceToEmpty: `source` gets back the arrays `taken` holds,
// with their corner count and capacities, and `numEdges` edges; `taken` is
// left without arrays. Nothing else of either face changes. Cannot fail.
void giveBackFace(DFmeshFace& taken, DFmeshFace& source, std::uint32_t numEdges) noexcept;
// Reversed copy: the target is re-made for max(corners, edges) and the
// source's UV sets (its arrays from `slab` when one is given); edges,
// corners, UVs (and extra UV sets) reversed.
void copyReversedTo(const DFmeshFace& source, DFmeshFace& target, FaceArraySlab* slab = nullptr);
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

// True when handing the face's arrays to a new face gives what copyTo would
// give it in every counted entry, and room at least for its corners and
// edges in each array: the face has corners or edges (copyTo leaves an
// empty face's target without arrays), every array copyTo fills is present,
// and further UV index arrays exist exactly for the sets the face carries
// and are copied (the face's flag 4) or not carried at all.
inline bool handsOverAsCopy(const DFmeshFace& face)
{
    if ((face.numVertices == 0 && face.numEdges == 0) || face.vertexIndices == nullptr || face.uvIndices == nullptr ||
        face.edges == nullptr || face.indexCapacity < face.numVertices || face.indexCapacity < face.numEdges ||
        face.edgeCapacity < face.numVertices || face.edgeCapacity < face.numEdges) {
        return false;
    }
    const unsigned sets = std::min<unsigned>(face.numUVSets, kMaxUVSets);
    const unsigned extras = sets > 1 ? sets - 1 : 0;
    if (extras == 0) {
        return !holdsExtraUVArrays(face);
    }
    if ((face.flags & kFaceFlagMultiUV) == 0) {
        return false;
    }
    for (unsigned k = 0; k < kExtraUVSlots; ++k) {
        if ((face.extraUVIndices[k] != nullptr) != (k < extras)) {
            return false;
        }
    }
    return true;
}

inline void handOverFaceToEmpty(DFmeshFace& source, DFmeshFace& target) noexcept
{
    target.takeRecordOfEmpty(source);
    // What copyTo leaves as the constructor made it, and its normalising of
    // the UV-set count.
    target.normal = Mgc::MgcVector3();
    target.alive = 0;
    target.numUVSets = static_cast<std::uint8_t>(std::min<unsigned>(target.numUVSets, kMaxUVSets));
    if (target.numUVSets <= 1) {
        target.flags = static_cast<std::uint16_t>(target.flags & ~kFaceFlagMultiUV);
    }
}
