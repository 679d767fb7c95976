// The plane cut of an engine mesh (ZYKmesh) through its collision wrapper,
// after the pre-test of cutMeshByPlane (CutDriverZYKmesh.cpp); the
// cuttable-mesh form is in CutDriver.cpp, the steps both share in
// CutByParts.h.
#include <cstdint>

#include "geometry/bounds/BVmesh.h"
#include "geometry/cutting/CutByParts.h"
#include "geometry/cutting/CutDriver.h"
#include "geometry/mesh/FaceAdjacency.h"
#include "geometry/mesh/MeshConnectedParts.h"
#include "geometry/mesh/ZYKmesh.h"

using Mgc::MgcVector3;

namespace {

// The engine mesh's side of the cut by parts: its parts are the face groups,
// and it has UV set 0 only.
struct EngineMeshCut {
    using Mesh = ZYKmesh;
    using Face = MeshFace;
    using Wrapper = BVmesh;
    static constexpr bool kHasExtraUVs = false;

    static unsigned extraUVSets(const Mesh&) { return 0; }
    static bool initWrapper(Wrapper& w, Mesh* m, bool labelParts)
    {
        return w.init(m, labelParts ? static_cast<int>(kConnectLabelFaces) : 0);
    }
    static int numParts(const Mesh& m) { return m.numMeshGroups; }
    static int partOf(const Face& f) { return f.groupId; }
    static void labelParts(Wrapper* w) { computeMeshGroups(w); }
    static Mesh** split(Wrapper* w) { return splitMeshByGroups(w); }
    static void mergeNested(Wrapper* w, Mesh** list, std::uint32_t* count) { mergeNestedMeshes(w, list, count); }
    static void destroy(Mesh** holder) { destroyMesh(holder); }
    static void copyFace(const Face& source, Face& target) { copyMeshFace(source, target); }
    static void shiftFaceIndices(Face& face, std::uint32_t vbase, std::uint32_t ubase)
    {
        for (std::uint32_t k = 0; k < face.numVertices && k < kMeshFaceMaxVertices; ++k) {
            face.vertexIndices[k] += vbase;
            face.uvIndices[k] += ubase;
        }
    }
};

}  // namespace

int cutEngineMeshByParts(ZYKmesh* mesh, const MgcVector3& normal, const MgcVector3& point, bool byGroups)
{
    if (mesh == nullptr)
        return kCutNothingLeft;
    return cut_parts::cutHeldByParts<EngineMeshCut>(mesh, normal, point, byGroups);
}
