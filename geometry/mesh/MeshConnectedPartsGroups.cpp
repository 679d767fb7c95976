// The ZYKmesh forms of the piece operations: face groups instead of pieces,
// UV set 0 only. Each group gets its own numbering of the vertices and UVs
// its faces use, in source index order (shared ones are copied into each).
#include <algorithm>
#include <new>
#include <vector>

#include "geometry/bounds/BVmesh.h"
#include "geometry/mesh/MeshConnectedParts.h"
#include "geometry/mesh/MeshPartOperations.h"
#include "geometry/mesh/ZYKmesh.h"

using Mgc::MgcVector3;

namespace {

using mesh_parts::appendArrays;
using mesh_parts::kUnused;
using mesh_parts::remap;
using mesh_parts::Renumbering;
using mesh_parts::shifted;

void copyPlacement(const ZYKmesh& from, ZYKmesh& to)
{
    to.scale = from.scale;
    to.translation = from.translation;
    to.rotation = from.rotation;
}

void allocateArrays(ZYKmesh& m, std::uint32_t nV, std::uint32_t nUV, std::uint32_t nF)
{
    m.numVertices = nV;
    m.vertices = new MgcVector3[nV];
    m.worldVertices = new MgcVector3[nV];
    m.vertexVelocities = new MgcVector3[nV];
    m.hasVertexVelocities = 0;
    m.numUVs = nUV;
    // Without UVs the uvs pointer is left as the constructor set it, and the callers' copy steps
    // then have nothing to write.
    if (nUV != 0)
        m.uvs = new MgcVector3[nUV];
    m.numFaces = nF;
    m.faces = new MeshFace[nF];
    m.faceNormals = new MgcVector3[nF];
    m.worldFaceNormals = new MgcVector3[nF];
}

// Works in two passes over the group's faces. The first collects the vertex and UV indices in use,
// and number gives them their new order; the second copies the faces and swaps source indices for
// new ones. vertexSlot and uvSlot are shared by the groups of a split, so a new early return
// between filling and resetting them would upset the next group.
ZYKmesh* buildGroup(const ZYKmesh& source, const std::vector<std::uint32_t>& faceList,
                    std::vector<std::uint32_t>& vertexSlot, std::vector<std::uint32_t>& uvSlot)
{
    Renumbering vertexNumbers, uvNumbers;
    for (std::uint32_t f : faceList) {
        const MeshFace& face = source.faces[f];
        // Caps the count at the fixed storage of a face record, so a larger numVertices cannot
        // lead past the index arrays. The second pass uses the same cap, so the corners remapped
        // there are the ones collected here.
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
        // used[k] is the source index of new vertex k: a group that uses source vertices 4, 7 and
        // 9 gets them as 0, 1 and 2.
        for (std::uint32_t k = 0; k < vertexNumbers.used.size(); ++k) {
            group->vertices[k] = source.vertices[vertexNumbers.used[k]];
            group->worldVertices[k] = source.worldVertices[vertexNumbers.used[k]];
        }
        for (std::uint32_t k = 0; k < uvNumbers.used.size(); ++k)
            group->uvs[k] = source.uvs[uvNumbers.used[k]];
        for (std::uint32_t j = 0; j < faceList.size(); ++j) {
            const std::uint32_t f = faceList[j];
            MeshFace& face = group->faces[j];
            // Until the corner loop below has run, the copied face still holds source indices.
            copyMeshFace(source.faces[f], face);
            face.alive = source.faces[f].alive;
            const std::uint32_t n = std::min<std::uint32_t>(face.numVertices, kMeshFaceMaxVertices);
            for (std::uint32_t k = 0; k < n; ++k) {
                face.vertexIndices[k] = remap(face.vertexIndices[k], source.numVertices, vertexSlot);
                face.uvIndices[k] = remap(face.uvIndices[k], source.numUVs, uvSlot);
            }
            // Normals are stored per face, so they move with the face from source position f to
            // position j.
            group->faceNormals[j] = source.faceNormals[f];
            group->worldFaceNormals[j] = source.worldFaceNormals[f];
        }
        copyPlacement(source, *group);
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes a null result rather than an exception, and control still
        // reaches the two resets below.
        delete group;
        group = nullptr;
    }
    vertexNumbers.reset(vertexSlot);
    uvNumbers.reset(uvSlot);
    return group;
}

}  // namespace

ZYKmesh** splitMeshByGroups(BVmesh* wrapper)
{
    if (wrapper == nullptr || wrapper->mesh == nullptr || wrapper->mesh->numMeshGroups <= 0)
        return nullptr;
    const ZYKmesh& source = *wrapper->mesh;
    const std::uint32_t k = static_cast<std::uint32_t>(source.numMeshGroups);
    try {
        // The label is read through a lambda because the helper serves both mesh types: groupId
        // here, pieceId in the other form.
        const auto facesOf = mesh_parts::facesByLabel(source, k, [](const MeshFace& face) { return face.groupId; });
        // Both tables start out as kUnused, meaning that no source entry has a new number yet.
        std::vector<std::uint32_t> vertexSlot(source.numVertices, kUnused), uvSlot(source.numUVs, kUnused);
        return mesh_parts::buildPartList<ZYKmesh>(
            k, [&](std::uint32_t g) { return buildGroup(source, facesOf[g], vertexSlot, uvSlot); }, destroyMesh);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

ZYKmesh* mergeMeshes(BVmesh* /*wrapper*/, const ZYKmesh* a, const ZYKmesh* b)
{
    if (a == nullptr || b == nullptr)
        return nullptr;
    // The totals give the array sizes and later serve as limits when b's indices are shifted.
    const std::uint32_t nV = a->numVertices + b->numVertices;
    const std::uint32_t nUV = a->numUVs + b->numUVs;
    const std::uint32_t nF = a->numFaces + b->numFaces;
    ZYKmesh* merged = nullptr;
    try {
        merged = new ZYKmesh();
        allocateArrays(*merged, nV, nUV, nF);
        appendArrays(merged->vertices, a->vertices, a->numVertices, b->vertices, b->numVertices);
        appendArrays(merged->worldVertices, a->worldVertices, a->numVertices, b->worldVertices, b->numVertices);
        if (nUV != 0)
            appendArrays(merged->uvs, a->uvs, a->numUVs, b->uvs, b->numUVs);
        // a's vertices and UVs lie at the front of the new arrays, so its faces are copied with
        // their indices unchanged.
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
                // b's data starts behind a's: with 20 vertices and 12 faces in a, b's vertex 5
                // becomes 25 and its face 0 becomes face 12.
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

void mergeNestedMeshes(BVmesh* wrapper, ZYKmesh** list, std::uint32_t* count)
{
    // The wrapper is only handed on to mergeMeshes, which ignores it; the lambda fits that
    // function to the two-argument form the helper calls.
    mesh_parts::mergeNestedParts(
        list, count, [wrapper](const ZYKmesh* a, const ZYKmesh* b) { return mergeMeshes(wrapper, a, b); }, destroyMesh);
}
