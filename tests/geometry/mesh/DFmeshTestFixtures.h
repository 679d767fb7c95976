#pragma once

#include <vector>

#include "geometry/mesh/ZYK_DFmesh.h"

namespace dfmesh_fixtures {

// A cuttable mesh from corner lists: one UV per vertex in every set (set s
// holds (x + s, y, 0)), placed at identity (world = local, scale 1), face
// normals by Newell's method, edges numbered by corner.
inline ZYK_DFmesh* makeMesh(const std::vector<Mgc::MgcVector3>& points,
                            const std::vector<std::vector<unsigned>>& faces, unsigned numUVSets)
{
    const unsigned numUVs = numUVSets > 0 ? static_cast<unsigned>(points.size()) : 0;
    ZYK_DFmesh* mesh = allocateDFMesh(static_cast<unsigned>(points.size()), numUVs,
                                      static_cast<unsigned>(faces.size()), numUVSets);
    for (unsigned i = 0; i < points.size(); ++i) {
        mesh->vertices[i] = points[i];
        mesh->worldVertices[i] = points[i];
        for (unsigned s = 0; s < numUVSets; ++s) {
            Mgc::MgcVector3* set = s == 0 ? mesh->uvs : mesh->extraUVs[s - 1];
            set[i] = Mgc::MgcVector3(points[i][0] + s, points[i][1], 0.0);
        }
    }
    for (unsigned f = 0; f < faces.size(); ++f) {
        DFmeshFace& face = mesh->faces[f];
        const unsigned n = static_cast<unsigned>(faces[f].size());
        face.resize(n, numUVSets);
        face.alive = 1;
        Mgc::MgcVector3 normal;
        for (unsigned k = 0; k < n; ++k) {
            const unsigned index = faces[f][k];
            face.vertexIndices[k] = index;
            face.uvIndices[k] = index;
            for (unsigned s = 1; s < numUVSets; ++s) {
                face.extraUVIndices[s - 1][k] = index;
            }
            face.edges[k] = k;
            const Mgc::MgcVector3& a = points[index];
            const Mgc::MgcVector3& b = points[faces[f][(k + 1) % n]];
            normal += Mgc::MgcVector3((a[1] - b[1]) * (a[2] + b[2]), (a[2] - b[2]) * (a[0] + b[0]),
                                      (a[0] - b[0]) * (a[1] + b[1]));
        }
        face.numVertices = n;
        face.numEdges = n;
        normal.Unitize();
        mesh->faceNormals[f] = normal;
        mesh->worldFaceNormals[f] = normal;
    }
    for (int k = 0; k < 3; ++k) {
        mesh->rotation(k, k) = 1.0;
        mesh->scale[k] = 1.0;
    }
    return mesh;
}

// The unit square in z = 0 as one quad facing +z.
inline ZYK_DFmesh* makeSquare(unsigned numUVSets)
{
    return makeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}, numUVSets);
}

// The unit cube [0,1]^3 with outward faces.
inline ZYK_DFmesh* makeCube(unsigned numUVSets)
{
    return makeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
                    {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}},
                    numUVSets);
}

}  // namespace dfmesh_fixtures
