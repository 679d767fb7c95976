#pragma once
// Placed triangle meshes with their box trees and capsules for the box-tree
// query tests, and single nodes that hold every face of a mesh (the
// brute-force reference of a tree walk). Placed hulls: ConvexShapes.h.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/collision/BoxTree.h"
#include "geometry/bounds/BCapsule.h"
#include "geometry/bounds/BVmesh.h"
#include "geometry/convex/Pk_jump.h"
#include "geometry/math/Constants.h"
#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/ConvexHull3D.h"
#include "geometry/mesh/MeshPlacement.h"
#include "geometry/mesh/ShapeRecords.h"
#include "geometry/mesh/ZYKmesh.h"
#include "support/ConvexShapes.h"
#include "support/TestMath.h"
#include "support/TestMeshes.h"

namespace support {

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

// A mesh of triangles with unit face normals from their corners
// (counter-clockwise about the normal). The caller owns it.
inline ZYKmesh* triangleMesh(const std::vector<MgcVector3>& vertices, const std::vector<std::array<uint32_t, 3>>& tris)
{
    ZYKmesh* m = allocateMesh(static_cast<int>(vertices.size()), static_cast<int>(tris.size()));
    for (size_t i = 0; i < vertices.size(); ++i)
        m->vertices[i] = vertices[i];
    MgcVector3 lo = vertices[0], hi = vertices[0];
    for (const MgcVector3& v : vertices) {
        lo = MgcVector3(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
        hi = MgcVector3(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
    }
    m->center = (lo + hi) * 0.5;
    for (const MgcVector3& v : vertices)
        m->radius = std::max(m->radius, (v - m->center).Length());
    for (size_t f = 0; f < tris.size(); ++f) {
        MeshFace& face = m->faces[f];
        face.numVertices = 3;
        face.numEdges = 3;
        for (int k = 0; k < 3; ++k)
            face.vertexIndices[k] = tris[f][k];
        MgcVector3 n = (vertices[tris[f][1]] - vertices[tris[f][0]]).Cross(vertices[tris[f][2]] - vertices[tris[f][0]]);
        n.Unitize();
        m->faceNormals[f] = n;
    }
    return m;
}

// Height field z = height(x, y) over nx by ny square cells of side `cell`
// from the origin; each cell split along its diagonal from (i, j) to
// (i + 1, j + 1) into a lower-right and an upper-left triangle, both facing
// up.
inline ZYKmesh* heightField(int nx, int ny, double cell, const std::function<double(double, double)>& height)
{
    std::vector<MgcVector3> v;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
            v.emplace_back(i * cell, j * cell, height(i * cell, j * cell));
    std::vector<std::array<uint32_t, 3>> t;
    auto at = [nx](int i, int j) { return static_cast<uint32_t>(j * (nx + 1) + i); };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            t.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            t.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return triangleMesh(v, t);
}

inline ZYKmesh* flatGrid(int nx, int ny, double cell)
{
    return heightField(nx, ny, cell, [](double, double) { return 0.0; });
}

// The 12 outward-facing triangles of the box [lo, hi].
inline ZYKmesh* boxTriangles(const MgcVector3& lo, const MgcVector3& hi)
{
    const std::vector<MgcVector3> v = boxPoints(lo, hi);
    const std::vector<std::array<uint32_t, 3>> t = {
        {0, 2, 3}, {0, 3, 1},  // z = lo
        {4, 5, 7}, {4, 7, 6},  // z = hi
        {0, 1, 5}, {0, 5, 4},  // y = lo
        {2, 6, 7}, {2, 7, 3},  // y = hi
        {0, 4, 6}, {0, 6, 2},  // x = lo
        {1, 3, 7}, {1, 7, 5},  // x = hi
    };
    return triangleMesh(v, t);
}

// Triangles of a UV sphere (poles as fans).
inline ZYKmesh* sphereTriangles(const MgcVector3& c, double r, int rings, int segments)
{
    const double pi = zyk::kPi;
    std::vector<MgcVector3> v;
    v.push_back(c + MgcVector3(0, 0, -r));
    for (int i = 1; i < rings; ++i) {
        const double phi = -pi / 2 + pi * i / rings;
        for (int j = 0; j < segments; ++j) {
            const double th = 2 * pi * j / segments;
            v.push_back(
                c + MgcVector3(r * std::cos(phi) * std::cos(th), r * std::cos(phi) * std::sin(th), r * std::sin(phi)));
        }
    }
    v.push_back(c + MgcVector3(0, 0, r));
    const uint32_t top = static_cast<uint32_t>(v.size() - 1);
    auto ring = [segments](int i, int j) { return static_cast<uint32_t>(1 + (i - 1) * segments + (j % segments)); };
    std::vector<std::array<uint32_t, 3>> t;
    for (int j = 0; j < segments; ++j)
        t.push_back({0, ring(1, j + 1), ring(1, j)});
    for (int i = 1; i + 1 < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            t.push_back({ring(i, j), ring(i, j + 1), ring(i + 1, j + 1)});
            t.push_back({ring(i, j), ring(i + 1, j + 1), ring(i + 1, j)});
        }
    for (int j = 0; j < segments; ++j)
        t.push_back({top, ring(rings - 1, j), ring(rings - 1, j + 1)});
    // Turn every triangle outward.
    for (auto& tri : t) {
        const MgcVector3 n = (v[tri[1]] - v[tri[0]]).Cross(v[tri[2]] - v[tri[0]]);
        if (n.Dot(v[tri[0]] + v[tri[1]] + v[tri[2]] - c * 3.0) < 0.0)
            std::swap(tri[1], tri[2]);
    }
    return triangleMesh(v, t);
}

// A triangle mesh placed by R and T with its box tree, as a triangle-mesh
// body keeps them. Owns its mesh.
struct TreeMesh {
    ZYKmesh* mesh;
    BVmesh bv;
    Binary_Tree<BVbox> tree;

    TreeMesh(ZYKmesh* local, const MgcMatrix3& r = identity(), const MgcVector3& t = MgcVector3(0, 0, 0))
        : mesh(local), bv(local)
    {
        tree.initTriangles(&bv);
        place(r, t);
    }
    ~TreeMesh()
    {
        tree.release();
        bv.mesh = nullptr;
        delete mesh;
    }
    TreeMesh(const TreeMesh&) = delete;
    TreeMesh& operator=(const TreeMesh&) = delete;

    BVTreeNode* root() const { return tree.root; }

    void place(const MgcMatrix3& r, const MgcVector3& t)
    {
        meshTransformSRT(mesh, t, r, MgcVector3(1, 1, 1));
        tree.transform(tree.root, t, r, MgcVector3(1, 1, 1));
    }
};

// A world capsule of its own record.
struct Capsule {
    ZYKcapsule record;
    BCapsule wrapper;

    Capsule(const MgcVector3& centre, const MgcVector3& axis, double length, double radius)
    {
        record.center = centre;
        record.axis = axis;
        record.axis.Unitize();
        record.length = length;
        record.radius = radius;
        wrapper.init(record);
    }
};

// One node holding every face of the mesh: its leaf tests run over all
// triangles, with nothing pruned.
struct AllFaces {
    BVTreeNode node;

    explicit AllFaces(const ZYKmesh& m)
    {
        node.itemCount = m.numFaces;
        node.faces = new uint32_t[m.numFaces];
        for (uint32_t f = 0; f < m.numFaces; ++f)
            node.faces[f] = f;
    }
};

// Installs a convex query object for the box-capsule and mesh-box tests of
// the walks, and removes it again.
struct QueryObject {
    Pk_jump query;
    Pk_jump* previous;
    QueryObject() : previous(pkJumpInstance) { pkJumpInstance = &query; }
    ~QueryObject() { pkJumpInstance = previous; }
    QueryObject(const QueryObject&) = delete;
    QueryObject& operator=(const QueryObject&) = delete;
};

}  // namespace support
