#pragma once
// Cut parts built in code for the bridge and shard tests: engine meshes
// (ZYK_DFmesh) in world coordinates with chosen face flags and shading-set
// indices.

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/mesh/ZYK_DFmesh.h"

namespace cutparts {

struct Destroy {
    void operator()(ZYK_DFmesh* m) const { destroyDFMesh(&m); }
};
using Part = std::unique_ptr<ZYK_DFmesh, Destroy>;

// A part of the given points and faces (no UVs), every face alive, flags
// and shading indices zero, placement identity.
inline Part makePart(const std::vector<Mgc::MgcVector3>& points, const std::vector<std::vector<unsigned>>& faces)
{
    Part part(allocateDFMesh(static_cast<unsigned>(points.size()), 0, static_cast<unsigned>(faces.size()), 0));
    for (unsigned i = 0; i < points.size(); ++i)
        part->vertices[i] = part->worldVertices[i] = points[i];
    for (unsigned f = 0; f < faces.size(); ++f) {
        DFmeshFace& face = part->faces[f];
        face.resize(static_cast<unsigned>(faces[f].size()), 0);
        face.alive = 1;
        for (unsigned k = 0; k < faces[f].size(); ++k)
            face.vertexIndices[k] = faces[f][k];
        face.numVertices = static_cast<std::uint32_t>(faces[f].size());
    }
    part->rotation = Mgc::MgcMatrix3::IDENTITY;
    part->scale = Mgc::MgcVector3(1.0, 1.0, 1.0);
    return part;
}

// The axis-aligned box [lo, hi], outward quads in the order -z, +z, -y, +x, +y, -x.
inline Part box(const Mgc::MgcVector3& lo, const Mgc::MgcVector3& hi)
{
    return makePart({{lo.x, lo.y, lo.z},
                     {hi.x, lo.y, lo.z},
                     {hi.x, hi.y, lo.z},
                     {lo.x, hi.y, lo.z},
                     {lo.x, lo.y, hi.z},
                     {hi.x, lo.y, hi.z},
                     {hi.x, hi.y, hi.z},
                     {lo.x, hi.y, hi.z}},
                    {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}});
}

}  // namespace cutparts
