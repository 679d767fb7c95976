#pragma once
// Small engine meshes built in code for the body tests.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcQuaternion.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/ZYKmesh.h"
#include "geometry/math/Constants.h"

#include <cmath>

namespace testmesh {

using Mgc::MgcVector3;

// A mesh of the given vertices and polygons (corner lists), with face
// normals from the first three corners. The caller deletes it.
inline ZYKmesh* makeMesh(const std::vector<MgcVector3>& vertices, const std::vector<std::vector<uint32_t>>& faces)
{
    ZYKmesh* m = allocateMesh(static_cast<int>(vertices.size()), static_cast<int>(faces.size()));
    for (size_t i = 0; i < vertices.size(); ++i) m->vertices[i] = vertices[i];
    for (size_t f = 0; f < faces.size(); ++f) {
        MeshFace& face = m->faces[f];
        face.numVertices = static_cast<uint32_t>(faces[f].size());
        face.numEdges = face.numVertices;
        for (size_t k = 0; k < faces[f].size(); ++k) face.vertexIndices[k] = faces[f][k];
        const MgcVector3& a = vertices[faces[f][0]];
        const MgcVector3& b = vertices[faces[f][1]];
        const MgcVector3& c = vertices[faces[f][2]];
        MgcVector3 n = (b - a).Cross(c - a);
        n.Unitize();
        m->faceNormals[f] = n;
    }
    return m;
}

// Axis-aligned box from lo to hi, quads counter-clockwise seen from outside.
inline ZYKmesh* makeBox(const MgcVector3& lo, const MgcVector3& hi)
{
    std::vector<MgcVector3> v = {
        {lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
        {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z},
    };
    return makeMesh(v, {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}});
}

// Unit cube centred on c.
inline ZYKmesh* makeCube(const MgcVector3& c = MgcVector3(0, 0, 0), double edge = 1.0)
{
    const MgcVector3 h(edge / 2, edge / 2, edge / 2);
    return makeBox(c - h, c + h);
}

// The cube without two opposite faces: a square tube, open at both ends.
inline ZYKmesh* makeOpenTube()
{
    std::vector<MgcVector3> v = {
        {-0.5, -0.5, -0.5}, {0.5, -0.5, -0.5}, {0.5, 0.5, -0.5}, {-0.5, 0.5, -0.5},
        {-0.5, -0.5, 0.5},  {0.5, -0.5, 0.5},  {0.5, 0.5, 0.5},  {-0.5, 0.5, 0.5},
    };
    return makeMesh(v, {{0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}});
}

// The cube without its top face, centred on the origin: its signed volume
// is 5/6 of the cube's, so only its open edges tell it from a solid.
inline ZYKmesh* makeOpenCup()
{
    std::vector<MgcVector3> v = {
        {-0.5, -0.5, -0.5}, {0.5, -0.5, -0.5}, {0.5, 0.5, -0.5}, {-0.5, 0.5, -0.5},
        {-0.5, -0.5, 0.5},  {0.5, -0.5, 0.5},  {0.5, 0.5, 0.5},  {-0.5, 0.5, 0.5},
    };
    return makeMesh(v, {{0, 3, 2, 1}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}});
}

// A flat n x n grid of quads in the plane z = 0 (zero volume).
inline ZYKmesh* makeFlatGrid(int n)
{
    std::vector<MgcVector3> v;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) v.emplace_back(i, j, 0.0);
    std::vector<std::vector<uint32_t>> f;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const uint32_t a = j * (n + 1) + i;
            f.push_back({a, a + 1, a + n + 2, a + n + 1});
        }
    return makeMesh(v, f);
}

// An L-shaped prism: the L (0,0) (3,0) (3,1) (1,1) (1,3) (0,3) of area 5,
// extruded over z in [0, 1]. Its hull has volume 7.
inline ZYKmesh* makeLPrism()
{
    const double xy[6][2] = {{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}};
    std::vector<MgcVector3> v;
    for (int k = 0; k < 2; ++k)
        for (const auto& p : xy) v.emplace_back(p[0], p[1], k);
    std::vector<std::vector<uint32_t>> f = {{5, 4, 3, 2, 1, 0}, {6, 7, 8, 9, 10, 11}};
    for (uint32_t i = 0; i < 6; ++i) {
        const uint32_t j = (i + 1) % 6;
        f.push_back({i, j, j + 6, i + 6});
    }
    return makeMesh(v, f);
}

// A closed UV sphere of radius r about c with the given rings and segments
// (2 + (rings - 1) * segments vertices).
inline ZYKmesh* makeSphere(double r, int rings, int segments, const MgcVector3& c = MgcVector3(0, 0, 0))
{
    std::vector<MgcVector3> v;
    v.push_back(c + MgcVector3(0, 0, -r));
    for (int i = 1; i < rings; ++i) {
        const double t = zyk::kPi * i / rings - zyk::kPi / 2;
        for (int j = 0; j < segments; ++j) {
            const double p = 2 * zyk::kPi * j / segments;
            v.push_back(c + MgcVector3(r * std::cos(t) * std::cos(p), r * std::cos(t) * std::sin(p), r * std::sin(t)));
        }
    }
    v.push_back(c + MgcVector3(0, 0, r));
    const uint32_t top = static_cast<uint32_t>(v.size() - 1);
    std::vector<std::vector<uint32_t>> f;
    for (int j = 0; j < segments; ++j) f.push_back({0, 1 + (uint32_t)(j + 1) % segments, 1 + (uint32_t)j});
    for (int i = 0; i + 2 < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const uint32_t a = 1 + i * segments + j;
            const uint32_t b = 1 + i * segments + (j + 1) % segments;
            f.push_back({a, b, b + segments, a + segments});
        }
    const uint32_t last = 1 + (rings - 2) * segments;
    for (int j = 0; j < segments; ++j) f.push_back({top, last + j, last + (uint32_t)(j + 1) % segments});
    return makeMesh(v, f);
}

// Rotation from an axis (made unit) and an angle.
inline Mgc::MgcMatrix3 rotationAbout(MgcVector3 axis, double angle)
{
    axis.Unitize();
    Mgc::MgcMatrix3 r;
    r.FromAxisAngle(axis, angle);
    return r;
}

inline Mgc::MgcMatrix3 identity() { return Mgc::MgcMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1); }

// A unit cube in the place a body made from it will have: the factories
// take the mesh where the host has it, in the world, and init moves it into
// the body's frame.
inline ZYKmesh* placedCube(const Mgc::MgcVector3& c, const Mgc::MgcMatrix3& rotation)
{
    ZYKmesh* mesh = makeCube();
    for (uint32_t i = 0; i < mesh->numVertices; ++i)
        mesh->vertices[i] = rotation * mesh->vertices[i] + c;
    for (uint32_t f = 0; f < mesh->numFaces; ++f)
        mesh->faceNormals[f] = rotation * mesh->faceNormals[f];
    return mesh;
}

}  // namespace testmesh

#include <random>

namespace testmesh {

// Random placements for round trips: position in [-10, 10]^3, a rotation
// about a random axis, scale components in [0.5, 2].
struct Placement {
    Mgc::MgcVector3 p;
    Mgc::MgcMatrix3 R;
    Mgc::MgcVector3 S;
};

inline std::vector<Placement> randomPlacements(int count, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> pos(-10.0, 10.0);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> angle(-3.0, 3.0);
    std::uniform_real_distribution<double> scale(0.5, 2.0);
    std::vector<Placement> out;
    for (int i = 0; i < count; ++i) {
        Placement pl;
        pl.p = MgcVector3(pos(gen), pos(gen), pos(gen));
        pl.R = rotationAbout(MgcVector3(unit(gen), unit(gen), unit(gen) + 0.1), angle(gen));
        pl.S = MgcVector3(scale(gen), scale(gen), scale(gen));
        out.push_back(pl);
    }
    return out;
}

// Distance from p to the nearest of the points.
inline double distanceToNearest(const MgcVector3& p, const MgcVector3* points, uint32_t count)
{
    double best = 1e300;
    for (uint32_t i = 0; i < count; ++i) best = std::min(best, (p - points[i]).Length());
    return best;
}

// Entry (r, c) of the matrix within tol of the diagonal matrix d.
inline bool nearDiagonal(const Mgc::MgcMatrix3& m, const MgcVector3& d, double tol)
{
    const double diag[3] = {d.x, d.y, d.z};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (std::fabs(m(r, c) - (r == c ? diag[r] : 0.0)) > tol) return false;
    return true;
}

}  // namespace testmesh
