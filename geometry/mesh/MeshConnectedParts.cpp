#include "geometry/mesh/MeshConnectedParts.h"

#include <algorithm>
#include <new>
#include <vector>

#include "geometry/cutting/BVDFmesh.h"
#include "geometry/mesh/PointInMesh.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"

using Mgc::MgcVector3;

namespace {

constexpr std::uint32_t kUnused = 0xFFFFFFFFu;

// Further UV sets (beyond set 0) that the mesh holds arrays for.
unsigned meshExtraSets(const ZYK_DFmesh& m) {
    if (!(m.flags & kFaceFlagMultiUV) || m.numUVSets <= 1) return 0;
    unsigned n = std::min<unsigned>(m.numUVSets - 1, kExtraUVSlots - 1);
    for (unsigned s = 0; s < n; ++s)
        if (m.extraUVs[s] == nullptr) return s;
    return n;
}

// Further UV sets whose index arrays the face carries.
unsigned faceExtraSets(const DFmeshFace& f) {
    if (!(f.flags & kFaceFlagMultiUV) || f.numUVSets <= 1) return 0;
    return std::min<unsigned>(f.numUVSets - 1, kExtraUVSlots - 1);
}

// One renumbering of an index space (vertices, or the UVs of one set) for a
// piece: the indices its faces use, in increasing order, each given its new
// position. `slot` is shared by all pieces and reset after each.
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
    void reset(std::vector<std::uint32_t>& slot) {
        for (std::uint32_t i : used) slot[i] = kUnused;
        used.clear();
    }
};

// New index of an old one; indices outside the source become 0.
inline std::uint32_t remap(std::uint32_t index, std::uint32_t limit, const std::vector<std::uint32_t>& slot) {
    return index < limit ? slot[index] : 0;
}

void copyPlacement(const ZYK_DFmesh& from, ZYK_DFmesh& to) {
    to.flags = from.flags;
    to.numUVSets = from.numUVSets;
    to.scale = from.scale;
    to.translation = from.translation;
    to.rotation = from.rotation;
}

// Arrays of a new mesh, made with new[] (MgcVector3 constructs to zero); no UV
// arrays without UVs.
void allocateArrays(ZYK_DFmesh& m, std::uint32_t nV, std::uint32_t nUV, unsigned extraSets, std::uint32_t nF) {
    m.numVertices = nV;
    m.vertices = new MgcVector3[nV];
    m.worldVertices = new MgcVector3[nV];
    m.vertexVelocities = new MgcVector3[nV];
    m.hasVertexVelocities = 0;
    m.numUVs = nUV;
    if (nUV != 0) {
        m.uvs = new MgcVector3[nUV];
        for (unsigned s = 0; s < extraSets; ++s) m.extraUVs[s] = new MgcVector3[nUV];
    }
    m.numFaces = nF;
    m.faces = new DFmeshFace[nF];
    m.faceNormals = new MgcVector3[nF];
    m.worldFaceNormals = new MgcVector3[nF];
}

// The piece of `source` made of the faces listed, with its own numbering.
ZYK_DFmesh* buildPiece(const ZYK_DFmesh& source, const std::vector<std::uint32_t>& faceList,
                       std::vector<std::uint32_t>& vertexSlot, std::vector<std::vector<std::uint32_t>>& uvSlot) {
    const unsigned extraSets = meshExtraSets(source);
    Renumbering vertexNumbers;
    std::vector<Renumbering> uvNumbers(1 + extraSets);
    for (std::uint32_t f : faceList) {
        const DFmeshFace& face = source.faces[f];
        const unsigned faceSets = std::min(faceExtraSets(face), extraSets);
        for (std::uint32_t k = 0; k < face.numVertices; ++k) {
            vertexNumbers.collect(face.vertexIndices[k], source.numVertices, vertexSlot);
            uvNumbers[0].collect(face.uvIndices[k], source.numUVs, uvSlot[0]);
            for (unsigned s = 0; s < faceSets; ++s)
                uvNumbers[1 + s].collect(face.extraUVIndices[s][k], source.numUVs, uvSlot[1 + s]);
        }
    }
    vertexNumbers.number(vertexSlot);
    std::uint32_t nUV = 0;
    for (unsigned s = 0; s <= extraSets; ++s) {
        uvNumbers[s].number(uvSlot[s]);
        nUV = std::max<std::uint32_t>(nUV, static_cast<std::uint32_t>(uvNumbers[s].used.size()));
    }

    ZYK_DFmesh* piece = nullptr;
    try {
        piece = new ZYK_DFmesh();
        allocateArrays(*piece, static_cast<std::uint32_t>(vertexNumbers.used.size()), nUV, extraSets,
                       static_cast<std::uint32_t>(faceList.size()));
        for (std::uint32_t k = 0; k < vertexNumbers.used.size(); ++k) {
            piece->vertices[k] = source.vertices[vertexNumbers.used[k]];
            piece->worldVertices[k] = source.worldVertices[vertexNumbers.used[k]];
        }
        for (unsigned s = 0; s <= extraSets && nUV != 0; ++s) {
            const MgcVector3* from = s == 0 ? source.uvs : source.extraUVs[s - 1];
            MgcVector3* to = s == 0 ? piece->uvs : piece->extraUVs[s - 1];
            for (std::uint32_t k = 0; k < uvNumbers[s].used.size(); ++k) to[k] = from[uvNumbers[s].used[k]];
        }
        for (std::uint32_t j = 0; j < faceList.size(); ++j) {
            const std::uint32_t f = faceList[j];
            DFmeshFace& face = piece->faces[j];
            source.faces[f].copyTo(face);
            face.alive = source.faces[f].alive;
            const unsigned faceSets = faceExtraSets(face);
            for (std::uint32_t k = 0; k < face.numVertices; ++k) {
                face.vertexIndices[k] = remap(face.vertexIndices[k], source.numVertices, vertexSlot);
                face.uvIndices[k] = remap(face.uvIndices[k], source.numUVs, uvSlot[0]);
                for (unsigned s = 0; s < faceSets; ++s)
                    face.extraUVIndices[s][k] =
                        s < extraSets ? remap(face.extraUVIndices[s][k], source.numUVs, uvSlot[1 + s]) : 0;
            }
            piece->faceNormals[j] = source.faceNormals[f];
            piece->worldFaceNormals[j] = source.worldFaceNormals[f];
        }
        copyPlacement(source, *piece);
    } catch (const std::bad_alloc&) {
        delete piece;
        piece = nullptr;
    }
    vertexNumbers.reset(vertexSlot);
    for (unsigned s = 0; s <= extraSets; ++s) uvNumbers[s].reset(uvSlot[s]);
    return piece;
}

// Appends b's UVs of one set after a's; a missing array reads as zeros.
void mergeUVSet(MgcVector3* to, const MgcVector3* fromA, std::uint32_t nA, const MgcVector3* fromB,
                std::uint32_t nB) {
    for (std::uint32_t k = 0; k < nA; ++k) to[k] = fromA != nullptr ? fromA[k] : MgcVector3();
    for (std::uint32_t k = 0; k < nB; ++k) to[nA + k] = fromB != nullptr ? fromB[k] : MgcVector3();
}

inline std::uint32_t shifted(std::uint32_t index, std::uint32_t base, std::uint32_t limit) {
    const std::uint64_t raised = static_cast<std::uint64_t>(index) + base;
    return raised < limit ? static_cast<std::uint32_t>(raised) : 0;
}

bool nested(const ZYK_DFmesh* a, const ZYK_DFmesh* b) {
    return pointsInsideConvexMesh(b, a->worldVertices, a->numVertices) ||
           pointsInsideConvexMesh(a, b->worldVertices, b->numVertices);
}

}  // namespace

bool meshHasPieces(ZYK_DFmesh* mesh) {
    BVDFmesh wrapper;  // borrows the mesh; its destructor leaves the mesh alone
    if (!wrapper.init(mesh, kConnectLabelFaces)) return false;
    return mesh->numPieces > 1;
}

int splitMeshPieces(ZYK_DFmesh* mesh, ZYK_DFmesh*** pieces) {
    BVDFmesh wrapper;
    if (!wrapper.init(mesh, kConnectLabelFaces)) return -1;
    const int n = mesh->numPieces;
    if (n <= 1) return n < 0 ? 0 : n;
    ZYK_DFmesh** list = splitDFmeshByPieces(&wrapper);
    if (list == nullptr) return -1;
    std::uint32_t count = static_cast<std::uint32_t>(n);
    mergeNestedDFmeshes(&wrapper, list, &count);
    if (pieces != nullptr) {
        *pieces = list;
    } else {
        for (std::uint32_t i = 0; i < count; ++i) destroyDFMesh(&list[i]);
        delete[] list;
    }
    return static_cast<int>(count);
}

ZYK_DFmesh** splitDFmeshByPieces(BVDFmesh* wrapper) {
    if (wrapper == nullptr || wrapper->mesh == nullptr || wrapper->mesh->numPieces <= 0) return nullptr;
    const ZYK_DFmesh& source = *wrapper->mesh;
    const std::uint32_t k = static_cast<std::uint32_t>(source.numPieces);
    ZYK_DFmesh** list = nullptr;
    std::uint32_t made = 0;
    try {
        std::vector<std::vector<std::uint32_t>> facesOf(k);
        for (std::uint32_t f = 0; f < source.numFaces; ++f) {
            const std::uint32_t label = source.faces[f].pieceId;
            if (label >= 1 && label <= k) facesOf[label - 1].push_back(f);
        }
        std::vector<std::uint32_t> vertexSlot(source.numVertices, kUnused);
        std::vector<std::vector<std::uint32_t>> uvSlot(1 + meshExtraSets(source),
                                                       std::vector<std::uint32_t>(source.numUVs, kUnused));
        list = new ZYK_DFmesh*[k]();
        for (; made < k; ++made) {
            list[made] = buildPiece(source, facesOf[made], vertexSlot, uvSlot);
            if (list[made] == nullptr) throw std::bad_alloc();
        }
    } catch (const std::bad_alloc&) {
        if (list != nullptr) {
            for (std::uint32_t i = 0; i < made; ++i) destroyDFMesh(&list[i]);
            delete[] list;
        }
        return nullptr;
    }
    return list;
}

ZYK_DFmesh* mergeDFmeshes(BVDFmesh* /*wrapper*/, const ZYK_DFmesh* a, const ZYK_DFmesh* b) {
    if (a == nullptr || b == nullptr) return nullptr;
    const std::uint32_t nV = a->numVertices + b->numVertices;
    const std::uint32_t nUV = a->numUVs + b->numUVs;
    const std::uint32_t nF = a->numFaces + b->numFaces;
    const unsigned extraSets = meshExtraSets(*a);
    ZYK_DFmesh* merged = nullptr;
    try {
        merged = new ZYK_DFmesh();
        allocateArrays(*merged, nV, nUV, extraSets, nF);
        mergeUVSet(merged->vertices, a->vertices, a->numVertices, b->vertices, b->numVertices);
        mergeUVSet(merged->worldVertices, a->worldVertices, a->numVertices, b->worldVertices, b->numVertices);
        if (nUV != 0) mergeUVSet(merged->uvs, a->uvs, a->numUVs, b->uvs, b->numUVs);
        for (unsigned s = 0; s < extraSets && nUV != 0; ++s)
            mergeUVSet(merged->extraUVs[s], a->extraUVs[s], a->numUVs, b->numUVs != 0 ? b->extraUVs[s] : nullptr,
                       b->numUVs);
        for (std::uint32_t f = 0; f < a->numFaces; ++f) {
            a->faces[f].copyTo(merged->faces[f]);
            merged->faces[f].alive = a->faces[f].alive;
            merged->faceNormals[f] = a->faceNormals[f];
            merged->worldFaceNormals[f] = a->worldFaceNormals[f];
        }
        for (std::uint32_t f = 0; f < b->numFaces; ++f) {
            DFmeshFace& face = merged->faces[a->numFaces + f];
            b->faces[f].copyTo(face);
            face.alive = b->faces[f].alive;
            const unsigned faceSets = faceExtraSets(face);
            for (std::uint32_t k = 0; k < face.numVertices; ++k) {
                face.vertexIndices[k] = shifted(face.vertexIndices[k], a->numVertices, nV);
                face.uvIndices[k] = shifted(face.uvIndices[k], a->numUVs, nUV);
                for (unsigned s = 0; s < faceSets; ++s)
                    face.extraUVIndices[s][k] = shifted(face.extraUVIndices[s][k], a->numUVs, nUV);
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

void mergeNestedDFmeshes(BVDFmesh* wrapper, ZYK_DFmesh** list, std::uint32_t* count) {
    if (list == nullptr || count == nullptr) return;
    bool again = true;
    while (again) {
        again = false;
        for (std::uint32_t i = 0; i < *count && !again; ++i) {
            for (std::uint32_t j = i + 1; j < *count && !again; ++j) {
                if (list[i] == nullptr || list[j] == nullptr || !nested(list[i], list[j])) continue;
                ZYK_DFmesh* merged = mergeDFmeshes(wrapper, list[i], list[j]);
                if (merged == nullptr) return;  // out of memory: keep the pieces as they are
                destroyDFMesh(&list[i]);
                destroyDFMesh(&list[j]);
                list[i] = merged;
                for (std::uint32_t m = j + 1; m < *count; ++m) list[m - 1] = list[m];
                list[*count - 1] = nullptr;
                *count -= 1;
                again = true;
            }
        }
    }
}
