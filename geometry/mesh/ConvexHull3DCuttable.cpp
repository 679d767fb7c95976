// The hull into the cuttable mesh record: the same starting shape, the same
// step that adds a point, the same merge and compaction as convexHull3D, a
// simpler point choice (per face, see insertPendingPerFace), and the faces
// written as DFmeshFace records.

#include <algorithm>
#include <new>
#include <vector>

#include "geometry/mesh/ConvexHull3D.h"
#include "geometry/mesh/ConvexHull3DBuilder.h"
#include "geometry/mesh/ConvexHull3DMending.h"
#include "geometry/mesh/ZYK_DFmesh.h"

namespace convex_hull {

void HullBuilder::insertPendingPerFace(const int32_t simplex[4], const MgcVector3& interior)
{
    if (insertPendingBy(simplex, interior, ChoiceRule::PerFace))
        return;
    // The per-face choice folded a nearly flat set over itself, and every
    // further step would cost more than the last. The hull is built again
    // from the same starting shape, choosing the farthest point each time:
    // the hull convexHull3D gives.
    int32_t again[4] = {-1, -1, -1, -1};
    build(again);
    insertPendingBy(again, interior, ChoiceRule::HighestScore);
}

namespace {

// A cuttable mesh of `faces` faces over the hull's vertices, placed at the
// identity (its world data equal to its local data); null when memory runs
// out.
ZYK_DFmesh* newHullRecord(const MgcVector3* vertices, uint32_t numVertices, uint32_t faces)
{
    ZYK_DFmesh* mesh = allocateDFMesh(numVertices, 0, faces, 1);
    if (mesh == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < numVertices; ++i)
        mesh->vertices[i] = mesh->worldVertices[i] = vertices[i];
    mesh->numFaces = 0;
    mesh->rotation.SetIdentity();
    mesh->scale = MgcVector3(1.0, 1.0, 1.0);
    return mesh;
}

void appendHullFace(ZYK_DFmesh& mesh, const uint32_t* corners, uint32_t count, const MgcVector3& normal)
{
    DFmeshFace& face = mesh.faces[mesh.numFaces];
    face.resize(count, 1);
    for (uint32_t k = 0; k < count; ++k) {
        face.vertexIndices[k] = corners[k];
        face.uvIndices[k] = 0;
    }
    face.numVertices = count;
    face.alive = 1;
    mesh.faceNormals[mesh.numFaces] = normal;
    mesh.worldFaceNormals[mesh.numFaces] = normal;
    ++mesh.numFaces;
}

// One build of the hull of points whose tolerance scale is `scale`.
ZYK_DFmesh* buildHullRecord(const MgcVector3* points, uint32_t count, double scale, HullAttempt attempt,
                            HullBuildNotes& notes)
{
    ZYK_DFmesh* mesh = nullptr;
    try {
        std::vector<MgcVector3> vertices(count);
        HullBuilder hull(points, count, vertices.data(), scale, attempt.rules);
        int32_t simplex[4] = {-1, -1, -1, -1};
        const bool started = hull.build(simplex);
        notes.closeCall = hull.metCloseCall();
        if (!started)
            return nullptr;
        if (hull.numVertices() == 3) {
            mesh = newHullRecord(vertices.data(), 3, 1);
            if (mesh == nullptr) {
                notes.outOfMemory = true;
                return nullptr;
            }
            const uint32_t triangle[3] = {0, 1, 2};
            appendHullFace(*mesh, triangle, 3, hull.faceNormal(0));
            return mesh;
        }
        const MgcVector3 interior =
            (((points[simplex[0]] + points[simplex[1]]) + points[simplex[2]]) + points[simplex[3]]) * 0.25;
        hull.insertPendingPerFace(simplex, interior);
        notes.closeCall = hull.metCloseCall();
        if (attempt.merge)
            hull.mergeFaces();
        hull.compactVertices();
        const uint32_t total = hull.outputFaceCount();
        if (total == 0)
            return nullptr;
        mesh = newHullRecord(vertices.data(), hull.numVertices(), total);
        if (mesh == nullptr) {
            notes.outOfMemory = true;
            return nullptr;
        }
        hull.forEachOutputFace([&](const uint32_t* corners, uint32_t n, const MgcVector3& normal) {
            appendHullFace(*mesh, corners, n, normal);
        });
    } catch (const std::bad_alloc&) {
        notes.outOfMemory = true;
        destroyDFMesh(&mesh);
        return nullptr;
    }
    return mesh;
}

}  // namespace

}  // namespace convex_hull

ZYK_DFmesh* convexHull3DDF(const Mgc::MgcVector3* points, uint32_t count)
{
    return convex_hull::mendedHull<ZYK_DFmesh>(points, count, convex_hull::buildHullRecord);
}
