#pragma once
// Cuts made as the cut driver makes them, for the plane-cutter tests, and
// random convex solids to cut. Meshes: TestMeshes.h; facts checked on the
// results: MeshFacts.h.

#include <cstdint>
#include <random>
#include <vector>

#include "geometry/bounds/BVmesh.h"
#include "geometry/cutting/BVDFmesh.h"
#include "geometry/cutting/Clipper.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/ConvexHull3D.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"
#include "support/TestMeshes.h"

namespace support {

// A cut as the driver makes it: wrapper, Clipper, plane point brought into
// working coordinates. The mesh is left in working coordinates; `scale`
// receives the working scale. -1 when the wrapper refuses the mesh.
template <class Wrapper, class Mesh>
int cutWith(Mesh* mesh, const MgcVector3& normal, const MgcVector3& point, int flags, double* scale)
{
    Wrapper wrapper;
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

inline int cutDF(ZYK_DFmesh* mesh, const MgcVector3& normal, const MgcVector3& point, int flags,
                 double* scale = nullptr)
{
    return cutWith<BVDFmesh>(mesh, normal, point, flags, scale);
}

inline int cutZYK(ZYKmesh* mesh, const MgcVector3& normal, const MgcVector3& point, int flags, double* scale = nullptr)
{
    return cutWith<BVmesh>(mesh, normal, point, flags, scale);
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
inline DFMeshPtr randomConvexDF(std::mt19937& rng, unsigned count, bool triangulate = false, double radius = 1.0,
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
        return DFMeshPtr();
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
    return dfMeshOf(verts, faces, 1);
}

// The whole cut of one piece as the cut driver makes it: wrapper, Clipper,
// clip with caps, clean-up back to world units.
template <class Wrapper, class Mesh>
int cutAndUnscaleWith(Mesh* mesh, const MgcVector3& normal, const MgcVector3& point)
{
    Wrapper wrapper;
    if (!wrapper.init(mesh, 0)) {
        return -1;
    }
    wrapper.initClipper();
    const int r = wrapper.clipper->clip(mesh, normal, point * wrapper.clipper->workingScale, kClipFlagCaps);
    wrapper.unscaleMesh(r);
    return r;
}

inline int cutAndUnscaleDF(ZYK_DFmesh* mesh, const MgcVector3& normal, const MgcVector3& point)
{
    return cutAndUnscaleWith<BVDFmesh>(mesh, normal, point);
}

inline int cutAndUnscaleZYK(ZYKmesh* mesh, const MgcVector3& normal, const MgcVector3& point)
{
    return cutAndUnscaleWith<BVmesh>(mesh, normal, point);
}

}  // namespace support
