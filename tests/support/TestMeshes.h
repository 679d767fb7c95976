#pragma once
// Meshes built in code for the tests: corner lists of common solids and the
// mesh records made from them. Test fixtures only: production code never
// includes anything under tests/support/.
//
// Winding: every face runs counter-clockwise seen from outside, so Newell
// normals point out. Boxes number their corners by bits: corner i lies at
// hi.x when bit 0 of i is set (lo.x otherwise), hi.y for bit 1, hi.z for
// bit 2.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"

namespace support {

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;
using FaceList = std::vector<std::vector<uint32_t>>;

struct MeshDeleter {
    void operator()(ZYKmesh* m) const { destroyMesh(&m); }
};
struct DFMeshDeleter {
    void operator()(ZYK_DFmesh* m) const { destroyDFMesh(&m); }
};
using MeshPtr = std::unique_ptr<ZYKmesh, MeshDeleter>;
using DFMeshPtr = std::unique_ptr<ZYK_DFmesh, DFMeshDeleter>;

// A solid as corner lists.
struct Solid {
    std::vector<MgcVector3> points;
    FaceList faces;
};

// Newell's vector of a polygon: twice its vector area, along its normal.
inline MgcVector3 newellVector(const std::vector<MgcVector3>& corners)
{
    MgcVector3 n;
    for (size_t k = 0; k < corners.size(); ++k) {
        const MgcVector3& a = corners[k];
        const MgcVector3& b = corners[(k + 1) % corners.size()];
        n += MgcVector3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
    }
    return n;
}

// The unit normal of face f of the points (Newell's method).
inline MgcVector3 newellNormal(const std::vector<MgcVector3>& points, const std::vector<uint32_t>& face)
{
    std::vector<MgcVector3> corners;
    for (uint32_t i : face)
        corners.push_back(points[i]);
    MgcVector3 n = newellVector(corners);
    n.Unitize();
    return n;
}

// What a mesh record gets beyond its local and world vertices, its faces (UV
// index = vertex index) and its local and world face normals.
struct MeshFill {
    bool uvs = false;         // one UV per vertex, (x, y, 0)
    bool bounds = false;      // centre (the vertex mean) and radius about it
    bool placed = false;      // identity rotation and unit scale
    bool edgeCounts = false;  // every face's edge count = its corner count
};

// Centre (the mean of the points) and radius about it, local and world.
template <class Mesh>
void fillBounds(Mesh& mesh, const std::vector<MgcVector3>& points)
{
    MgcVector3 centre;
    for (const MgcVector3& p : points)
        centre += p;
    centre = centre / static_cast<double>(points.size());
    double radius = 0.0;
    for (const MgcVector3& p : points)
        radius = std::fmax(radius, (p - centre).Length());
    mesh.center = mesh.worldCenter = centre;
    mesh.radius = radius;
}

// A mesh as the host hands one over: identity placement, one UV per vertex.
inline constexpr MeshFill kPlacedWithUVs{.uvs = true, .placed = true};

// A mesh record of the corner lists. The caller owns it. A face with more
// corners than the record's face holds is refused (std::length_error).
inline ZYKmesh* makeMesh(const std::vector<MgcVector3>& points, const FaceList& faces, const MeshFill& fill = {})
{
    for (const auto& face : faces)
        if (face.size() > kMeshFaceMaxVertices)
            throw std::length_error("makeMesh: a face has more corners than a mesh face holds");
    const int numVertices = static_cast<int>(points.size());
    ZYKmesh* m = allocateMesh(numVertices, fill.uvs ? numVertices : 0, static_cast<int>(faces.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        m->vertices[i] = m->worldVertices[i] = points[i];
        if (fill.uvs)
            m->uvs[i] = MgcVector3(points[i].x, points[i].y, 0.0);
    }
    for (size_t f = 0; f < faces.size(); ++f) {
        MeshFace& face = m->faces[f];
        face.numVertices = static_cast<uint32_t>(faces[f].size());
        if (fill.edgeCounts)
            face.numEdges = face.numVertices;
        for (size_t k = 0; k < faces[f].size(); ++k)
            face.vertexIndices[k] = face.uvIndices[k] = faces[f][k];
        m->faceNormals[f] = m->worldFaceNormals[f] = newellNormal(points, faces[f]);
    }
    if (fill.bounds)
        fillBounds(*m, points);
    if (fill.placed) {
        m->rotation.SetIdentity();
        m->scale = MgcVector3(1, 1, 1);
    }
    return m;
}

inline ZYKmesh* makeMesh(const Solid& s, const MeshFill& fill = {})
{
    return makeMesh(s.points, s.faces, fill);
}

inline MeshPtr meshOf(const std::vector<MgcVector3>& points, const FaceList& faces, const MeshFill& fill = {})
{
    return MeshPtr(makeMesh(points, faces, fill));
}

inline MeshPtr meshOf(const Solid& s, const MeshFill& fill = {})
{
    return MeshPtr(makeMesh(s, fill));
}

// A cuttable mesh of the corner lists with `uvSets` UV sets (set k holds
// (x + k, y, 0) per vertex), edges numbered by corner, placed at identity.
// With `bounds`, the centre (vertex mean) and radius are filled too. The
// caller owns it.
inline ZYK_DFmesh* makeDFMesh(const std::vector<MgcVector3>& points, const FaceList& faces, unsigned uvSets = 1,
                              bool bounds = false)
{
    const unsigned numUVs = uvSets > 0 ? static_cast<unsigned>(points.size()) : 0;
    ZYK_DFmesh* mesh =
        allocateDFMesh(static_cast<unsigned>(points.size()), numUVs, static_cast<unsigned>(faces.size()), uvSets);
    for (unsigned i = 0; i < points.size(); ++i) {
        mesh->vertices[i] = mesh->worldVertices[i] = points[i];
        for (unsigned s = 0; s < uvSets; ++s) {
            MgcVector3* set = s == 0 ? mesh->uvs : mesh->extraUVs[s - 1];
            set[i] = MgcVector3(points[i].x + s, points[i].y, 0.0);
        }
    }
    for (unsigned f = 0; f < faces.size(); ++f) {
        DFmeshFace& face = mesh->faces[f];
        const unsigned n = static_cast<unsigned>(faces[f].size());
        face.resize(n, uvSets);
        face.alive = 1;
        for (unsigned k = 0; k < n; ++k) {
            face.vertexIndices[k] = face.uvIndices[k] = faces[f][k];
            for (unsigned s = 1; s < uvSets; ++s)
                face.extraUVIndices[s - 1][k] = faces[f][k];
            face.edges[k] = k;
        }
        face.numVertices = n;
        face.numEdges = n;
        mesh->faceNormals[f] = mesh->worldFaceNormals[f] = newellNormal(points, faces[f]);
    }
    mesh->rotation.SetIdentity();
    mesh->scale = MgcVector3(1, 1, 1);
    if (bounds)
        fillBounds(*mesh, points);
    return mesh;
}

inline ZYK_DFmesh* makeDFMesh(const Solid& s, unsigned uvSets = 1, bool bounds = false)
{
    return makeDFMesh(s.points, s.faces, uvSets, bounds);
}

inline DFMeshPtr dfMeshOf(const std::vector<MgcVector3>& points, const FaceList& faces, unsigned uvSets = 1,
                          bool bounds = false)
{
    return DFMeshPtr(makeDFMesh(points, faces, uvSets, bounds));
}

inline DFMeshPtr dfMeshOf(const Solid& s, unsigned uvSets = 1, bool bounds = false)
{
    return DFMeshPtr(makeDFMesh(s, uvSets, bounds));
}

// --- solids --------------------------------------------------------------------------

// Corners of the box [lo, hi] (numbered by bits, see above).
inline std::vector<MgcVector3> boxPoints(const MgcVector3& lo, const MgcVector3& hi)
{
    std::vector<MgcVector3> p;
    for (unsigned i = 0; i < 8; ++i)
        p.emplace_back((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
    return p;
}

// Corners of the box of half extents (hx, hy, hz) about the origin.
inline std::vector<MgcVector3> boxPoints(double hx, double hy, double hz)
{
    return boxPoints(MgcVector3(-hx, -hy, -hz), MgcVector3(hx, hy, hz));
}

// Corners of the cube of edge `size` whose lowest corner is `lowest`.
inline std::vector<MgcVector3> cubePoints(const MgcVector3& lowest = MgcVector3(), double size = 1.0)
{
    return boxPoints(lowest, lowest + MgcVector3(size, size, size));
}

// The six quads of a box whose corners start at index `base`.
inline FaceList boxFaces(uint32_t base = 0)
{
    FaceList f = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    for (auto& face : f)
        for (auto& i : face)
            i += base;
    return f;
}

inline Solid box(const MgcVector3& lo, const MgcVector3& hi)
{
    return {boxPoints(lo, hi), boxFaces()};
}

inline Solid unitCube()
{
    return box(MgcVector3(0, 0, 0), MgcVector3(1, 1, 1));
}

// The unit square in z = 0 as one quad facing +z.
inline Solid unitSquare()
{
    return {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}};
}

// The box [lo, hi] as a mesh record. The caller owns it.
inline ZYKmesh* makeBox(const MgcVector3& lo, const MgcVector3& hi, const MeshFill& fill = {})
{
    return makeMesh(box(lo, hi), fill);
}

// The cube of edge `edge` centred on c as a mesh record. The caller owns it.
inline ZYKmesh* makeCube(const MgcVector3& c = MgcVector3(0, 0, 0), double edge = 1.0, const MeshFill& fill = {})
{
    const MgcVector3 h(edge / 2, edge / 2, edge / 2);
    return makeBox(c - h, c + h, fill);
}

// Puts a mesh made about the origin where a body made from it will lie:
// the factories take the mesh where the host has it, in the world, and init
// then takes the position and rotation as the body frame in that space.
inline void placeMesh(ZYKmesh& mesh, const MgcVector3& position, const MgcMatrix3& rotation)
{
    for (uint32_t i = 0; i < mesh.numVertices; ++i)
        mesh.vertices[i] = mesh.worldVertices[i] = rotation * mesh.vertices[i] + position;
    for (uint32_t f = 0; f < mesh.numFaces; ++f)
        mesh.faceNormals[f] = mesh.worldFaceNormals[f] = rotation * mesh.faceNormals[f];
}

// A unit cube about c turned by `rotation`, placed as above. The caller owns it.
inline ZYKmesh* placedCube(const MgcVector3& c, const MgcMatrix3& rotation)
{
    ZYKmesh* mesh = makeCube();
    placeMesh(*mesh, c, rotation);
    return mesh;
}

// A unit cube whose lowest corner is `lowest`, owned (see cubePoints).
struct OwnedCube {
    ZYKmesh* m;
    explicit OwnedCube(const MgcVector3& lowest = MgcVector3()) : m(makeMesh(cubePoints(lowest), boxFaces())) {}
    ~OwnedCube() { destroyMesh(&m); }
    OwnedCube(const OwnedCube&) = delete;
    OwnedCube& operator=(const OwnedCube&) = delete;
};

// The 1 x 2 x 4 box from the origin (three distinct extents) and its centre.
inline Solid slab()
{
    return box(MgcVector3(0, 0, 0), MgcVector3(1, 2, 4));
}
inline const MgcVector3 kSlabCentre(0.5, 1.0, 2.0);

// The tetrahedron of the origin and the three unit points on the axes.
inline Solid cornerTetrahedron()
{
    return {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}}};
}

// Corners of the regular tetrahedron inscribed in the cube [-s, s]^3.
inline std::vector<MgcVector3> tetrahedronPoints(double s)
{
    return {MgcVector3(s, s, s), MgcVector3(s, -s, -s), MgcVector3(-s, s, -s), MgcVector3(-s, -s, s)};
}

// The prism over a counter-clockwise polygon in the xy plane (z of the
// outline ignored), from z0 to z1: the sides, then the bottom and the top.
inline Solid prism(const std::vector<MgcVector3>& outline, double z0, double z1)
{
    Solid s;
    const uint32_t n = static_cast<uint32_t>(outline.size());
    for (const MgcVector3& p : outline)
        s.points.emplace_back(p.x, p.y, z0);
    for (const MgcVector3& p : outline)
        s.points.emplace_back(p.x, p.y, z1);
    std::vector<uint32_t> bottom, top;
    for (uint32_t k = 0; k < n; ++k) {
        bottom.push_back(n - 1 - k);
        top.push_back(n + k);
        const uint32_t next = (k + 1) % n;
        s.faces.push_back({k, next, n + next, n + k});
    }
    s.faces.push_back(bottom);
    s.faces.push_back(top);
    return s;
}

// L-shaped prism of volume 3: the 2 x 2 square without its upper right
// quarter, over z in [0, 1].
inline Solid lPrism()
{
    return prism({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}, 0.0, 1.0);
}

// L-shaped prism of volume 5 whose hull has volume 7: the L (0,0) (3,0)
// (3,1) (1,1) (1,3) (0,3) over z in [0, 1].
inline Solid wideLPrism()
{
    return prism({{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}}, 0.0, 1.0);
}

// Several solids in one, each with its own vertices, in order.
inline Solid join(const std::vector<Solid>& parts)
{
    Solid s;
    for (const Solid& p : parts) {
        const uint32_t base = static_cast<uint32_t>(s.points.size());
        s.points.insert(s.points.end(), p.points.begin(), p.points.end());
        for (auto f : p.faces) {
            for (uint32_t& i : f)
                i += base;
            s.faces.push_back(f);
        }
    }
    return s;
}

// The solid a with b's faces added, b's points that equal one of a's first
// eight points taken by that point's index, the others appended.
inline Solid weldedToBox(Solid a, const Solid& b)
{
    std::vector<uint32_t> map;
    for (const MgcVector3& p : b.points) {
        uint32_t index = static_cast<uint32_t>(a.points.size());
        for (uint32_t i = 0; i < 8; ++i)
            if (a.points[i] == p)
                index = i;
        if (index == a.points.size())
            a.points.push_back(p);
        map.push_back(index);
    }
    for (const auto& f : b.faces) {
        std::vector<uint32_t> g;
        for (uint32_t i : f)
            g.push_back(map[i]);
        a.faces.push_back(g);
    }
    return a;
}

// Two unit cubes, [0,1]^3 and [1,2] x [1,2] x [0,1], sharing the vertices
// and the edge x = y = 1 by index: four faces meet along that edge.
inline Solid cubesSharingAnEdge()
{
    return weldedToBox(box(MgcVector3(0, 0, 0), MgcVector3(1, 1, 1)), box(MgcVector3(1, 1, 0), MgcVector3(2, 2, 1)));
}

// Every face split into the triangles of its fan.
inline Solid triangulated(const Solid& p)
{
    Solid t{p.points, {}};
    for (const auto& f : p.faces)
        for (size_t k = 1; k + 1 < f.size(); ++k)
            t.faces.push_back({f[0], f[k], f[k + 1]});
    return t;
}

// Every face turned inwards.
inline Solid reversed(const Solid& p)
{
    Solid r = p;
    for (auto& f : r.faces)
        std::reverse(f.begin(), f.end());
    return r;
}

// The unit cube about the origin without two opposite faces (z = +-0.5): a
// square tube, open at both ends.
inline Solid openTube()
{
    Solid s = box(MgcVector3(-0.5, -0.5, -0.5), MgcVector3(0.5, 0.5, 0.5));
    s.faces = {s.faces[0], s.faces[1], s.faces[2], s.faces[3]};
    return s;
}

// The unit cube about the origin without its top face (z = 0.5): its signed
// volume is 5/6 of the cube's, so only its open edges tell it from a solid.
inline Solid openCup()
{
    Solid s = box(MgcVector3(-0.5, -0.5, -0.5), MgcVector3(0.5, 0.5, 0.5));
    s.faces.pop_back();
    return s;
}

// A flat n x n grid of unit quads in the plane z = 0 (zero volume), facing +z.
inline Solid flatGrid(int n)
{
    Solid s;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            s.points.emplace_back(i, j, 0.0);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const uint32_t a = static_cast<uint32_t>(j * (n + 1) + i);
            s.faces.push_back({a, a + 1, a + n + 2, a + n + 1});
        }
    return s;
}

// Icosahedron on a sphere of the given radius about `centre`, subdivided
// `levels` times with new vertices pushed onto the sphere.
inline Solid icosphere(int levels, double radius, const MgcVector3& centre)
{
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    std::vector<MgcVector3> v = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                                 {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    for (auto& p : v)
        p.Unitize();
    FaceList f = {{0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                  {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                  {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    for (int l = 0; l < levels; ++l) {
        std::vector<std::pair<std::pair<uint32_t, uint32_t>, uint32_t>> cache;
        auto midpoint = [&](uint32_t a, uint32_t b) {
            const auto key = std::make_pair(std::min(a, b), std::max(a, b));
            for (const auto& e : cache)
                if (e.first == key)
                    return e.second;
            MgcVector3 m = (v[a] + v[b]) * 0.5;
            m.Unitize();
            v.push_back(m);
            cache.emplace_back(key, static_cast<uint32_t>(v.size() - 1));
            return static_cast<uint32_t>(v.size() - 1);
        };
        FaceList next;
        for (const auto& tri : f) {
            const uint32_t a = midpoint(tri[0], tri[1]);
            const uint32_t b = midpoint(tri[1], tri[2]);
            const uint32_t c = midpoint(tri[2], tri[0]);
            next.push_back({tri[0], a, c});
            next.push_back({tri[1], b, a});
            next.push_back({tri[2], c, b});
            next.push_back({a, b, c});
        }
        f = std::move(next);
    }
    // Orient every triangle outwards.
    for (auto& tri : f) {
        const MgcVector3 n = (v[tri[1]] - v[tri[0]]).Cross(v[tri[2]] - v[tri[0]]);
        if (n.Dot(v[tri[0]] + v[tri[1]] + v[tri[2]]) < 0.0)
            std::swap(tri[1], tri[2]);
    }
    Solid p;
    for (const auto& q : v)
        p.points.push_back(q * radius + centre);
    p.faces = std::move(f);
    return p;
}

// Deterministic points on a sphere (Fibonacci lattice rotated by a fixed
// irrational offset, so that no two share a latitude exactly).
inline std::vector<MgcVector3> spherePoints(uint32_t n, double radius = 1.0, const MgcVector3& centre = MgcVector3())
{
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
inline std::vector<MgcVector3> randomSpherePoints(uint32_t n, uint32_t seed)
{
    std::vector<MgcVector3> p;
    uint64_t state = seed * 2862933555777941757ULL + 3037000493ULL;
    auto next = [&]() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    while (p.size() < n) {
        MgcVector3 q(2.0 * next() - 1.0, 2.0 * next() - 1.0, 2.0 * next() - 1.0);
        const double l = q.Length();
        if (l < 1e-3 || l > 1.0)
            continue;
        p.push_back(q / l);
    }
    return p;
}

}  // namespace support
