#pragma once
// Small meshes built in code for the mesh, hull and collision tests.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/MassProperties.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"

namespace hulltest {

using Mgc::MgcVector3;
using FaceList = std::vector<std::vector<uint32_t>>;

// Newell normal of a polygon, made unit.
inline MgcVector3 newellNormal(const std::vector<MgcVector3>& v, const std::vector<uint32_t>& f) {
    MgcVector3 n;
    for (size_t i = 0; i < f.size(); ++i) {
        const MgcVector3& a = v[f[i]];
        const MgcVector3& b = v[f[(i + 1) % f.size()]];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    n.Unitize();
    return n;
}

// A ZYKmesh whose world data equal its local data; UV index = vertex index
// when withUVs.
inline ZYKmesh* makeMesh(const std::vector<MgcVector3>& v, const FaceList& faces, bool withUVs = false) {
    ZYKmesh* m = allocateMesh(static_cast<int>(v.size()), static_cast<int>(faces.size()));
    for (size_t i = 0; i < v.size(); ++i) m->vertices[i] = m->worldVertices[i] = v[i];
    for (size_t f = 0; f < faces.size(); ++f) {
        m->faces[f].numVertices = static_cast<uint32_t>(faces[f].size());
        for (size_t k = 0; k < faces[f].size(); ++k) {
            m->faces[f].vertexIndices[k] = faces[f][k];
            m->faces[f].uvIndices[k] = faces[f][k];
        }
        m->faceNormals[f] = m->worldFaceNormals[f] = newellNormal(v, faces[f]);
    }
    if (withUVs) {
        m->numUVs = static_cast<uint32_t>(v.size());
        m->uvs = new MgcVector3[v.size()];
    }
    return m;
}

inline ZYK_DFmesh* makeDFMesh(const std::vector<MgcVector3>& v, const FaceList& faces) {
    ZYK_DFmesh* m = allocateDFMesh(static_cast<unsigned>(v.size()), 0, static_cast<unsigned>(faces.size()), 0);
    for (size_t i = 0; i < v.size(); ++i) m->vertices[i] = m->worldVertices[i] = v[i];
    for (size_t f = 0; f < faces.size(); ++f) {
        DFmeshFace& face = m->faces[f];
        face.resize(static_cast<unsigned>(faces[f].size()), 1);
        face.alive = 1;
        for (size_t k = 0; k < faces[f].size(); ++k) {
            face.vertexIndices[k] = faces[f][k];
            face.uvIndices[k] = 0;
        }
        face.numVertices = static_cast<uint32_t>(faces[f].size());
        m->faceNormals[f] = m->worldFaceNormals[f] = newellNormal(v, faces[f]);
    }
    return m;
}

// Axis-aligned cube of edge `size` with its lowest corner at `origin`;
// vertex i = x + 2y + 4z; six quads counter-clockwise seen from outside.
inline std::vector<MgcVector3> cubeVertices(const MgcVector3& origin = MgcVector3(), double size = 1.0) {
    std::vector<MgcVector3> v;
    for (int i = 0; i < 8; ++i)
        v.push_back(origin + MgcVector3((i & 1) ? size : 0.0, (i & 2) ? size : 0.0, (i & 4) ? size : 0.0));
    return v;
}

inline FaceList cubeFaces(uint32_t base = 0) {
    FaceList f = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    for (auto& face : f)
        for (auto& i : face) i += base;
    return f;
}

inline ZYKmesh* makeCube(const MgcVector3& origin = MgcVector3(), double size = 1.0, bool withUVs = false) {
    return makeMesh(cubeVertices(origin, size), cubeFaces(), withUVs);
}

// Deterministic points on the unit sphere (Fibonacci lattice rotated by a
// fixed irrational offset, so that no two share a latitude exactly).
inline std::vector<MgcVector3> spherePoints(uint32_t n, double radius = 1.0, const MgcVector3& centre = MgcVector3()) {
    std::vector<MgcVector3> p;
    const double golden = 3.883222077450933;  // pi (3 - sqrt 5)
    for (uint32_t i = 0; i < n; ++i) {
        const double z = 1.0 - (2.0 * i + 1.0) / n;
        const double r = std::sqrt(1.0 - z * z);
        const double phi = golden * i + 0.1;
        p.push_back(centre + MgcVector3(r * std::cos(phi), r * std::sin(phi), z) * radius);
    }
    return p;
}

// Pseudo-random points on the unit sphere from a small linear congruential
// generator (independent of the engine's shared random sequence).
inline std::vector<MgcVector3> randomSpherePoints(uint32_t n, uint32_t seed) {
    std::vector<MgcVector3> p;
    uint64_t state = seed * 2862933555777941757ULL + 3037000493ULL;
    auto next = [&]() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    while (p.size() < n) {
        MgcVector3 q(2.0 * next() - 1.0, 2.0 * next() - 1.0, 2.0 * next() - 1.0);
        const double l = q.Length();
        if (l < 1e-3 || l > 1.0) continue;
        p.push_back(q / l);
    }
    return p;
}

// Facts about a hull: every edge shared by exactly two faces running it in
// opposite directions, Euler characteristic, worst height of a point above a
// face plane, and whether every face runs counter-clockwise about its normal.
struct HullFacts {
    bool closed = true;
    bool consistentWinding = true;
    bool counterClockwise = true;
    int euler = 0;
    size_t edges = 0;
    double volume = 0.0;
};

inline HullFacts hullFacts(const ZYKmesh* h) {
    HullFacts facts;
    std::map<std::pair<uint32_t, uint32_t>, int> directed;
    for (uint32_t f = 0; f < h->numFaces; ++f) {
        const MeshFace& face = h->faces[f];
        MgcVector3 turn;
        for (uint32_t k = 0; k < face.numVertices; ++k) {
            const uint32_t a = face.vertexIndices[k], b = face.vertexIndices[(k + 1) % face.numVertices];
            directed[{a, b}] += 1;
            const MgcVector3& p1 = h->vertices[a];
            const MgcVector3& p2 = h->vertices[b];
            const MgcVector3& p3 = h->vertices[face.vertexIndices[(k + 2) % face.numVertices]];
            turn += (p2 - p1).Cross(p3 - p2);
        }
        if (turn.Dot(h->faceNormals[f]) <= 0.0) facts.counterClockwise = false;
    }
    for (const auto& [e, count] : directed) {
        if (count != 1) facts.consistentWinding = false;
        auto back = directed.find({e.second, e.first});
        if (back == directed.end() || back->second != 1) facts.closed = false;
    }
    facts.edges = directed.size() / 2;
    facts.euler = static_cast<int>(h->numVertices) - static_cast<int>(facts.edges) + static_cast<int>(h->numFaces);
    facts.volume = computeMeshVolume(*h);
    return facts;
}

// Largest height of any point above any face plane of the hull.
inline double worstHeightAbove(const ZYKmesh* h, const std::vector<MgcVector3>& points) {
    double worst = -1e300;
    for (uint32_t f = 0; f < h->numFaces; ++f) {
        const MgcVector3& c = h->vertices[h->faces[f].vertexIndices[0]];
        for (const MgcVector3& p : points) worst = std::max(worst, (p - c).Dot(h->faceNormals[f]));
    }
    return worst;
}

}  // namespace hulltest
