#pragma once
// Field-by-field comparison of two cuttable meshes: every count, capacity,
// mark, placement value and counted array entry (doubles by their bits).
// Further UV sets are read only where the flags declare them.

#include <cstdint>
#include <cstring>
#include <string>

#include "geometry/mesh/ZYK_DFmesh.h"

namespace support {

template <class T>
bool sameEntries(const T* a, const T* b, std::uint32_t count)
{
    if (a == nullptr || b == nullptr)
        return a == b || count == 0;
    return count == 0 || std::memcmp(a, b, count * sizeof(T)) == 0;
}

template <class T>
bool sameValueBits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Empty when the two faces agree in every field and counted entry, else
// what differs first.
inline std::string faceFieldDifference(const DFmeshFace& x, const DFmeshFace& y)
{
    if (x.numVertices != y.numVertices || x.numEdges != y.numEdges || x.numUVSets != y.numUVSets)
        return "counts";
    if (x.indexCapacity != y.indexCapacity || x.edgeCapacity != y.edgeCapacity)
        return "capacities";
    if (x.alive != y.alive || x.flags != y.flags || x.pieceId != y.pieceId || x.shadingIndex != y.shadingIndex)
        return "marks";
    if (!sameValueBits(x.normal, y.normal))
        return "working normal";
    if (!sameEntries(x.vertexIndices, y.vertexIndices, x.numVertices) ||
        !sameEntries(x.uvIndices, y.uvIndices, x.numVertices) || !sameEntries(x.edges, y.edges, x.numEdges))
        return "indices";
    for (unsigned k = 0; k < kExtraUVSlots; ++k) {
        if ((x.extraUVIndices[k] == nullptr) != (y.extraUVIndices[k] == nullptr))
            return "UV set arrays";
        if ((x.flags & kFaceFlagMultiUV) != 0 && !sameEntries(x.extraUVIndices[k], y.extraUVIndices[k], x.numVertices))
            return "UV set " + std::to_string(k + 1);
    }
    return "";
}

// Empty when the two meshes agree in every field and counted entry, else
// what differs first.
inline std::string meshFieldDifference(const ZYK_DFmesh& a, const ZYK_DFmesh& b)
{
    if (a.numVertices != b.numVertices || a.numUVs != b.numUVs || a.numFaces != b.numFaces)
        return "counts";
    if (a.numPieces != b.numPieces || a.numUVSets != b.numUVSets || a.flags != b.flags || a.shardId != b.shardId ||
        a.hasVertexVelocities != b.hasVertexVelocities)
        return "marks";
    if (!sameValueBits(a.center, b.center) || !sameValueBits(a.worldCenter, b.worldCenter) ||
        !sameValueBits(a.radius, b.radius) || !sameValueBits(a.worldRadius, b.worldRadius))
        return "centre or radius";
    if (!sameValueBits(a.rotation, b.rotation) || !sameValueBits(a.translation, b.translation) ||
        !sameValueBits(a.scale, b.scale))
        return "placement";
    if (!sameEntries(a.vertices, b.vertices, a.numVertices) ||
        !sameEntries(a.worldVertices, b.worldVertices, a.numVertices) ||
        !sameEntries(a.vertexVelocities, b.vertexVelocities, a.numVertices))
        return "vertices";
    if (!sameEntries(a.uvs, b.uvs, a.numUVs))
        return "UVs";
    // A further UV array holds numUVs entries only when the flags declare
    // further sets; an undeclared one is compared by its presence alone.
    for (unsigned k = 0; k < kExtraUVSlots; ++k) {
        if ((a.extraUVs[k] == nullptr) != (b.extraUVs[k] == nullptr))
            return "UV set arrays";
        if ((a.flags & kFaceFlagMultiUV) != 0 && !sameEntries(a.extraUVs[k], b.extraUVs[k], a.numUVs))
            return "UV set " + std::to_string(k + 1);
    }
    if (!sameEntries(a.faceNormals, b.faceNormals, a.numFaces) ||
        !sameEntries(a.worldFaceNormals, b.worldFaceNormals, a.numFaces))
        return "face normals";
    for (std::uint32_t f = 0; f < a.numFaces; ++f) {
        const std::string face = faceFieldDifference(a.faces[f], b.faces[f]);
        if (!face.empty())
            return "face " + std::to_string(f) + " " + face;
    }
    return "";
}

}  // namespace support
