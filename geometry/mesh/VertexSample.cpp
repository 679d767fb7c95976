#include "geometry/mesh/VertexSample.h"

#include <algorithm>
#include <vector>

#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"

namespace {

// A vertex farther than this in front of a hull face plane lies outside it.
constexpr double kOutsideTolerance = 1e-5;

template <class Mesh>
unsigned copyAll(const Mesh& mesh, Mgc::MgcVector3* out)
{
    for (unsigned i = 0; i < mesh.numVertices; ++i)
        out[i] = mesh.vertices[i];
    return mesh.numVertices;
}

bool outsideSomeFace(const Mgc::MgcVector3& p, const ZYKmesh& hull)
{
    for (unsigned k = 0; k < hull.numFaces; ++k) {
        const MeshFace& face = hull.faces[k];
        if (face.numVertices == 0 || face.vertexIndices[0] >= hull.numVertices)
            continue;
        const Mgc::MgcVector3& q = hull.vertices[face.vertexIndices[0]];
        if ((p - q).Dot(hull.faceNormals[k]) > kOutsideTolerance)
            return true;
    }
    return false;
}

}  // namespace

unsigned sampleMeshVertices(const ZYKmesh* mesh, unsigned N, Mgc::MgcVector3* out)
{
    if (mesh == nullptr || mesh->vertices == nullptr || N == 0)
        return 0;
    const unsigned stride = mesh->numVertices / N;
    if (stride == 0)
        return copyAll(*mesh, out);
    for (unsigned i = 0; i < N; ++i)
        out[i] = mesh->vertices[i * stride];
    return N;
}

unsigned sampleMeshVertices(const ZYK_DFmesh* mesh, unsigned N, Mgc::MgcVector3* out)
{
    if (mesh == nullptr || mesh->vertices == nullptr || N == 0)
        return 0;
    const unsigned stride = mesh->numVertices / N;
    if (stride >= 2) {
        for (unsigned i = 0; i < N; ++i)
            out[i] = mesh->vertices[i * stride];
        return N;
    }
    // Interleave: the h even vertices 0, 2, ..., 2h-2, then odd ones. There
    // are h odd vertices, so at most 2h points can be supplied.
    const unsigned h = mesh->numVertices / 2;
    if (N > 2 * h)
        return copyAll(*mesh, out);
    for (unsigned i = 0; i < h; ++i)
        out[i] = mesh->vertices[2 * i];
    for (unsigned i = h; i < N; ++i)
        out[i] = mesh->vertices[2 * (i - h) + 1];
    return N;
}

unsigned sampleVerticesOutsideHull(const ZYK_DFmesh* mesh, const ZYKmesh* hull, unsigned N, Mgc::MgcVector3* out)
{
    if (mesh == nullptr || hull == nullptr || mesh->vertices == nullptr || N == 0 || hull->faces == nullptr ||
        hull->vertices == nullptr || hull->faceNormals == nullptr)
        return 0;
    std::vector<Mgc::MgcVector3> outside;
    for (unsigned i = 0; i < mesh->numVertices; ++i) {
        if (outsideSomeFace(mesh->vertices[i], *hull))
            outside.push_back(mesh->vertices[i]);
    }
    if (outside.empty())
        return 0;
    // With no more outside vertices than asked for, every one of them is kept
    // (a stride of 0 would repeat the first one N times).
    if (outside.size() <= N) {
        std::copy(outside.begin(), outside.end(), out);
        return static_cast<unsigned>(outside.size());
    }
    const std::size_t stride = outside.size() / N;
    for (unsigned i = 0; i < N; ++i)
        out[i] = outside[i * stride];
    return N;
}
