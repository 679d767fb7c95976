#include "engine/bodies/BodyFactory.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "engine/bodies/BodyShapePlacement.h"
#include "engine/bodies/CapsuleBody.h"
#include "engine/bodies/HullBody.h"
#include "engine/bodies/PhantomBody.h"
#include "engine/bodies/TriMeshBody.h"
#include "engine/bodies/ZykCrackerBody.h"
#include "geometry/bounds/BVmesh.h"
#include "geometry/mesh/ConvexHull3D.h"
#include "geometry/mesh/MassProperties.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"
#include "geometry/queries/Containment.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {

// Squared axis length below which a fitted capsule has no direction.
constexpr double kAxisTolerance = 1e-5;
// Convexity test: the hull may exceed the mesh volume by at most 1/0.8.
constexpr double kHullAtLeast = 0.9;
constexpr double kMeshOverHullAtLeast = 0.8;

bool hasVertices(const ZYKmesh* mesh)
{
    return mesh != nullptr && mesh->vertices != nullptr && mesh->numVertices > 0;
}

// visit(a, b) for every edge of the used faces, each face from its closing
// edge (last corner to first) on; the faces are known to have three corners
// or more.
template <class Mesh, class FaceUsed, class Visit>
void forEachUsedEdge(const Mesh& mesh, FaceUsed faceUsed, Visit visit)
{
    for (std::uint32_t f = 0; f < mesh.numFaces; ++f) {
        const auto& face = mesh.faces[f];
        if (!faceUsed(face))
            continue;
        const std::uint32_t n = face.numVertices;
        std::uint32_t a = face.vertexIndices[n - 1];
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint32_t b = face.vertexIndices[k];
            visit(a, b);
            a = b;
        }
    }
}

// Every unordered vertex pair of the used faces occurs exactly twice (the
// pairs sorted); the faces are known to have three corners or more.
template <class Mesh, class FaceUsed>
bool sortedEdgesPaired(const Mesh& mesh, FaceUsed faceUsed)
{
    std::vector<std::pair<uint32_t, uint32_t>> edges;
    forEachUsedEdge(mesh, faceUsed,
                    [&edges](uint32_t a, uint32_t b) { edges.emplace_back(std::min(a, b), std::max(a, b)); });
    std::sort(edges.begin(), edges.end());
    for (size_t i = 0; i < edges.size();) {
        size_t j = i;
        while (j < edges.size() && edges[j] == edges[i])
            ++j;
        if (j - i != 2)
            return false;
        i = j;
    }
    return true;
}

// Groups of edges at one lower vertex larger than this are sorted; smaller
// ones are counted pair by pair.
constexpr std::uint32_t kScannedGroup = 16;

// Most entries a thread keeps in each table of the closedness check.
constexpr std::size_t kKeptClosedRoom = std::size_t(1) << 16;

struct KeptClosedRoom {
    std::vector<std::uint32_t>& table;
    ~KeptClosedRoom()
    {
        if (table.capacity() > kKeptClosedRoom)
            std::vector<std::uint32_t>().swap(table);
    }
};

// Every edge (unordered vertex pair) is used by exactly two faces. The
// signed volume of a mesh with holes depends on where the origin lies, so an
// open mesh is never taken for convex whatever its volume says.
//
// The edges are grouped by their lower vertex (a counting sort), each group
// holding the higher vertices; every one of those must occur exactly twice
// in its group. Indices far past the mesh's vertices (a table by vertex
// would not fit) are checked by sorting the pairs instead.
template <class Mesh, class FaceUsed>
bool meshIsClosed(const Mesh& mesh, FaceUsed faceUsed)
{
    std::size_t edgeCount = 0;
    std::uint32_t top = 0;
    for (std::uint32_t f = 0; f < mesh.numFaces; ++f) {
        const auto& face = mesh.faces[f];
        if (!faceUsed(face))
            continue;
        const std::uint32_t n = face.numVertices;
        if (n < 3)
            return false;
        std::uint32_t a = face.vertexIndices[n - 1];
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint32_t b = face.vertexIndices[k];
            top = std::max(top, std::min(a, b));
            a = b;
        }
        edgeCount += n;
    }
    if (edgeCount == 0)
        return false;
    if (top >= std::max<std::size_t>(edgeCount, mesh.numVertices) || edgeCount > UINT32_MAX)
        return sortedEdgesPaired(mesh, faceUsed);

    // Kept between calls on this thread, up to kKeptClosedRoom entries each:
    // the room a larger mesh needed is given back when the check ends.
    thread_local std::vector<std::uint32_t> start;
    thread_local std::vector<std::uint32_t> higher;
    const KeptClosedRoom keepStart{start};
    const KeptClosedRoom keepHigher{higher};
    start.assign(static_cast<std::size_t>(top) + 2, 0);
    forEachUsedEdge(mesh, faceUsed, [](std::uint32_t a, std::uint32_t b) { ++start[std::min(a, b) + 1]; });
    for (std::size_t v = 1; v < start.size(); ++v)
        start[v] += start[v - 1];
    higher.resize(edgeCount);
    forEachUsedEdge(mesh, faceUsed,
                    [](std::uint32_t a, std::uint32_t b) { higher[start[std::min(a, b)]++] = std::max(a, b); });
    // start[v] is now where v + 1's group begins.
    std::uint32_t begin = 0;
    for (std::size_t v = 0; v + 1 < start.size(); ++v) {
        const std::uint32_t end = start[v];
        if (end - begin > kScannedGroup) {
            std::sort(higher.begin() + begin, higher.begin() + end);
            for (std::uint32_t i = begin; i < end; i += 2)
                if (i + 1 >= end || higher[i + 1] != higher[i] || (i + 2 < end && higher[i + 2] == higher[i]))
                    return false;
        } else {
            for (std::uint32_t i = begin; i < end; ++i) {
                std::uint32_t same = 0;
                for (std::uint32_t j = begin; j < end; ++j)
                    same += higher[j] == higher[i] ? 1u : 0u;
                if (same != 2)
                    return false;
            }
        }
        begin = end;
    }
    return true;
}

bool isClosed(const ZYKmesh& mesh)
{
    return meshIsClosed(mesh, [](const MeshFace& face) { return face.numVertices <= kMeshFaceMaxVertices; });
}

bool isClosed(const ZYK_DFmesh& mesh)
{
    // Every face record counts, as in the volume.
    return meshIsClosed(mesh, [](const DFmeshFace& face) { return face.vertexIndices != nullptr; });
}

bool convexEnough(double meshVolume, double hullVolume)
{
    return meshVolume != 0.0 && hullVolume >= kHullAtLeast * meshVolume &&
           meshVolume / hullVolume >= kMeshOverHullAtLeast;
}

// A new body of the kind; null when memory runs out, the allocations of its
// own members included.
template <class Body>
Body* newBody()
{
    try {
        return new Body();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// A mesh the factory holds until a body takes it.
struct MeshRelease {
    void operator()(ZYKmesh* mesh) const { destroyMesh(&mesh); }
};
using HeldMesh = std::unique_ptr<ZYKmesh, MeshRelease>;

// Capsule fit shared by the capsule and cracker factories.
void fitCapsuleBody(CapsuleBody* body, const ZYKmesh* mesh)
{
    if (!hasVertices(mesh))
        return;
    MgcVector3 p0;
    MgcVector3 p1;
    double r = 0.0;
    containCapsule(mesh->numVertices, mesh->vertices, p0, p1, r);
    setCapsuleFromEnds(body, p0, p1, r);
    HardBodyInfo& info = body->info;
    info.localCentre = (p0 + p1) * 0.5;
    info.extents = MgcVector3(2.0 * r, 2.0 * r, (p1 - p0).Length() + 2.0 * r);
    MgcVector3 a = p1 - p0;
    if (a.SquaredLength() > kAxisTolerance)
        a.Unitize();
    else
        a = MgcVector3(1.0, 0.0, 0.0);
    MgcVector3 u;
    MgcVector3 v;
    generateOrthonormalBasis(a, u, v);
    info.setRotation(MgcMatrix3(u, v, a));
    // A placeholder box; init refills the mesh with the capsule's box.
    ZYKbox box = makeBox(info.localFrame, MgcVector3(0.0, 0.0, 0.0), info.extents);
    body->mesh = new (std::nothrow) ZYKmesh();
    fillBoxMesh(body->mesh, box);
}

template <class Body>
Body* createCapsuleKind(const ZYKmesh* mesh)
{
    std::unique_ptr<Body> body(newBody<Body>());
    if (body == nullptr)
        return nullptr;
    try {
        fitCapsuleBody(body.get(), mesh);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (hasVertices(mesh) && body->mesh == nullptr)
        return nullptr;
    return body.release();
}

}  // namespace

// Each factory answers null when memory runs out, whichever allocation
// fails: what it made before is released and no exception leaves it.
PhantomBody* createPhantomBody(const ZYKmesh* mesh)
{
    std::unique_ptr<PhantomBody> body(newBody<PhantomBody>());
    if (body == nullptr || mesh == nullptr)
        return body.release();
    try {
        const ZYKbox box = containOrientedBox(mesh->numVertices, mesh->vertices);
        body->mesh = new (std::nothrow) ZYKmesh();
        if (body->mesh == nullptr)
            return nullptr;
        fillBoxMesh(body->mesh, box);
        setInfoFromBox(body->info, box);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return body.release();
}

HullBody* createHullBody(const ZYKmesh* mesh)
{
    if (mesh == nullptr)
        return newBody<HullBody>();
    try {
        HeldMesh hull(buildBodyHull(mesh));
        if (hull == nullptr || hull->numVertices == 0)
            return nullptr;
        if (hull->worldVertices == nullptr) {
            hull->worldVertices = new (std::nothrow) MgcVector3[hull->numVertices]();
            if (hull->worldVertices == nullptr)
                return nullptr;
        }
        std::unique_ptr<BVmesh> wrapper(new (std::nothrow) BVmesh());
        std::unique_ptr<HullBody> body(newBody<HullBody>());
        if (wrapper == nullptr || body == nullptr || !wrapper->init(hull.get(), HullBody::kShapeFlags))
            return nullptr;
        ZYKmesh* shape = hull.release();
        body->mesh = shape;
        body->bvMesh = wrapper.release();
        const ZYKbox box = containOrientedBox(shape->numVertices, shape->vertices);
        shape->center = box.center;
        shape->radius = boxBoundingRadius(box);
        setInfoFromBox(body->info, box);
        return body.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

TriMeshBody* createTriMeshBody(const ZYKmesh* mesh)
{
    std::unique_ptr<TriMeshBody> body(newBody<TriMeshBody>());
    if (body == nullptr || !hasVertices(mesh) || mesh->numFaces == 0 || mesh->faces == nullptr)
        return body.release();
    try {
        uint32_t triangles = 0;
        for (uint32_t f = 0; f < mesh->numFaces; ++f)
            triangles += triangleCountOfFace(mesh->faces[f].numVertices);
        HeldMesh held(allocateMesh(static_cast<int>(mesh->numVertices), static_cast<int>(triangles)));
        std::unique_ptr<Binary_Tree<BVbox>> tree(new (std::nothrow) Binary_Tree<BVbox>());
        std::unique_ptr<BVmesh> wrapper(new (std::nothrow) BVmesh());
        if (held == nullptr || tree == nullptr || wrapper == nullptr)
            return nullptr;
        ZYKmesh* copy = held.get();
        std::copy(mesh->vertices, mesh->vertices + mesh->numVertices, copy->vertices);
        writeTriangles(*mesh, *copy);

        MgcVector3 sum(0.0, 0.0, 0.0);
        for (uint32_t i = 0; i < copy->numVertices; ++i)
            sum += copy->vertices[i];
        copy->center = sum / static_cast<double>(copy->numVertices);
        double farthest = 0.0;
        for (uint32_t i = 0; i < copy->numVertices; ++i) {
            const double d = (copy->vertices[i] - copy->center).Length();
            if (d > farthest)
                farthest = d;
        }
        copy->radius = farthest;

        body->mesh = held.release();
        body->treeMesh = tree.release();
        body->faceCapacity = triangles;
        // A face naming a vertex out of range leaves the wrapper without a mesh.
        wrapper->init(copy, HullBody::kShapeFlags);
        body->bvMesh = wrapper.release();

        setInfoFromBox(body->info, containOrientedBox(mesh->numVertices, mesh->vertices));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return body.release();
}

CapsuleBody* createCapsuleBody(const ZYKmesh* mesh)
{
    return createCapsuleKind<CapsuleBody>(mesh);
}

#if !ZYK_OLDER_LINE
ZykCrackerBody* createCrackerBody(const ZYKmesh* mesh)
{
    return createCapsuleKind<ZykCrackerBody>(mesh);
}
#endif

HardBody* createBodyFromMesh(const ZYKmesh* mesh)
{
    if (mesh == nullptr)
        return createTriMeshBody(nullptr);
    bool closed = false;
    try {
        closed = isClosed(*mesh);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!closed)
        return createTriMeshBody(mesh);
    const double v = computeMeshVolume(*mesh);
    std::unique_ptr<HullBody> hull(createHullBody(mesh));
    const double h = (hull != nullptr && hull->mesh != nullptr) ? computeMeshVolume(*hull->mesh) : 100.0 * v;
    if (convexEnough(v, h))
        return hull.release();
    return createTriMeshBody(mesh);
}

bool isMeshConvex(const ZYKmesh* mesh)
{
    if (mesh == nullptr || !isClosed(*mesh))
        return false;
    const double v = computeMeshVolume(*mesh);
    ZYKmesh* hull = buildBodyHull(mesh);
    if (hull == nullptr)
        return false;
    const double h = hull->numVertices > 0 ? computeMeshVolume(*hull) : 0.0;
    const bool any = hull->numVertices > 0;
    destroyMesh(&hull);
    return any && convexEnough(v, h);
}

bool isMeshConvex(const ZYK_DFmesh* mesh)
{
    if (mesh == nullptr || mesh->vertices == nullptr || mesh->numVertices == 0 || !isClosed(*mesh))
        return false;
    const double v = computeMeshVolume(*mesh);
    ZYKmesh* hull = mesh->numVertices >= HullBody::kHullSampleSize ? hullOfVertexSample(mesh, HullBody::kHullSampleSize)
                                                                   : convexHull3D(mesh->vertices, mesh->numVertices);
    if (hull == nullptr)
        return false;
    const double h = hull->numVertices > 0 ? computeMeshVolume(*hull) : 0.0;
    const bool any = hull->numVertices > 0;
    destroyMesh(&hull);
    return any && convexEnough(v, h);
}
