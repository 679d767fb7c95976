#pragma once
// The plane cut as both mesh records take it: a mesh of one part is clipped
// whole; a mesh of several parts (the pieces of a ZYK_DFmesh, the face groups
// of a ZYKmesh) is split, nested parts are merged, every part is clipped on
// its own so that no cap spans two parts, and the mesh is rebuilt from the
// kept parts. Only the record-specific steps differ; they come from a traits
// type with
//   Mesh, Face, Wrapper                      the record, its face, its wrapper
//   kHasExtraUVs                             the record carries further UV sets
//   extraUVSets(mesh)                        further UV sets the rebuild keeps
//   initWrapper(wrapper, mesh, labelParts)   the wrapper's init
//   numParts(mesh), partOf(face)             part count and a face's label
//   labelParts(wrapper)                      labels the parts afresh
//   split, mergeNested, destroy              the part operations
//   copyFace(source, target)                 face copy (alive not included)
//   shiftFaceIndices(face, vbase, ubase)     indices moved past earlier parts

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "geometry/cutting/Clipper.h"
#include "geometry/cutting/CutDriver.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/MeshRecordCopy.h"

namespace cut_parts {

// One clip of the wrapper's mesh with caps; the plane point is brought into
// the Clipper's working coordinates, the normal is a direction and stays.
// A cut the Clipper refuses counts as nothing kept. `faceSource` (cuttable
// meshes only) lends the faces of a held mesh that has none, `scale` (may
// be null) then keeping the working scale of that source between cuts.
// `cornersInRange` (may be null) receives whether the cut wrote the mesh
// back with every corner naming one of its vertices (false when it wrote
// nothing).
template <class Wrapper>
int clipHeldMesh(Wrapper& wrapper, const Mgc::MgcVector3& normal, const Mgc::MgcVector3& point,
                 const ZYK_DFmesh* faceSource = nullptr, SourceScale* scale = nullptr, bool* cornersInRange = nullptr)
{
    if constexpr (std::is_same_v<Wrapper, BVDFmesh>) {
        if (faceSource != nullptr)
            wrapper.initClipperForCutOf(faceSource, scale);
        else
            wrapper.initClipperForCut();
    } else
        wrapper.initClipper();
    const double s = wrapper.clipper->workingScale;
    int r = wrapper.clipper->clip(wrapper.mesh, normal, point * s, kClipFlagCaps);
    if (r < kClipRemoved)
        r = kClipRemoved;
    if constexpr (std::is_same_v<Wrapper, BVDFmesh>) {
        if (cornersInRange != nullptr)
            *cornersInRange = r == kClipCut && wrapper.clipper->wroteCornersInRangeOf(wrapper.mesh);
    }
    // Back to the mesh units; releases the adjacency block and the Clipper.
    wrapper.unscaleMesh(r);
    return r;
}

// Replaces the mesh's geometry by the kept parts, in list order, with each
// kept mesh's indices shifted past the ones before it. Placement, centre,
// radius, flags and UV-set count stay; the world centre becomes the mean of
// the kept world vertices (summed in part and vertex order).
template <class Traits>
void rebuildFromParts(typename Traits::Mesh& mesh, typename Traits::Mesh* const* parts, const int* results,
                      std::uint32_t count, std::uint32_t totalFaces, std::uint32_t totalVertices,
                      std::uint32_t totalUVs)
{
    using Mgc::MgcVector3;
    using Mesh = typename Traits::Mesh;
    using Face = typename Traits::Face;
    const unsigned sets = Traits::extraUVSets(mesh);
    // Everything is allocated before the mesh is touched.
    std::unique_ptr<MgcVector3[]> vertices(new MgcVector3[totalVertices]);
    std::unique_ptr<MgcVector3[]> worldVertices(new MgcVector3[totalVertices]);
    std::unique_ptr<MgcVector3[]> velocities(new MgcVector3[totalVertices]);
    std::unique_ptr<MgcVector3[]> uvs(totalUVs != 0 ? new MgcVector3[totalUVs] : nullptr);
    std::vector<std::unique_ptr<MgcVector3[]>> extra(sets);
    for (auto& e : extra)
        e.reset(totalUVs != 0 ? new MgcVector3[totalUVs] : nullptr);
    std::unique_ptr<Face[]> faces(new Face[totalFaces]);
    std::unique_ptr<MgcVector3[]> faceNormals(new MgcVector3[totalFaces]);
    std::unique_ptr<MgcVector3[]> worldFaceNormals(new MgcVector3[totalFaces]);

    MgcVector3 centre;
    std::uint32_t nV = 0, nUV = 0, nF = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (results[i] < 0 || parts[i] == nullptr)
            continue;
        const Mesh& part = *parts[i];
        const std::uint32_t vbase = nV, ubase = nUV;
        for (std::uint32_t j = 0; j < part.numVertices; ++j, ++nV) {
            centre += part.worldVertices[j];
            vertices[nV] = part.vertices[j];
            worldVertices[nV] = part.worldVertices[j];
        }
        for (std::uint32_t j = 0; j < part.numUVs; ++j, ++nUV) {
            uvs[nUV] = part.uvs[j];
            if constexpr (Traits::kHasExtraUVs) {
                for (unsigned t = 0; t < sets; ++t)
                    if (part.extraUVs[t] != nullptr)
                        extra[t][nUV] = part.extraUVs[t][j];
            }
        }
        for (std::uint32_t j = 0; j < part.numFaces; ++j, ++nF) {
            Face& face = faces[nF];
            Traits::copyFace(part.faces[j], face);
            face.alive = part.faces[j].alive;
            faceNormals[nF] = part.faceNormals[j];
            worldFaceNormals[nF] = part.worldFaceNormals[j];
            Traits::shiftFaceIndices(face, vbase, ubase);
        }
    }

    using mesh_record::replaceArray;
    replaceArray(mesh.vertices, vertices.release());
    replaceArray(mesh.worldVertices, worldVertices.release());
    replaceArray(mesh.vertexVelocities, velocities.release());
    mesh.hasVertexVelocities = 0;
    replaceArray(mesh.uvs, uvs.release());
    if constexpr (Traits::kHasExtraUVs) {
        for (unsigned t = 0; t < sets; ++t)
            replaceArray(mesh.extraUVs[t], extra[t].release());
    }
    replaceArray(mesh.faces, faces.release());
    replaceArray(mesh.faceNormals, faceNormals.release());
    replaceArray(mesh.worldFaceNormals, worldFaceNormals.release());
    mesh.numVertices = nV;
    mesh.numUVs = nUV;
    mesh.numFaces = nF;
    mesh.worldCenter = centre / static_cast<double>(nV);
}

// Cuts every part on its own and rebuilds the mesh from the kept ones.
// Returns kCutKeptWhole when every part was kept whole (the mesh is then left
// exactly as it was), kCutNothingLeft when every part was removed, kCutMade
// otherwise.
template <class Traits>
int cutByParts(typename Traits::Wrapper& wrapper, int numParts, const Mgc::MgcVector3& normal,
               const Mgc::MgcVector3& point)
{
    using Mesh = typename Traits::Mesh;
    Mesh** parts = Traits::split(&wrapper);
    if (parts == nullptr)
        return clipHeldMesh(wrapper, normal, point);  // out of memory: cut as one
    // The part meshes and their list go when the cut ends, also when it
    // fails (runs out of memory) part way.
    struct PartList {
        Mesh** parts;
        std::uint32_t count;
        ~PartList()
        {
            for (std::uint32_t i = 0; i < count; ++i)
                Traits::destroy(&parts[i]);
            delete[] parts;
        }
    } held{parts, static_cast<std::uint32_t>(numParts)};
    std::uint32_t count = static_cast<std::uint32_t>(numParts);
    Traits::mergeNested(&wrapper, parts, &count);

    std::vector<int> results(count, kCutNothingLeft);
    std::uint32_t totalFaces = 0, totalVertices = 0, totalUVs = 0;
    bool allWhole = true, allRemoved = true;
    for (std::uint32_t i = 0; i < count; ++i) {
        typename Traits::Wrapper partWrapper;
        if (parts[i] != nullptr && Traits::initWrapper(partWrapper, parts[i], false))
            results[i] = clipHeldMesh(partWrapper, normal, point);
        if (results[i] >= 0) {
            totalFaces += parts[i]->numFaces;
            totalVertices += parts[i]->numVertices;
            totalUVs += parts[i]->numUVs;
        }
        allWhole = allWhole && results[i] == kCutKeptWhole;
        allRemoved = allRemoved && results[i] == kCutNothingLeft;
    }

    int result = allWhole ? kCutKeptWhole : (allRemoved ? kCutNothingLeft : kCutMade);
    // Running out of memory here leaves the mesh as it was and reaches the
    // caller as the cut's other allocation failures do: the mesh is still
    // whole, so no result code may say the cut left nothing.
    if (result != kCutKeptWhole)
        rebuildFromParts<Traits>(*wrapper.mesh, parts, results.data(), count, totalFaces, totalVertices, totalUVs);
    return result;
}

// True when every face carries a label from 1 to the mesh's part count.
template <class Traits>
bool labelsValid(const typename Traits::Mesh& mesh)
{
    for (std::uint32_t f = 0; f < mesh.numFaces; ++f) {
        const int label = Traits::partOf(mesh.faces[f]);
        if (label < 1 || label > Traits::numParts(mesh))
            return false;
    }
    return true;
}

// The cut of `mesh` through a wrapper of its own: labelled first with
// labelParts, else relabelled when stored labels are stale (they would drop
// their faces from the split). A mesh the wrapper refuses, or one left
// without faces, gives kCutNothingLeft. `cornersInRange` (may be null) is
// set as clipHeldMesh sets it for a mesh cut as one, false otherwise.
template <class Traits>
int cutHeldByParts(typename Traits::Mesh* mesh, const Mgc::MgcVector3& normal, const Mgc::MgcVector3& point,
                   bool labelParts, bool* cornersInRange = nullptr)
{
    if (cornersInRange != nullptr)
        *cornersInRange = false;
    auto wrapper = std::make_unique<typename Traits::Wrapper>();
    if (!Traits::initWrapper(*wrapper, mesh, labelParts))
        return kCutNothingLeft;
    if (!labelParts && Traits::numParts(*mesh) > 1 && !labelsValid<Traits>(*mesh))
        Traits::labelParts(wrapper.get());
    const int numParts = Traits::numParts(*mesh);
    int result;
    if (numParts <= 1)
        result = clipHeldMesh(*wrapper, normal, point, nullptr, nullptr, cornersInRange);
    else
        result = cutByParts<Traits>(*wrapper, numParts, normal, point);
    wrapper.reset();
    if (mesh->numFaces == 0) {
        // Nothing was written, whatever the clipper counted.
        if (cornersInRange != nullptr)
            *cornersInRange = false;
        return kCutNothingLeft;
    }
    return result;
}

}  // namespace cut_parts
