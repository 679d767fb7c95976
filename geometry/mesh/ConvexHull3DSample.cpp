// Hull of a large mesh's vertices from a bounded sample (the dynamics core
// builds every hull body this way with a limit of 512 points).

#include <vector>

#include "geometry/mesh/ConvexHull3D.h"
#include "geometry/mesh/PointInMesh.h"
#include "geometry/mesh/VertexSample.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"

namespace {

template <class Mesh>
ZYKmesh* sampledHull(const Mesh* mesh, uint32_t limit)
{
    if (mesh == nullptr || mesh->vertices == nullptr)
        return nullptr;
    const uint32_t n = mesh->numVertices;
    if (n <= limit) {
        std::vector<Mgc::MgcVector3> all(mesh->vertices, mesh->vertices + n);
        return convexHull3D(all.data(), n);
    }
    const uint32_t half = limit / 2;
    if (half == 0)
        return nullptr;  // no sample to build a first hull from
    std::vector<Mgc::MgcVector3> first(half);
    const uint32_t k = sampleMeshVertices(mesh, half, first.data());
    ZYKmesh* firstHull = convexHull3D(first.data(), k);
    if (firstHull == nullptr)
        return nullptr;

    // Up to `half` of the vertices that the first hull misses; every one of
    // them when there are no more than that.
    std::vector<Mgc::MgcVector3> outside(half);
    const uint32_t m = sampleVerticesOutsideHull(mesh->vertices, n, firstHull, half, outside.data());

    std::vector<Mgc::MgcVector3> second(firstHull->vertices, firstHull->vertices + firstHull->numVertices);
    second.insert(second.end(), outside.begin(), outside.begin() + m);
    destroyMesh(&firstHull);
    return convexHull3D(second.data(), static_cast<uint32_t>(second.size()));
}

}  // namespace

ZYKmesh* hullOfVertexSample(const ZYKmesh* mesh, uint32_t limit)
{
    return sampledHull(mesh, limit);
}

ZYKmesh* hullOfVertexSample(const ZYK_DFmesh* mesh, uint32_t limit)
{
    return sampledHull(mesh, limit);
}
