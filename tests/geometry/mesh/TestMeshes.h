/*
 * Builds polyhedra as plain vertex and face lists and turns them into engine meshes for tests. The
 * shape functions return a Polyhedron, which triangulated and reversed can rework before makeMesh
 * or makeDFMesh copies it into an allocated mesh and derives normals, centre and radius. Face
 * winding carries through the whole path: corners listed counter-clockwise seen from outside give
 * outward normals. The returned smart pointers own the meshes and release them through the
 * matching destroy function.
 */
#pragma once

// Small closed meshes built in code for the mesh tests.

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"

namespace testmeshes {

using Mgc::MgcVector3;
using FaceList = std::vector<std::vector<unsigned>>;

// Each face lists indices into vertices, in winding order. Faces may have different corner counts,
// and nothing here checks that the indices are in range.
struct Polyhedron {
    std::vector<MgcVector3> vertices;
    FaceList faces;
};

struct MeshDeleter {
    // The destroy function takes the address of a pointer, so it gets the address of the local
    // parameter; the unique_ptr itself does not see a change made through it.
    void operator()(ZYKmesh* m) const { destroyMesh(&m); }
};
struct DFMeshDeleter {
    void operator()(ZYK_DFmesh* m) const { destroyDFMesh(&m); }
};
using MeshPtr = std::unique_ptr<ZYKmesh, MeshDeleter>;
using DFMeshPtr = std::unique_ptr<ZYK_DFmesh, DFMeshDeleter>;

// Sums a term per edge (Newell's method), so it uses all corners and does not depend on the first
// three being well spread. For the cube face {4, 5, 7, 6} at z = 1 the terms add up to (0, 0, 2),
// which normalises to (0, 0, 1), the outward side. Reversing the corners flips the sign.
inline MgcVector3 newellNormal(const std::vector<MgcVector3>& v, const std::vector<unsigned>& f)
{
    MgcVector3 n;
    for (size_t k = 0; k < f.size(); ++k) {
        const MgcVector3& a = v[f[k]];
        // The modulo closes the loop, pairing the last corner with the first.
        const MgcVector3& b = v[f[(k + 1) % f.size()]];
        n += MgcVector3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x),
                        (a.x - b.x) * (a.y + b.y));
    }
    n.Unitize();
    return n;
}

// Local arrays, outward face normals, centre (vertex mean) and radius filled;
// world arrays equal to the local ones.
inline MeshPtr makeMesh(const Polyhedron& p)
{
    // Needs at least one vertex, since the mean below divides by the vertex count.
    MeshPtr mesh(allocateMesh(static_cast<int>(p.vertices.size()), static_cast<int>(p.faces.size())));
    MgcVector3 centre;
    for (size_t i = 0; i < p.vertices.size(); ++i) {
        mesh->vertices[i] = p.vertices[i];
        mesh->worldVertices[i] = p.vertices[i];
        centre += p.vertices[i];
    }
    centre = centre / static_cast<double>(p.vertices.size());
    double radius = 0.0;
    // The radius is measured from the vertex mean, so it can be computed only after the mean is
    // complete. For the unit cube the mean is (0.5, 0.5, 0.5) and the radius sqrt(0.75).
    for (const MgcVector3& v : p.vertices)
        radius = std::fmax(radius, (v - centre).Length());
    for (size_t f = 0; f < p.faces.size(); ++f) {
        MeshFace& face = mesh->faces[f];
        face.numVertices = static_cast<unsigned>(p.faces[f].size());
        for (size_t k = 0; k < p.faces[f].size(); ++k)
            face.vertexIndices[k] = p.faces[f][k];
        mesh->faceNormals[f] = newellNormal(p.vertices, p.faces[f]);
        mesh->worldFaceNormals[f] = mesh->faceNormals[f];
    }
    mesh->center = centre;
    mesh->worldCenter = centre;
    mesh->radius = radius;
    return mesh;
}

inline DFMeshPtr makeDFMesh(const Polyhedron& p)
{
    // The two zeros ask for no UV coordinates and no UV sets; the faces still get one array of UV
    // indices, filled with zeros below.
    DFMeshPtr mesh(allocateDFMesh(static_cast<unsigned>(p.vertices.size()), 0,
                                  static_cast<unsigned>(p.faces.size()), 0));
    MgcVector3 centre;
    for (size_t i = 0; i < p.vertices.size(); ++i) {
        mesh->vertices[i] = p.vertices[i];
        mesh->worldVertices[i] = p.vertices[i];
        centre += p.vertices[i];
    }
    centre = centre / static_cast<double>(p.vertices.size());
    double radius = 0.0;
    for (const MgcVector3& v : p.vertices)
        radius = std::fmax(radius, (v - centre).Length());
    for (size_t f = 0; f < p.faces.size(); ++f) {
        DFmeshFace& face = mesh->faces[f];
        // A freshly allocated face has no index arrays, so resize must come before the writes. It
        // also resets the corner count, which is why numVertices is set after it.
        face.resize(static_cast<unsigned>(p.faces[f].size()), 1);
        face.numVertices = static_cast<unsigned>(p.faces[f].size());
        for (size_t k = 0; k < p.faces[f].size(); ++k) {
            face.vertexIndices[k] = p.faces[f][k];
            face.uvIndices[k] = 0;
        }
        // Faces come out of allocateDFMesh with alive at 0 and resize leaves that value alone, so
        // it has to be set here.
        face.alive = 1;
        mesh->faceNormals[f] = newellNormal(p.vertices, p.faces[f]);
        mesh->worldFaceNormals[f] = mesh->faceNormals[f];
    }
    mesh->center = centre;
    mesh->worldCenter = centre;
    mesh->radius = radius;
    return mesh;
}

// Axis-aligned box [lo, hi] with quads wound counter-clockwise seen from
// outside. Vertex i has x = hi.x when bit 0 is set, y when bit 1, z when bit 2.
inline Polyhedron box(const MgcVector3& lo, const MgcVector3& hi)
{
    Polyhedron p;
    for (unsigned i = 0; i < 8; ++i)
        p.vertices.emplace_back((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
    // The faces come in the order low x, high x, low y, high y, low z, high z. The first, {0, 4,
    // 6, 2}, holds the indices with bit 0 clear, so its corners all have x = lo.x.
    p.faces = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    return p;
}

inline Polyhedron unitCube() { return box(MgcVector3(0, 0, 0), MgcVector3(1, 1, 1)); }

inline Polyhedron tetrahedron()
{
    Polyhedron p;
    p.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The first three faces lie in the coordinate planes and the last is the slanted one; the
    // windings make the normals point away from the solid.
    p.faces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    return p;
}

// Every face split into the triangles of its fan.
inline Polyhedron triangulated(const Polyhedron& p)
{
    Polyhedron t{p.vertices, {}};
    // A face of n corners gives n - 2 triangles: {0, 4, 6, 2} becomes {0, 4, 6} and {0, 6, 2}. The
    // fan keeps the winding but covers the face correctly only if it is convex. Writing k + 1 <
    // size avoids unsigned wraparound on an empty face.
    for (const auto& f : p.faces)
        for (size_t k = 1; k + 1 < f.size(); ++k)
            t.faces.push_back({f[0], f[k], f[k + 1]});
    return t;
}

// Reversing the corner order turns the normals inwards while the vertices stay as they are.
inline Polyhedron reversed(const Polyhedron& p)
{
    Polyhedron r = p;
    for (auto& f : r.faces)
        std::reverse(f.begin(), f.end());
    return r;
}

// Icosahedron on a sphere of the given radius about `centre`, subdivided
// `levels` times with new vertices pushed onto the sphere.
inline Polyhedron icosphere(int levels, double radius, const MgcVector3& centre)
{
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    std::vector<MgcVector3> v = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                                 {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                                 {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (auto& p : v)
        p.Unitize();
    FaceList f = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                  {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                  {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                  {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    // Each level turns a triangle into four, so the face count is 20, 80, 320 and so on, and the
    // vertex count 12, 42, 162.
    for (int l = 0; l < levels; ++l) {
        std::vector<std::pair<std::pair<unsigned, unsigned>, unsigned>> cache;
        auto midpoint = [&](unsigned a, unsigned b) {
            // Neighbouring triangles meet the same edge in opposite directions. Ordering the pair
            // makes (5, 0) and (0, 5) one key, so they share a single midpoint and the mesh stays
            // closed.
            const auto key = std::make_pair(std::min(a, b), std::max(a, b));
            for (const auto& e : cache)
                if (e.first == key)
                    return e.second;
            MgcVector3 m = (v[a] + v[b]) * 0.5;
            m.Unitize();
            v.push_back(m);
            cache.emplace_back(key, static_cast<unsigned>(v.size() - 1));
            return static_cast<unsigned>(v.size() - 1);
        };
        FaceList next;
        for (const auto& tri : f) {
            const unsigned a = midpoint(tri[0], tri[1]);
            const unsigned b = midpoint(tri[1], tri[2]);
            const unsigned c = midpoint(tri[2], tri[0]);
            next.push_back({tri[0], a, c});
            next.push_back({tri[1], b, a});
            next.push_back({tri[2], c, b});
            next.push_back({a, b, c});
        }
        f = std::move(next);
    }
    // Orient every triangle outwards.
    for (auto& tri : f) {
        // The sphere is still centred on the origin here, so the sum of the corners points
        // outwards and a negative dot product means an inward winding. The test would not hold
        // after the shift by centre below.
        const MgcVector3 n = (v[tri[1]] - v[tri[0]]).Cross(v[tri[2]] - v[tri[0]]);
        if (n.Dot(v[tri[0]] + v[tri[1]] + v[tri[2]]) < 0.0)
            std::swap(tri[1], tri[2]);
    }
    Polyhedron p;
    for (const auto& q : v)
        p.vertices.push_back(q * radius + centre);
    p.faces = std::move(f);
    return p;
}

} // namespace testmeshes
