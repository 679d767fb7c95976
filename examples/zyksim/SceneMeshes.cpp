/*
 * Builds a closed sphere mesh by listing vertices ring by ring from the pole at -z to the pole at
 * +z, joining them into faces, then copying both lists into a newly allocated mesh. The face loops
 * depend on that vertex order: 0 is the lower pole, ring i starts at 1 + (i - 1) * segments, and
 * the upper pole comes last.
 */
#include "examples/zyksim/SceneMeshes.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "geometry/math/Constants.h"
#include "geometry/mesh/ZYKmesh.h"

using Mgc::MgcVector3;

ZYKmesh* makeSphereMesh(double r, int rings, int segments, const MgcVector3& c)
{
    if (rings < 2 || segments < 3)
        return nullptr;
    std::vector<MgcVector3> v;
    v.push_back(c + MgcVector3(0, 0, -r));
    for (int i = 1; i < rings; ++i) {
        // Latitude between the poles: with 4 rings, i = 1, 2, 3 give -45, 0 and 45 degrees.
        const double t = zyk::kPi * i / rings - zyk::kPi / 2;
        for (int j = 0; j < segments; ++j) {
            const double p = 2 * zyk::kPi * j / segments;
            v.push_back(c + MgcVector3(r * std::cos(t) * std::cos(p), r * std::cos(t) * std::sin(p), r * std::sin(t)));
        }
    }
    v.push_back(c + MgcVector3(0, 0, r));
    const uint32_t top = static_cast<uint32_t>(v.size() - 1);
    const uint32_t n = static_cast<uint32_t>(segments);
    std::vector<std::vector<uint32_t>> f;
    // The next corner comes before the current one, so this fan faces down, away from the centre.
    for (uint32_t j = 0; j < n; ++j)
        f.push_back({0, 1 + (j + 1) % n, 1 + j});
    for (uint32_t i = 0; i + 2 < static_cast<uint32_t>(rings); ++i)
        for (uint32_t j = 0; j < n; ++j) {
            // The modulo closes the ring: with n = 4, i = 0, j = 3 the quad is 4, 1, 5, 8.
            const uint32_t a = 1 + i * n + j;
            const uint32_t b = 1 + i * n + (j + 1) % n;
            f.push_back({a, b, b + n, a + n});
        }
    const uint32_t last = 1 + (static_cast<uint32_t>(rings) - 2) * n;
    for (uint32_t j = 0; j < n; ++j)
        f.push_back({top, last + j, last + (j + 1) % n});

    ZYKmesh* m = allocateMesh(static_cast<int>(v.size()), static_cast<int>(f.size()));
    if (!m)
        return nullptr;
    for (size_t i = 0; i < v.size(); ++i)
        m->vertices[i] = v[i];
    for (size_t k = 0; k < f.size(); ++k) {
        MeshFace& face = m->faces[k];
        face.numVertices = static_cast<uint32_t>(f[k].size());
        face.numEdges = face.numVertices;
        for (size_t q = 0; q < f[k].size(); ++q)
            face.vertexIndices[q] = f[k][q];
        MgcVector3 normal = (v[f[k][1]] - v[f[k][0]]).Cross(v[f[k][2]] - v[f[k][0]]);
        normal.Unitize();
        m->faceNormals[k] = normal;
    }
    return m;
}
