/*
 * Copies and reverses face records between DFmeshFace and MeshFace, and returns arrays that one
 * DFmeshFace lent to another. The copies into a DFmeshFace size the target first and write entries
 * only if that left it with arrays, while the copies into a MeshFace clamp to its fixed capacity.
 * Reversal reads entry count - 1 - k into entry k, separately for edges and corners, since their
 * counts may differ. Flags, piece or group id and shading index travel with the lists.
 */
#include "geometry/cutting/ClipperFaceCopies.h"

#include <algorithm>

void giveBackFace(DFmeshFace& taken, DFmeshFace& source, std::uint32_t numEdges) noexcept
{
    // With one face in both roles, the zeroing below would wipe the counts of arrays it still
    // holds.
    if (&taken == &source) {
        return;
    }
    // The swap hands `taken` whatever `source` held, so `source` must hold no arrays here for
    // `taken` to end up without any.
    source.swapArrays(taken);
    source.numVertices = taken.numVertices;
    source.indexCapacity = taken.indexCapacity;
    source.edgeCapacity = taken.edgeCapacity;
    source.numEdges = numEdges;
    taken.numVertices = 0;
    taken.indexCapacity = 0;
    taken.numEdges = 0;
    taken.edgeCapacity = 0;
}

void copyReversedTo(const DFmeshFace& source, DFmeshFace& target, FaceArraySlab* slab)
{
    // A face given as its own target stays unreversed.
    if (&source == &target) {
        return;
    }
    const unsigned sets = std::min<unsigned>(source.numUVSets, kMaxUVSets);
    const std::uint32_t n = source.numVertices;
    const std::uint32_t ne = source.numEdges;
    // One size serves corner and edge arrays alike: 4 corners and 5 edges give room for 5 in each.
    target.resizeInOneBlock(std::max(n, ne), sets, slab);
    if (target.vertexIndices == nullptr) {
        // An empty source: nothing to reverse.
        target.numVertices = 0;
        target.numEdges = 0;
    } else {
        for (std::uint32_t k = 0; k < ne && source.edges != nullptr; ++k) {
            target.edges[k] = source.edges[ne - 1 - k];
        }
        target.numEdges = source.edges != nullptr ? ne : 0;
        for (std::uint32_t k = 0; k < n; ++k) {
            target.vertexIndices[k] = source.vertexIndices[n - 1 - k];
            // A source without UVs gives index 0 at each corner, so the target's list is still
            // filled.
            target.uvIndices[k] = source.uvIndices != nullptr ? source.uvIndices[n - 1 - k] : 0;
        }
        if ((source.flags & kFaceFlagMultiUV) != 0 && sets > 1) {
            // Set 0 lives in uvIndices, so extra slot s holds set s + 1; 3 sets fill slots 0 and
            // 1.
            for (unsigned s = 0; s + 1 < sets; ++s) {
                if (source.extraUVIndices[s] == nullptr || target.extraUVIndices[s] == nullptr) {
                    continue;
                }
                for (std::uint32_t k = 0; k < n; ++k) {
                    target.extraUVIndices[s][k] = source.extraUVIndices[s][n - 1 - k];
                }
            }
        }
        target.numVertices = n;
    }
    target.flags = source.flags;
    if (sets <= 1) {
        target.flags = static_cast<std::uint16_t>(target.flags & ~kFaceFlagMultiUV);
    }
    target.numUVSets = static_cast<std::uint8_t>(sets);
    target.pieceId = source.pieceId;
    target.shadingIndex = source.shadingIndex;
}

void copyMeshFaceToDF(const MeshFace& source, DFmeshFace& target)
{
    const std::uint32_t n = std::min<std::uint32_t>(source.numVertices, kMeshFaceMaxVertices);
    const std::uint32_t ne = std::min<std::uint32_t>(source.numEdges, kMeshFaceMaxVertices);
    target.resize(std::max(n, ne), 1);
    if (target.vertexIndices != nullptr) {
        std::copy(source.edges, source.edges + ne, target.edges);
        std::copy(source.vertexIndices, source.vertexIndices + n, target.vertexIndices);
        std::copy(source.uvIndices, source.uvIndices + n, target.uvIndices);
        target.numEdges = ne;
        target.numVertices = n;
    } else {
        target.numEdges = 0;
        target.numVertices = 0;
    }
    // Only one UV set is carried over, so the multi-UV flag is cleared to match.
    target.numUVSets = 1;
    target.flags = static_cast<std::uint16_t>(source.flags & ~kFaceFlagMultiUV);
    target.pieceId = source.groupId;
    target.shadingIndex = source.shadingIndex;
}

void copyDFFaceToMeshFace(const DFmeshFace& source, MeshFace& target, bool reversed)
{
    const std::uint32_t n = std::min<std::uint32_t>(source.numVertices, kMeshFaceMaxVertices);
    const std::uint32_t ne =
        source.edges != nullptr ? std::min<std::uint32_t>(source.numEdges, kMeshFaceMaxVertices) : 0;
    for (std::uint32_t k = 0; k < ne; ++k) {
        target.edges[k] = source.edges[reversed ? ne - 1 - k : k];
    }
    for (std::uint32_t k = 0; k < n; ++k) {
        // Reversal starts from the clamped count: of 40 corners with a limit of 32, the first one
        // written is corner 31, not 39.
        const std::uint32_t from = reversed ? n - 1 - k : k;
        target.vertexIndices[k] = source.vertexIndices[from];
        target.uvIndices[k] = source.uvIndices != nullptr ? source.uvIndices[from] : 0;
    }
    target.numEdges = ne;
    target.numVertices = n;
    target.flags = source.flags;
    target.groupId = source.pieceId;
    target.shadingIndex = source.shadingIndex;
}

void copyMeshFaceReversed(const MeshFace& source, MeshFace& target)
{
    // Reversing in place would overwrite entries before they are read: corners a, b, c would
    // become c, b, c.
    if (&source == &target) {
        return;
    }
    const std::uint32_t n = std::min<std::uint32_t>(source.numVertices, kMeshFaceMaxVertices);
    const std::uint32_t ne = std::min<std::uint32_t>(source.numEdges, kMeshFaceMaxVertices);
    for (std::uint32_t k = 0; k < ne; ++k) {
        target.edges[k] = source.edges[ne - 1 - k];
    }
    for (std::uint32_t k = 0; k < n; ++k) {
        target.vertexIndices[k] = source.vertexIndices[n - 1 - k];
        target.uvIndices[k] = source.uvIndices[n - 1 - k];
    }
    target.numEdges = ne;
    target.numVertices = n;
    target.flags = source.flags;
    target.groupId = source.groupId;
    target.shadingIndex = source.shadingIndex;
}
