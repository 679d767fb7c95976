#pragma once
// Placed convex hulls for the convex-query and tree tests, and a
// brute-force separating-axis reference for pairs of them.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "geometry/bounds/BVmesh.h"
#include "geometry/convex/Pk_jump.h"
#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/ConvexHull3D.h"
#include "geometry/mesh/MeshPlacement.h"
#include "geometry/mesh/ZYKmesh.h"

namespace support {

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

// A convex mesh placed by R and T, with its centre (vertex mean) and
// bounding radius, wrapped with edge and vertex records. Owns its mesh.
struct PlacedHull {
    ZYKmesh* mesh = nullptr;
    BVmesh bv;

    // The convex hull of the local points.
    PlacedHull(const std::vector<MgcVector3>& local, const MgcMatrix3& r, const MgcVector3& t)
        : PlacedHull(convexHull3D(local.data(), static_cast<uint32_t>(local.size())), r, t)
    {}
    // Takes over a mesh with local vertices, faces and outward face normals.
    PlacedHull(ZYKmesh* local, const MgcMatrix3& r, const MgcVector3& t) : mesh(local)
    {
        if (!mesh)
            return;
        delete[] mesh->worldVertices;
        mesh->worldVertices = new MgcVector3[mesh->numVertices];
        delete[] mesh->worldFaceNormals;
        mesh->worldFaceNormals = new MgcVector3[mesh->numFaces];
        MgcVector3 c;
        for (uint32_t i = 0; i < mesh->numVertices; ++i)
            c += mesh->vertices[i];
        mesh->center = c / static_cast<double>(mesh->numVertices);
        mesh->radius = 0.0;
        for (uint32_t i = 0; i < mesh->numVertices; ++i)
            mesh->radius = std::max(mesh->radius, (mesh->vertices[i] - mesh->center).Length());
        meshTransformSRT(mesh, t, r, MgcVector3(1, 1, 1));
        bv.init(mesh, 3);
    }
    ~PlacedHull()
    {
        bv.destroy();
        bv.mesh = nullptr;
        destroyMesh(&mesh);
    }
    PlacedHull(const PlacedHull&) = delete;
    PlacedHull& operator=(const PlacedHull&) = delete;

    const MgcVector3& v(uint32_t i) const { return mesh->worldVertices[i]; }
};

// n points in the box [-scale, scale] x [-0.8 scale, 0.8 scale] x
// [-0.6 scale, 0.6 scale].
inline std::vector<MgcVector3> randomPoints(std::mt19937& rng, int n, double scale)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<MgcVector3> p;
    for (int i = 0; i < n; ++i)
        p.emplace_back(scale * u(rng), scale * u(rng) * 0.8, scale * u(rng) * 0.6);
    return p;
}

// Largest gap of the projections of the two vertex sets over the face
// normals of both and the cross products of their edges: positive = the
// separation along the best axis (a lower bound of the true gap), negative =
// minus the penetration depth.
inline double satGap(const PlacedHull& a, const PlacedHull& b)
{
    std::vector<MgcVector3> axes;
    for (uint32_t f = 0; f < a.mesh->numFaces; ++f)
        axes.push_back(a.mesh->worldFaceNormals[f]);
    for (uint32_t f = 0; f < b.mesh->numFaces; ++f)
        axes.push_back(b.mesh->worldFaceNormals[f]);
    for (uint32_t i = 0; i < a.bv.numEdges; ++i) {
        const MgcVector3 ea = a.v(a.bv.edges[i].vertex1) - a.v(a.bv.edges[i].vertex0);
        for (uint32_t j = 0; j < b.bv.numEdges; ++j) {
            MgcVector3 c = ea.Cross(b.v(b.bv.edges[j].vertex1) - b.v(b.bv.edges[j].vertex0));
            if (c.Unitize(1e-9) > 0.0)
                axes.push_back(c);
        }
    }
    double best = -1e300;
    for (const MgcVector3& n : axes) {
        double minA = 1e300, maxA = -1e300, minB = 1e300, maxB = -1e300;
        for (uint32_t i = 0; i < a.mesh->numVertices; ++i) {
            minA = std::min(minA, a.v(i).Dot(n));
            maxA = std::max(maxA, a.v(i).Dot(n));
        }
        for (uint32_t i = 0; i < b.mesh->numVertices; ++i) {
            minB = std::min(minB, b.v(i).Dot(n));
            maxB = std::max(maxB, b.v(i).Dot(n));
        }
        best = std::max(best, std::max(minB - maxA, minA - maxB));
    }
    return best;
}

// What the hull contact query gives for a pair, and whether it hit.
struct HullContacts {
    MgcVector3 points[kConvexContactCapacity];
    MgcVector3 normals[kConvexContactCapacity];
    double depths[kConvexContactCapacity] = {};
    int32_t featureA[kConvexContactCapacity] = {};
    int32_t featureB[kConvexContactCapacity] = {};
    unsigned count = 0;
    SupportRecord record{};
    bool hit = false;
};

// The contacts of a and b from a fresh query.
inline HullContacts collideHulls(const PlacedHull& a, const PlacedHull& b)
{
    Pk_jump q;
    HullContacts c;
    c.hit = q.collideMeshMesh(&a.bv, &b.bv, c.record, c.points, c.normals, c.count, c.depths, c.featureA, c.featureB);
    return c;
}

}  // namespace support
