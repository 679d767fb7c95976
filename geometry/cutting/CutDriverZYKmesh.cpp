// The plane cut of an engine mesh (ZYKmesh) through its collision wrapper;
// the cuttable-mesh form is in CutDriver.cpp.
#include <memory>
#include <new>
#include <vector>

#include "engine/collision/BVmesh.h"
#include "geometry/cutting/Clipper.h"
#include "geometry/cutting/CutDriver.h"
#include "geometry/mesh/MeshConnectedParts.h"
#include "geometry/mesh/PointInMesh.h"
#include "geometry/mesh/ZYKmesh.h"

using Mgc::MgcVector3;

namespace {

// One clip with caps, the plane point in working coordinates; a refused cut
// counts as nothing kept.
int clipHeldMesh(BVmesh& wrapper, const MgcVector3& normal, const MgcVector3& point) {
    wrapper.initClipper();
    const double s = wrapper.clipper->workingScale;
    int r = wrapper.clipper->clip(wrapper.mesh, normal, point * s, kClipFlagCaps);
    if (r < kClipRemoved) r = kClipRemoved;
    // Back to the mesh units; releases the adjacency block and the Clipper.
    wrapper.unscaleMesh(r);
    return r;
}

template <class T>
void replaceArray(T*& array, T* fresh) {
    delete[] array;
    array = fresh;
}

void rebuildFromGroups(ZYKmesh& mesh, ZYKmesh* const* groups, const int* results, std::uint32_t count,
                       std::uint32_t totalFaces, std::uint32_t totalVertices, std::uint32_t totalUVs) {
    std::unique_ptr<MgcVector3[]> vertices(new MgcVector3[totalVertices]);
    std::unique_ptr<MgcVector3[]> worldVertices(new MgcVector3[totalVertices]);
    std::unique_ptr<MgcVector3[]> velocities(new MgcVector3[totalVertices]);
    std::unique_ptr<MgcVector3[]> uvs(totalUVs != 0 ? new MgcVector3[totalUVs] : nullptr);
    std::unique_ptr<MeshFace[]> faces(new MeshFace[totalFaces]);
    std::unique_ptr<MgcVector3[]> faceNormals(new MgcVector3[totalFaces]);
    std::unique_ptr<MgcVector3[]> worldFaceNormals(new MgcVector3[totalFaces]);
    MgcVector3 centre;
    std::uint32_t nV = 0, nUV = 0, nF = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (results[i] < 0 || groups[i] == nullptr) continue;
        const ZYKmesh& group = *groups[i];
        const std::uint32_t vbase = nV, ubase = nUV;
        for (std::uint32_t j = 0; j < group.numVertices; ++j, ++nV) {
            centre += group.worldVertices[j];
            vertices[nV] = group.vertices[j];
            worldVertices[nV] = group.worldVertices[j];
        }
        for (std::uint32_t j = 0; j < group.numUVs; ++j, ++nUV) uvs[nUV] = group.uvs[j];
        for (std::uint32_t j = 0; j < group.numFaces; ++j, ++nF) {
            MeshFace& face = faces[nF];
            copyMeshFace(group.faces[j], face);
            face.alive = group.faces[j].alive;
            faceNormals[nF] = group.faceNormals[j];
            worldFaceNormals[nF] = group.worldFaceNormals[j];
            for (std::uint32_t k = 0; k < face.numVertices && k < kMeshFaceMaxVertices; ++k) {
                face.vertexIndices[k] += vbase;
                face.uvIndices[k] += ubase;
            }
        }
    }
    replaceArray(mesh.vertices, vertices.release());
    replaceArray(mesh.worldVertices, worldVertices.release());
    replaceArray(mesh.vertexVelocities, velocities.release());
    mesh.hasVertexVelocities = 0;
    replaceArray(mesh.uvs, uvs.release());
    replaceArray(mesh.faces, faces.release());
    replaceArray(mesh.faceNormals, faceNormals.release());
    replaceArray(mesh.worldFaceNormals, worldFaceNormals.release());
    mesh.numVertices = nV;
    mesh.numUVs = nUV;
    mesh.numFaces = nF;
    mesh.worldCenter = centre / static_cast<double>(nV);
}

int cutByGroups(BVmesh& wrapper, int numGroups, const MgcVector3& normal, const MgcVector3& point) {
    ZYKmesh** groups = splitMeshByGroups(&wrapper);
    if (groups == nullptr) return clipHeldMesh(wrapper, normal, point);
    std::uint32_t count = static_cast<std::uint32_t>(numGroups);
    mergeNestedMeshes(&wrapper, groups, &count);
    std::vector<int> results(count, kCutNothingLeft);
    std::uint32_t totalFaces = 0, totalVertices = 0, totalUVs = 0;
    bool allWhole = true, allRemoved = true;
    for (std::uint32_t i = 0; i < count; ++i) {
        BVmesh groupWrapper;
        if (groups[i] != nullptr && groupWrapper.init(groups[i], 0)) results[i] = clipHeldMesh(groupWrapper, normal, point);
        if (results[i] >= 0) {
            totalFaces += groups[i]->numFaces;
            totalVertices += groups[i]->numVertices;
            totalUVs += groups[i]->numUVs;
        }
        allWhole = allWhole && results[i] == kCutKeptWhole;
        allRemoved = allRemoved && results[i] == kCutNothingLeft;
    }
    int result = allWhole ? kCutKeptWhole : (allRemoved ? kCutNothingLeft : kCutMade);
    if (result != kCutKeptWhole) {
        try {
            rebuildFromGroups(*wrapper.mesh, groups, results.data(), count, totalFaces, totalVertices, totalUVs);
        } catch (const std::bad_alloc&) {
            result = kCutNothingLeft;
        }
    }
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(numGroups); ++i) destroyMesh(&groups[i]);
    delete[] groups;
    return result;
}

bool labelsValid(const ZYKmesh& mesh) {
    for (std::uint32_t f = 0; f < mesh.numFaces; ++f) {
        const int label = mesh.faces[f].groupId;
        if (label < 1 || label > mesh.numMeshGroups) return false;
    }
    return true;
}

}  // namespace

int cutMeshByPlane(ZYKmesh* mesh, const MgcVector3& normal, const MgcVector3& point, bool byGroups) {
    if (mesh == nullptr) return kCutNothingLeft;
    const int side = classifyMeshByPlane(mesh, normal, point);
    if (side != 0) return side;
    auto wrapper = std::make_unique<BVmesh>();
    if (!wrapper->init(mesh, byGroups ? kConnectLabelFaces : 0)) return kCutNothingLeft;
    if (!byGroups && mesh->numMeshGroups > 1 && !labelsValid(*mesh)) computeMeshGroups(wrapper.get());
    const int numGroups = mesh->numMeshGroups;
    int result;
    if (numGroups <= 1)
        result = clipHeldMesh(*wrapper, normal, point);
    else
        result = cutByGroups(*wrapper, numGroups, normal, point);
    wrapper.reset();
    return mesh->numFaces == 0 ? kCutNothingLeft : result;
}
