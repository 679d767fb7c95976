#include "geometry/cutting/CutDriver.h"

#include <memory>
#include <new>
#include <vector>

#include "geometry/cutting/BVDFmesh.h"
#include "geometry/cutting/Clipper.h"
#include "geometry/mesh/MeshConnectedParts.h"
#include "geometry/mesh/ZYK_DFmesh.h"

using Mgc::MgcVector3;

namespace {

// Flag word of the wrapper: label the connected pieces.
constexpr unsigned kLabelPieces = kConnectLabelFaces;

// One clip of the wrapper's mesh with caps; the plane point is brought into
// the Clipper's working coordinates, the normal is a direction and stays.
// A cut the Clipper refuses counts as nothing kept.
int clipHeldMesh(BVDFmesh& wrapper, const MgcVector3& normal, const MgcVector3& point) {
    wrapper.initClipper();
    const double s = wrapper.clipper->workingScale;
    int r = wrapper.clipper->clip(wrapper.mesh, normal, point * s, kClipFlagCaps);
    if (r < kClipRemoved) r = kClipRemoved;
    // Back to the mesh units; releases the adjacency block and the Clipper.
    wrapper.unscaleMesh(r);
    return r;
}

// Further UV sets of the mesh (beyond set 0), as its flags declare them.
unsigned extraSets(const ZYK_DFmesh& m) {
    if (!(m.flags & kFaceFlagMultiUV) || m.numUVSets <= 1) return 0;
    return m.numUVSets - 1 < kExtraUVSlots - 1 ? m.numUVSets - 1 : kExtraUVSlots - 1;
}

template <class T>
void replaceArray(T*& array, T* fresh) {
    delete[] array;
    array = fresh;
}

// Replaces the mesh's geometry by the kept pieces, in list order, with each
// piece's indices shifted past the pieces before it. Placement, centre,
// radius, flags and UV-set count stay.
void rebuildFromPieces(ZYK_DFmesh& mesh, ZYK_DFmesh* const* pieces, const int* results, std::uint32_t count,
                       std::uint32_t totalFaces, std::uint32_t totalVertices, std::uint32_t totalUVs) {
    const unsigned sets = extraSets(mesh);
    // Everything is allocated before the mesh is touched.
    std::unique_ptr<MgcVector3[]> vertices(new MgcVector3[totalVertices]);
    std::unique_ptr<MgcVector3[]> worldVertices(new MgcVector3[totalVertices]);
    std::unique_ptr<MgcVector3[]> velocities(new MgcVector3[totalVertices]);
    std::unique_ptr<MgcVector3[]> uvs(totalUVs != 0 ? new MgcVector3[totalUVs] : nullptr);
    std::vector<std::unique_ptr<MgcVector3[]>> extra(sets);
    for (auto& e : extra) e.reset(totalUVs != 0 ? new MgcVector3[totalUVs] : nullptr);
    std::unique_ptr<DFmeshFace[]> faces(new DFmeshFace[totalFaces]);
    std::unique_ptr<MgcVector3[]> faceNormals(new MgcVector3[totalFaces]);
    std::unique_ptr<MgcVector3[]> worldFaceNormals(new MgcVector3[totalFaces]);

    MgcVector3 centre;
    std::uint32_t nV = 0, nUV = 0, nF = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (results[i] < 0 || pieces[i] == nullptr) continue;
        const ZYK_DFmesh& piece = *pieces[i];
        const std::uint32_t vbase = nV, ubase = nUV;
        for (std::uint32_t j = 0; j < piece.numVertices; ++j, ++nV) {
            centre += piece.worldVertices[j];
            vertices[nV] = piece.vertices[j];
            worldVertices[nV] = piece.worldVertices[j];
        }
        for (std::uint32_t j = 0; j < piece.numUVs; ++j, ++nUV) {
            uvs[nUV] = piece.uvs[j];
            for (unsigned t = 0; t < sets; ++t)
                if (piece.extraUVs[t] != nullptr) extra[t][nUV] = piece.extraUVs[t][j];
        }
        for (std::uint32_t j = 0; j < piece.numFaces; ++j, ++nF) {
            DFmeshFace& face = faces[nF];
            piece.faces[j].copyTo(face);
            face.alive = piece.faces[j].alive;
            faceNormals[nF] = piece.faceNormals[j];
            worldFaceNormals[nF] = piece.worldFaceNormals[j];
            const bool multi = (face.flags & kFaceFlagMultiUV) && face.numUVSets > 1;
            const unsigned faceSets = multi ? face.numUVSets - 1 : 0;
            for (std::uint32_t k = 0; k < face.numVertices; ++k) {
                face.vertexIndices[k] += vbase;
                face.uvIndices[k] += ubase;
                for (unsigned t = 0; t < faceSets && t < kExtraUVSlots - 1; ++t) face.extraUVIndices[t][k] += ubase;
            }
        }
    }

    replaceArray(mesh.vertices, vertices.release());
    replaceArray(mesh.worldVertices, worldVertices.release());
    replaceArray(mesh.vertexVelocities, velocities.release());
    mesh.hasVertexVelocities = 0;
    replaceArray(mesh.uvs, uvs.release());
    for (unsigned t = 0; t < sets; ++t) replaceArray(mesh.extraUVs[t], extra[t].release());
    replaceArray(mesh.faces, faces.release());
    replaceArray(mesh.faceNormals, faceNormals.release());
    replaceArray(mesh.worldFaceNormals, worldFaceNormals.release());
    mesh.numVertices = nV;
    mesh.numUVs = nUV;
    mesh.numFaces = nF;
    mesh.worldCenter = centre / static_cast<double>(nV);
}

// Cuts every piece on its own and rebuilds the mesh from the kept ones.
// Returns 1 when every piece was kept whole (the mesh is then left exactly as
// it was), -1 when every piece was removed, 0 otherwise.
int cutByPieces(BVDFmesh& wrapper, int numPieces, const MgcVector3& normal, const MgcVector3& point) {
    ZYK_DFmesh** pieces = splitDFmeshByPieces(&wrapper);
    if (pieces == nullptr) return clipHeldMesh(wrapper, normal, point);  // out of memory: cut as one
    std::uint32_t count = static_cast<std::uint32_t>(numPieces);
    mergeNestedDFmeshes(&wrapper, pieces, &count);

    std::vector<int> results(count, kCutNothingLeft);
    std::uint32_t totalFaces = 0, totalVertices = 0, totalUVs = 0;
    bool allWhole = true, allRemoved = true;
    for (std::uint32_t i = 0; i < count; ++i) {
        BVDFmesh pieceWrapper;
        if (pieces[i] != nullptr && pieceWrapper.init(pieces[i], 0)) results[i] = clipHeldMesh(pieceWrapper, normal, point);
        if (results[i] >= 0) {
            totalFaces += pieces[i]->numFaces;
            totalVertices += pieces[i]->numVertices;
            totalUVs += pieces[i]->numUVs;
        }
        allWhole = allWhole && results[i] == kCutKeptWhole;
        allRemoved = allRemoved && results[i] == kCutNothingLeft;
    }

    int result = allWhole ? kCutKeptWhole : (allRemoved ? kCutNothingLeft : kCutMade);
    if (result != kCutKeptWhole) {
        try {
            rebuildFromPieces(*wrapper.mesh, pieces, results.data(), count, totalFaces, totalVertices, totalUVs);
        } catch (const std::bad_alloc&) {
            result = kCutNothingLeft;  // the mesh is left as it was, but the cut is not made
        }
    }
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(numPieces); ++i) destroyDFMesh(&pieces[i]);
    delete[] pieces;
    return result;
}

// True when every face carries a label from 1 to numPieces.
bool labelsValid(const ZYK_DFmesh& mesh) {
    for (std::uint32_t f = 0; f < mesh.numFaces; ++f) {
        const int label = mesh.faces[f].pieceId;
        if (label < 1 || label > mesh.numPieces) return false;
    }
    return true;
}

}  // namespace

int cutMeshByPlane(ZYK_DFmesh* mesh, const MgcVector3& normal, const MgcVector3& point, bool byPieces) {
    auto wrapper = std::make_unique<BVDFmesh>();
    if (!wrapper->init(mesh, byPieces ? kLabelPieces : 0u)) return kCutNothingLeft;
    // Stale labels would drop their faces from the split: label afresh.
    if (!byPieces && mesh->numPieces > 1 && !labelsValid(*mesh)) computeDFmeshPieces(wrapper.get());
    const int numPieces = mesh->numPieces;
    int result;
    if (numPieces <= 1)
        result = clipHeldMesh(*wrapper, normal, point);
    else
        result = cutByPieces(*wrapper, numPieces, normal, point);
    wrapper.reset();
    return mesh->numFaces == 0 ? kCutNothingLeft : result;
}
