#pragma once
// Cut pieces built in code for the bridge and shard tests: engine meshes
// (ZYK_DFmesh) in world coordinates with chosen face flags and shading-set
// indices.

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/mesh/ZYK_DFmesh.h"

namespace pieces {

struct Destroy {
    void operator()(ZYK_DFmesh* m) const { destroyDFMesh(&m); }
};
using Piece = std::unique_ptr<ZYK_DFmesh, Destroy>;

// A piece of the given points and faces (no UVs), every face alive, flags
// and shading indices zero, placement identity.
inline Piece makePiece(const std::vector<Mgc::MgcVector3>& points, const std::vector<std::vector<unsigned>>& faces)
{
    Piece piece(allocateDFMesh(static_cast<unsigned>(points.size()), 0, static_cast<unsigned>(faces.size()), 0));
    for (unsigned i = 0; i < points.size(); ++i) piece->vertices[i] = piece->worldVertices[i] = points[i];
    for (unsigned f = 0; f < faces.size(); ++f) {
        DFmeshFace& face = piece->faces[f];
        face.resize(static_cast<unsigned>(faces[f].size()), 0);
        face.alive = 1;
        for (unsigned k = 0; k < faces[f].size(); ++k) face.vertexIndices[k] = faces[f][k];
        face.numVertices = static_cast<std::uint32_t>(faces[f].size());
    }
    piece->rotation = Mgc::MgcMatrix3::IDENTITY;
    piece->scale = Mgc::MgcVector3(1.0, 1.0, 1.0);
    return piece;
}

// The axis-aligned box [lo, hi], outward quads in the order -z, +z, -y, +x, +y, -x.
inline Piece box(const Mgc::MgcVector3& lo, const Mgc::MgcVector3& hi)
{
    return makePiece({{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                      {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}},
                     {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}});
}

}  // namespace pieces
