// The ZYKmesh forms of the piece operations: face groups instead of pieces,
// UV set 0 only. Each group gets its own numbering of the vertices and UVs
// its faces use, in source index order (shared ones are copied into each).
#include <algorithm>
#include <new>
#include <vector>

#include "engine/collision/BVmesh.h"
#include "geometry/mesh/MeshConnectedParts.h"
#include "geometry/mesh/PointInMesh.h"
#include "geometry/mesh/ZYKmesh.h"

using Mgc::MgcVector3;

namespace {

constexpr std::uint32_t kUnused = 0xFFFFFFFFu;

// Indices used by a group, in increasing order; slot[i] receives the new
// index of old index i. `slot` is shared and reset by `release`.
struct Renumbering {
    std::vector<std::uint32_t> used;
    void collect(std::uint32_t index, std::uint32_t limit, std::vector<std::uint32_t>& slot) {
        if (index < limit && slot[index] == kUnused) {
            slot[index] = 0;
            used.push_back(index);
        }
    }
    void number(std::vector<std::uint32_t>& slot) {
        std::sort(used.begin(), used.end());
        for (std::uint32_t k = 0; k < used.size(); ++k) slot[used[k]] = k;
    }
    void release(std::vector<std::uint32_t>& slot) {
        for (std::uint32_t i : used) slot[i] = kUnused;
    }
};

inline std::uint32_t remap(std::uint32_t index, std::uint32_t limit, const std::vector<std::uint32_t>& slot) {
    return index < limit ? slot[index] : 0;
}

inline std::uint32_t shifted(std::uint32_t index, std::uint32_t base, std::uint32_t limit) {
    const std::uint64_t raised = static_cast<std::uint64_t>(index) + base;
    return raised < limit ? static_cast<std::uint32_t>(raised) : 0;
}

void copyPlacement(const ZYKmesh& from, ZYKmesh& to) {
    to.scale = from.scale;
    to.translation = from.translation;
    to.rotation = from.rotation;
}

void allocateArrays(ZYKmesh& m, std::uint32_t nV, std::uint32_t nUV, std::uint32_t nF) {
    m.numVertices = nV;
    m.vertices = new MgcVector3[nV];
    m.worldVertices = new MgcVector3[nV];
    m.vertexVelocities = new MgcVector3[nV];
    m.hasVertexVelocities = 0;
    m.numUVs = nUV;
    if (nUV != 0) m.uvs = new MgcVector3[nUV];
    m.numFaces = nF;
    m.faces = new MeshFace[nF];
    m.faceNormals = new MgcVector3[nF];
    m.worldFaceNormals = new MgcVector3[nF];
}

ZYKmesh* buildGroup(const ZYKmesh& source, const std::vector<std::uint32_t>& faceList,
                    std::vector<std::uint32_t>& vertexSlot, std::vector<std::uint32_t>& uvSlot) {
    Renumbering vertexNumbers, uvNumbers;
    for (std::uint32_t f : faceList) {
        const MeshFace& face = source.faces[f];
        const std::uint32_t n = std::min<std::uint32_t>(face.numVertices, kMeshFaceMaxVertices);
        for (std::uint32_t k = 0; k < n; ++k) {
            vertexNumbers.collect(face.vertexIndices[k], source.numVertices, vertexSlot);
            uvNumbers.collect(face.uvIndices[k], source.numUVs, uvSlot);
        }
    }
    vertexNumbers.number(vertexSlot);
    uvNumbers.number(uvSlot);
    ZYKmesh* group = nullptr;
    try {
        group = new ZYKmesh();
        allocateArrays(*group, static_cast<std::uint32_t>(vertexNumbers.used.size()),
                       static_cast<std::uint32_t>(uvNumbers.used.size()), static_cast<std::uint32_t>(faceList.size()));
        for (std::uint32_t k = 0; k < vertexNumbers.used.size(); ++k) {
            group->vertices[k] = source.vertices[vertexNumbers.used[k]];
            group->worldVertices[k] = source.worldVertices[vertexNumbers.used[k]];
        }
        for (std::uint32_t k = 0; k < uvNumbers.used.size(); ++k) group->uvs[k] = source.uvs[uvNumbers.used[k]];
        for (std::uint32_t j = 0; j < faceList.size(); ++j) {
            const std::uint32_t f = faceList[j];
            MeshFace& face = group->faces[j];
            copyMeshFace(source.faces[f], face);
            face.alive = source.faces[f].alive;
            const std::uint32_t n = std::min<std::uint32_t>(face.numVertices, kMeshFaceMaxVertices);
            for (std::uint32_t k = 0; k < n; ++k) {
                face.vertexIndices[k] = remap(face.vertexIndices[k], source.numVertices, vertexSlot);
                face.uvIndices[k] = remap(face.uvIndices[k], source.numUVs, uvSlot);
            }
            group->faceNormals[j] = source.faceNormals[f];
            group->worldFaceNormals[j] = source.worldFaceNormals[f];
        }
        copyPlacement(source, *group);
    } catch (const std::bad_alloc&) {
        delete group;
        group = nullptr;
    }
    vertexNumbers.release(vertexSlot);
    uvNumbers.release(uvSlot);
    return group;
}

void appendArray(MgcVector3* to, const MgcVector3* a, std::uint32_t nA, const MgcVector3* b, std::uint32_t nB) {
    for (std::uint32_t k = 0; k < nA; ++k) to[k] = a != nullptr ? a[k] : MgcVector3();
    for (std::uint32_t k = 0; k < nB; ++k) to[nA + k] = b != nullptr ? b[k] : MgcVector3();
}

bool nested(const ZYKmesh* a, const ZYKmesh* b) {
    return pointsInsideConvexMesh(b, a->worldVertices, a->numVertices) ||
           pointsInsideConvexMesh(a, b->worldVertices, b->numVertices);
}

}  // namespace

ZYKmesh** splitMeshByGroups(BVmesh* wrapper) {
    if (wrapper == nullptr || wrapper->mesh == nullptr || wrapper->mesh->numMeshGroups <= 0) return nullptr;
    const ZYKmesh& source = *wrapper->mesh;
    const std::uint32_t k = static_cast<std::uint32_t>(source.numMeshGroups);
    ZYKmesh** list = nullptr;
    std::uint32_t made = 0;
    try {
        std::vector<std::vector<std::uint32_t>> facesOf(k);
        for (std::uint32_t f = 0; f < source.numFaces; ++f) {
            const std::uint32_t label = source.faces[f].groupId;
            if (label >= 1 && label <= k) facesOf[label - 1].push_back(f);
        }
        std::vector<std::uint32_t> vertexSlot(source.numVertices, kUnused), uvSlot(source.numUVs, kUnused);
        list = new ZYKmesh*[k]();
        for (; made < k; ++made) {
            list[made] = buildGroup(source, facesOf[made], vertexSlot, uvSlot);
            if (list[made] == nullptr) throw std::bad_alloc();
        }
    } catch (const std::bad_alloc&) {
        if (list != nullptr) {
            for (std::uint32_t i = 0; i < made; ++i) destroyMesh(&list[i]);
            delete[] list;
        }
        return nullptr;
    }
    return list;
}

ZYKmesh* mergeMeshes(BVmesh* /*wrapper*/, const ZYKmesh* a, const ZYKmesh* b) {
    if (a == nullptr || b == nullptr) return nullptr;
    const std::uint32_t nV = a->numVertices + b->numVertices;
    const std::uint32_t nUV = a->numUVs + b->numUVs;
    const std::uint32_t nF = a->numFaces + b->numFaces;
    ZYKmesh* merged = nullptr;
    try {
        merged = new ZYKmesh();
        allocateArrays(*merged, nV, nUV, nF);
        appendArray(merged->vertices, a->vertices, a->numVertices, b->vertices, b->numVertices);
        appendArray(merged->worldVertices, a->worldVertices, a->numVertices, b->worldVertices, b->numVertices);
        if (nUV != 0) appendArray(merged->uvs, a->uvs, a->numUVs, b->uvs, b->numUVs);
        for (std::uint32_t f = 0; f < a->numFaces; ++f) {
            copyMeshFace(a->faces[f], merged->faces[f]);
            merged->faces[f].alive = a->faces[f].alive;
            merged->faceNormals[f] = a->faceNormals[f];
            merged->worldFaceNormals[f] = a->worldFaceNormals[f];
        }
        for (std::uint32_t f = 0; f < b->numFaces; ++f) {
            MeshFace& face = merged->faces[a->numFaces + f];
            copyMeshFace(b->faces[f], face);
            face.alive = b->faces[f].alive;
            const std::uint32_t n = std::min<std::uint32_t>(face.numVertices, kMeshFaceMaxVertices);
            for (std::uint32_t k = 0; k < n; ++k) {
                face.vertexIndices[k] = shifted(face.vertexIndices[k], a->numVertices, nV);
                face.uvIndices[k] = shifted(face.uvIndices[k], a->numUVs, nUV);
            }
            merged->faceNormals[a->numFaces + f] = b->faceNormals[f];
            merged->worldFaceNormals[a->numFaces + f] = b->worldFaceNormals[f];
        }
        copyPlacement(*a, *merged);
    } catch (const std::bad_alloc&) {
        delete merged;
        return nullptr;
    }
    return merged;
}

void mergeNestedMeshes(BVmesh* wrapper, ZYKmesh** list, std::uint32_t* count) {
    if (list == nullptr || count == nullptr) return;
    bool again = true;
    while (again) {
        again = false;
        for (std::uint32_t i = 0; i < *count && !again; ++i) {
            for (std::uint32_t j = i + 1; j < *count && !again; ++j) {
                if (list[i] == nullptr || list[j] == nullptr || !nested(list[i], list[j])) continue;
                ZYKmesh* merged = mergeMeshes(wrapper, list[i], list[j]);
                if (merged == nullptr) return;
                destroyMesh(&list[i]);
                destroyMesh(&list[j]);
                list[i] = merged;
                for (std::uint32_t m = j + 1; m < *count; ++m) list[m - 1] = list[m];
                list[*count - 1] = nullptr;
                *count -= 1;
                again = true;
            }
        }
    }
}
