#include "geometry/cutting/CutDriver.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "geometry/cutting/BVDFmesh.h"
#include "geometry/cutting/CutByParts.h"
#include "geometry/mesh/FaceAdjacency.h"
#include "geometry/mesh/MeshConnectedParts.h"
#include "geometry/mesh/MeshRecordCopy.h"
#include "geometry/mesh/ZYK_DFmesh.h"

using Mgc::MgcVector3;

namespace {

// The cuttable mesh's side of the cut by parts: its parts are the connected
// pieces, and every UV set travels with them.
struct DFmeshCut {
    using Mesh = ZYK_DFmesh;
    using Face = DFmeshFace;
    using Wrapper = BVDFmesh;
    static constexpr bool kHasExtraUVs = true;

    // Further UV sets of the mesh (beyond set 0), as its flags declare them.
    static unsigned extraUVSets(const Mesh& m)
    {
        if (!(m.flags & kFaceFlagMultiUV) || m.numUVSets <= 1)
            return 0;
        return m.numUVSets - 1 < kExtraUVSlots - 1 ? m.numUVSets - 1 : kExtraUVSlots - 1;
    }
    static bool initWrapper(Wrapper& w, Mesh* m, bool labelParts)
    {
        return w.init(m, labelParts ? static_cast<unsigned>(kConnectLabelFaces) : 0u);
    }
    static int numParts(const Mesh& m) { return m.numPieces; }
    static int partOf(const Face& f) { return f.pieceId; }
    static void labelParts(Wrapper* w) { computeDFmeshPieces(w); }
    static Mesh** split(Wrapper* w) { return splitDFmeshByPieces(w); }
    static void mergeNested(Wrapper* w, Mesh** list, std::uint32_t* count) { mergeNestedDFmeshes(w, list, count); }
    static void destroy(Mesh** holder) { destroyDFMesh(holder); }
    static void copyFace(const Face& source, Face& target) { source.copyTo(target); }
    static void shiftFaceIndices(Face& face, std::uint32_t vbase, std::uint32_t ubase)
    {
        const bool multi = (face.flags & kFaceFlagMultiUV) && face.numUVSets > 1;
        const unsigned faceSets = multi ? face.numUVSets - 1 : 0;
        for (std::uint32_t k = 0; k < face.numVertices; ++k) {
            face.vertexIndices[k] += vbase;
            face.uvIndices[k] += ubase;
            for (unsigned t = 0; t < faceSets && t < kExtraUVSlots - 1; ++t)
                face.extraUVIndices[t][k] += ubase;
        }
    }
};

// The same side for a mesh whose corners the caller has checked: its
// wrapper takes it without checking them again. Only a mesh of at most one
// part is cut with it, so that no part made by a split is taken so.
struct CheckedDFmeshCut : DFmeshCut {
    static bool initWrapper(Wrapper& w, Mesh* m, bool labelParts)
    {
        return w.initInRange(m, labelParts ? static_cast<unsigned>(kConnectLabelFaces) : 0u);
    }
};

// The mesh a cut of `source` completes: the source's flags, UV-set count,
// UV count, placement and bounds, its numVertices but no vertex arrays (the
// cut reads the source's vertices and writes arrays of its own) and no
// faces. Of the source's UV arrays it holds copies only of those the cut
// does not load from the source and replace (a set 0 the cut loads, the
// further sets loaded with it when the flags declare them, are read from
// the source); like a copy, it holds no further set the flags do not
// declare. Not a usable mesh until the cut has written it. Null for a null
// source or one without vertices or faces, or when memory runs out.
std::unique_ptr<ZYK_DFmesh> cutTargetOf(const ZYK_DFmesh* source)
{
    if (source == nullptr || source->numVertices == 0 || source->numFaces == 0)
        return nullptr;
    try {
        auto mesh = std::make_unique<ZYK_DFmesh>();
        mesh->numVertices = source->numVertices;
        mesh->hasVertexVelocities = 0;
        const bool loadsUVs = source->uvs != nullptr && source->numUVs != 0;
        if (!loadsUVs) {
            copyDFMeshUVsAndPlacement(*source, *mesh);
            return mesh;
        }
        // What copyDFMeshUVsAndPlacement makes, but the arrays the cut
        // replaces: set 0 and the further sets the flags declare (sets they
        // do not declare a copy does not hold either).
        mesh->numUVs = source->numUVs;
        mesh->flags = source->flags;
        mesh->numUVSets = source->numUVSets;
        mesh_record::copyPlacementAndBounds(*source, *mesh);
        return mesh;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

int cutMeshByPlane(ZYK_DFmesh* mesh, const MgcVector3& normal, const MgcVector3& point, bool byPieces)
{
    return cut_parts::cutHeldByParts<DFmeshCut>(mesh, normal, point, byPieces);
}

int cutCheckedMeshByPlane(ZYK_DFmesh* mesh, const MgcVector3& normal, const MgcVector3& point, bool* cornersInRange)
{
    if (cornersInRange != nullptr)
        *cornersInRange = false;
    if (mesh == nullptr || mesh->numPieces > 1)
        return cutMeshByPlane(mesh, normal, point, false);
    return cut_parts::cutHeldByParts<CheckedDFmeshCut>(mesh, normal, point, false, cornersInRange);
}

int cutCopyByPlane(const ZYK_DFmesh* source, const MgcVector3& normal, const MgcVector3& point, ZYK_DFmesh** cut,
                   SourceScale* scale, bool* cornersInRange)
{
    if (cornersInRange != nullptr)
        *cornersInRange = false;
    if (cut == nullptr)
        return kCutNothingLeft;
    *cut = nullptr;
    // Takes the result; until then holds what a copy holds but its faces
    // and vertex arrays.
    std::unique_ptr<ZYK_DFmesh> mesh = cutTargetOf(source);
    if (mesh == nullptr)
        return kCutNothingLeft;
    int result;
    {
        BVDFmesh wrapper;
        if (!wrapper.init(mesh.get(), 0))
            return kCutNothingLeft;
        result = cut_parts::clipHeldMesh(wrapper, normal, point, source, scale, cornersInRange);
    }
    if (result != kCutMade)
        return result;
    if (mesh->numFaces == 0) {
        // Nothing was written, whatever the clipper counted.
        if (cornersInRange != nullptr)
            *cornersInRange = false;
        return kCutNothingLeft;
    }
    *cut = mesh.release();
    return kCutMade;
}
