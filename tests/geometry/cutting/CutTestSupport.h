#pragma once
// Fixtures and measurements shared by the plane-cutter tests: meshes built in
// code, a cut through the wrappers as the cut driver makes it, and the facts
// checked on the result (boundary loops, areas, volumes, planarity).

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "geometry/bounds/BVmesh.h"
#include "geometry/cutting/BVDFmesh.h"
#include "geometry/cutting/Clipper.h"
#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/ConvexHull3D.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"
#include "geometry/mesh/DFmeshTestFixtures.h"

namespace cuttest {

using Mgc::MgcVector3;
using FaceList = std::vector<std::vector<unsigned>>;

struct DFDeleter {
    void operator()(ZYK_DFmesh* m) const { destroyDFMesh(&m); }
};
struct MeshDeleter {
    void operator()(ZYKmesh* m) const { destroyMesh(&m); }
};
using DFPtr = std::unique_ptr<ZYK_DFmesh, DFDeleter>;
using MeshPtr = std::unique_ptr<ZYKmesh, MeshDeleter>;

inline MgcVector3 newell(const std::vector<MgcVector3>& p)
{
    MgcVector3 n;
    for (size_t k = 0; k < p.size(); ++k) {
        const MgcVector3& a = p[k];
        const MgcVector3& b = p[(k + 1) % p.size()];
        n += MgcVector3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
    }
    return n;  // twice the vector area
}

inline DFPtr makeDF(const std::vector<MgcVector3>& points, const FaceList& faces, unsigned uvSets = 1)
{
    return DFPtr(dfmesh_fixtures::makeMesh(points, faces, uvSets));
}

inline std::vector<MgcVector3> cubePoints(const MgcVector3& lo, const MgcVector3& hi)
{
    return {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
            {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
}
inline const FaceList& cubeFaces()
{
    static const FaceList faces = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    return faces;
}

// The engine mesh of the same corner lists, placed at identity, one UV per
// vertex ((x, y, 0)) and face normals by Newell's method.
inline MeshPtr makeZYK(const std::vector<MgcVector3>& points, const FaceList& faces)
{
    MeshPtr mesh(allocateMesh(static_cast<int>(points.size()), static_cast<int>(points.size()),
                              static_cast<int>(faces.size())));
    for (unsigned i = 0; i < points.size(); ++i) {
        mesh->vertices[i] = points[i];
        mesh->worldVertices[i] = points[i];
        mesh->uvs[i] = MgcVector3(points[i].x, points[i].y, 0.0);
    }
    for (unsigned f = 0; f < faces.size(); ++f) {
        MeshFace& face = mesh->faces[f];
        std::vector<MgcVector3> corners;
        face.numVertices = static_cast<unsigned>(faces[f].size());
        for (unsigned k = 0; k < faces[f].size(); ++k) {
            face.vertexIndices[k] = faces[f][k];
            face.uvIndices[k] = faces[f][k];
            corners.push_back(points[faces[f][k]]);
        }
        MgcVector3 n = newell(corners);
        n.Unitize();
        mesh->faceNormals[f] = n;
        mesh->worldFaceNormals[f] = n;
    }
    mesh->rotation.SetIdentity();
    mesh->scale = MgcVector3(1, 1, 1);
    return mesh;
}

// A cut as the driver makes it: wrapper, Clipper, plane point brought into
// working coordinates. The mesh is left in working coordinates; `scale`
// receives the working scale.
inline int cutDF(ZYK_DFmesh* mesh, const MgcVector3& normal, const MgcVector3& point, int flags,
                 double* scale = nullptr)
{
    BVDFmesh wrapper;
    if (!wrapper.init(mesh, 0)) {
        return -1;
    }
    wrapper.initClipper();
    const double s = wrapper.clipper->workingScale;
    if (scale != nullptr) {
        *scale = s;
    }
    return wrapper.clipper->clip(mesh, normal, point * s, flags);
}

inline int cutZYK(ZYKmesh* mesh, const MgcVector3& normal, const MgcVector3& point, int flags,
                  double* scale = nullptr)
{
    BVmesh wrapper;
    if (!wrapper.init(mesh, 0)) {
        return -1;
    }
    wrapper.initClipper();
    const double s = wrapper.clipper->workingScale;
    if (scale != nullptr) {
        *scale = s;
    }
    return wrapper.clipper->clip(mesh, normal, point * s, flags);
}

template <class Mesh>
std::vector<MgcVector3> facePoints(const Mesh& mesh, unsigned f)
{
    std::vector<MgcVector3> p;
    for (unsigned k = 0; k < mesh.faces[f].numVertices; ++k) {
        p.push_back(mesh.worldVertices[mesh.faces[f].vertexIndices[k]]);
    }
    return p;
}

template <class Mesh>
double totalArea(const Mesh& mesh)
{
    double area = 0.0;
    for (unsigned f = 0; f < mesh.numFaces; ++f) {
        area += 0.5 * newell(facePoints(mesh, f)).Length();
    }
    return area;
}

// Signed volume by the divergence theorem over fan triangles.
template <class Mesh>
double volume(const Mesh& mesh)
{
    double v = 0.0;
    for (unsigned f = 0; f < mesh.numFaces; ++f) {
        const std::vector<MgcVector3> p = facePoints(mesh, f);
        for (size_t k = 1; k + 1 < p.size(); ++k) {
            v += p[0].Dot(p[k].Cross(p[k + 1])) / 6.0;
        }
    }
    return v;
}

// Directed edges used by exactly one face (no opposite partner): the open
// boundary, as (from, to) vertex pairs.
template <class Mesh>
std::vector<std::pair<unsigned, unsigned>> openEdges(const Mesh& mesh)
{
    std::map<std::pair<unsigned, unsigned>, int> count;
    for (unsigned f = 0; f < mesh.numFaces; ++f) {
        const auto& face = mesh.faces[f];
        for (unsigned k = 0; k < face.numVertices; ++k) {
            const unsigned a = face.vertexIndices[k];
            const unsigned b = face.vertexIndices[(k + 1) % face.numVertices];
            ++count[{a, b}];
        }
    }
    std::vector<std::pair<unsigned, unsigned>> open;
    for (const auto& [edge, c] : count) {
        const auto back = count.find({edge.second, edge.first});
        const int opposite = back == count.end() ? 0 : back->second;
        for (int i = opposite; i < c; ++i) {
            open.push_back(edge);
        }
    }
    return open;
}

// The polygon kept of `poly` on the side n.(x - point) >= 0 (Sutherland and
// Hodgman 1974, one plane).
inline std::vector<MgcVector3> clipPolygon(const std::vector<MgcVector3>& poly, const MgcVector3& n,
                                           const MgcVector3& point)
{
    std::vector<MgcVector3> out;
    for (size_t k = 0; k < poly.size(); ++k) {
        const MgcVector3& a = poly[k];
        const MgcVector3& b = poly[(k + 1) % poly.size()];
        const double da = n.Dot(a - point);
        const double db = n.Dot(b - point);
        if (da >= 0.0) {
            out.push_back(a);
        }
        if ((da < 0.0 && db > 0.0) || (da > 0.0 && db < 0.0)) {
            const double t = da / (da - db);
            out.push_back(a + (b - a) * t);
        }
    }
    return out;
}

// Random convex solid: the hull of `count` points in the unit ball, as a
// cuttable mesh (identity placement, one UV set). The hull merges nearly
// coplanar triangles into polygons that are planar only within its tolerance;
// `triangulate` fans them so that every face is exactly planar.
inline DFPtr randomConvexDF(std::mt19937& rng, unsigned count, bool triangulate = false, double radius = 1.0,
                            const MgcVector3& centre = MgcVector3())
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<MgcVector3> points;
    while (points.size() < count) {
        MgcVector3 p(u(rng), u(rng), u(rng));
        if (p.SquaredLength() <= 1.0) {
            points.push_back(centre + p * radius);
        }
    }
    ZYKmesh* hull = convexHull3D(points.data(), static_cast<uint32_t>(points.size()));
    if (hull == nullptr) {
        return DFPtr();
    }
    std::vector<MgcVector3> verts(hull->vertices, hull->vertices + hull->numVertices);
    FaceList faces;
    for (unsigned f = 0; f < hull->numFaces; ++f) {
        std::vector<unsigned> face;
        for (unsigned k = 0; k < hull->faces[f].numVertices; ++k) {
            face.push_back(hull->faces[f].vertexIndices[k]);
        }
        if (!triangulate) {
            faces.push_back(face);
            continue;
        }
        for (size_t k = 1; k + 1 < face.size(); ++k) {
            faces.push_back({face[0], face[k], face[k + 1]});
        }
    }
    destroyMesh(&hull);
    return makeDF(verts, faces, 1);
}

inline MgcVector3 randomUnit(std::mt19937& rng)
{
    std::normal_distribution<double> g(0.0, 1.0);
    MgcVector3 v(g(rng), g(rng), g(rng));
    v.Unitize();
    return v;
}

}  // namespace cuttest

namespace cuttest {

// The whole cut of one piece as the cut driver makes it: wrapper, Clipper,
// clip with caps, clean-up back to world units.
inline int cutAndUnscaleDF(ZYK_DFmesh* mesh, const MgcVector3& normal, const MgcVector3& point)
{
    BVDFmesh wrapper;
    if (!wrapper.init(mesh, 0)) {
        return -1;
    }
    wrapper.initClipper();
    const int r = wrapper.clipper->clip(mesh, normal, point * wrapper.clipper->workingScale, kClipFlagCaps);
    wrapper.unscaleMesh(r);
    return r;
}

inline int cutAndUnscaleZYK(ZYKmesh* mesh, const MgcVector3& normal, const MgcVector3& point)
{
    BVmesh wrapper;
    if (!wrapper.init(mesh, 0)) {
        return -1;
    }
    wrapper.initClipper();
    const int r = wrapper.clipper->clip(mesh, normal, point * wrapper.clipper->workingScale, kClipFlagCaps);
    wrapper.unscaleMesh(r);
    return r;
}

// A prism over the polygon `outline` (counter-clockwise about +z) from z0 to z1.
inline void prism(const std::vector<MgcVector3>& outline, double z0, double z1, std::vector<MgcVector3>& points,
                  FaceList& faces)
{
    const unsigned n = static_cast<unsigned>(outline.size());
    const unsigned base = static_cast<unsigned>(points.size());
    for (const MgcVector3& p : outline) {
        points.push_back({p.x, p.y, z0});
    }
    for (const MgcVector3& p : outline) {
        points.push_back({p.x, p.y, z1});
    }
    std::vector<unsigned> bottom;
    std::vector<unsigned> top;
    for (unsigned k = 0; k < n; ++k) {
        bottom.push_back(base + n - 1 - k);
        top.push_back(base + n + k);
        const unsigned next = (k + 1) % n;
        faces.push_back({base + k, base + next, base + n + next, base + n + k});
    }
    faces.push_back(bottom);
    faces.push_back(top);
}

}  // namespace cuttest
