/*
 * Holds one mesh, borrowed or owned, together with the adjacency, volume and Clipper made for it.
 * init borrows a caller's mesh, while copyAprox builds and owns a hull; both then build adjacency
 * before face groups and volume. The mesh and the derived data have separate lifetimes:
 * letGoOfMesh handles the first and destroy the second, so replacing everything needs both. A
 * plane cut runs initClipper, then clip, then unscaleMesh, which also discards the Clipper.
 */
#include "geometry/bounds/BVmesh.h"

#include <new>
#include <vector>

#include "geometry/cutting/Clipper.h"
#include "geometry/mesh/ConvexHull3D.h"
#include "geometry/mesh/MassProperties.h"
#include "geometry/mesh/MeshPlacement.h"
#include "geometry/mesh/MeshRecordCopy.h"
#include "geometry/mesh/VertexNeighbours.h"
#include "geometry/mesh/VertexSample.h"
#include "geometry/mesh/ZYKmesh.h"

namespace {

// Largest vertex count hulled whole by copyAprox; larger meshes are sampled.
constexpr uint32_t kAproxSampleLimit = 512;

// Every face has at most 32 corners and every corner names a vertex below
// the mesh's vertex count.
bool faceIndicesValid(const ZYKmesh* m)
{
    for (uint32_t f = 0; f < m->numFaces; ++f) {
        const MeshFace& face = m->faces[f];
        // Tested before the corner loop, which would otherwise read past the face's index array.
        if (face.numVertices > kMeshFaceMaxVertices)
            return false;
        for (uint32_t k = 0; k < face.numVertices; ++k)
            if (face.vertexIndices[k] >= m->numVertices)
                return false;
    }
    return true;
}

}  // namespace

BVmesh::BVmesh()
    : ownsMesh(-1), mesh(nullptr), volume(0.0), orientation(), connectFlags(0), numEdges(0), numVertexRecords(0),
      edges(nullptr), vertexRecords(nullptr), clipper(nullptr), vertexNeighbours(nullptr)
{}

BVmesh::BVmesh(ZYKmesh* borrowed) : BVmesh()
{
    mesh = borrowed;
    ownsMesh = 0;
}

BVmesh::BVmesh(const BVmesh& other) : BVmesh()
{
    copyFrom(other);
}

BVmesh& BVmesh::operator=(const BVmesh& other)
{
    if (this != &other) {
        // Both releases must come before copyFrom, which overwrites the clipper pointer and the
        // mesh pointer without freeing them. The self-assignment test keeps them from destroying
        // the very data to be copied.
        destroy();
        letGoOfMesh();
        copyFrom(other);
    }
    return *this;
}

BVmesh::~BVmesh()
{
    destroy();
    letGoOfMesh();
}

void BVmesh::copyFrom(const BVmesh& other)
{
    // The mesh is shared, never owned twice: a copy of an owning wrapper
    // borrows. The adjacency block is copied so that each wrapper frees only
    // its own arrays; the Clipper belongs to the original alone.
    mesh = other.mesh;
    // 1 becomes 0, while 0 and -1 are kept. The owning original must therefore outlive any use of
    // the mesh through the copy.
    ownsMesh = other.ownsMesh == 1 ? 0 : other.ownsMesh;
    volume = other.volume;
    orientation = other.orientation;
    clipper = nullptr;
    if (copyAdjacencyBlock(other.numEdges, other.edges, other.numVertexRecords, other.vertexRecords, edges,
                           vertexRecords)) {
        connectFlags = other.connectFlags;
        numEdges = edges ? other.numEdges : 0;
        numVertexRecords = other.numVertexRecords;
    } else {
        // Without a copied block the wrapper still holds the mesh, so the flags and edge count
        // must claim no adjacency.
        connectFlags = 0;
        numEdges = 0;
        numVertexRecords = mesh ? mesh->numVertices : 0;
    }
    refreshVertexNeighbours(*this);
}

void BVmesh::letGoOfMesh()
{
    // ownsMesh is left unchanged here; callers that take another mesh set it, and the null pointer
    // prevents a second deletion meanwhile.
    if (mesh != nullptr && ownsMesh == 1)
        destroyMesh(&mesh);
    mesh = nullptr;
}

void BVmesh::destroy()
{
    dropVertexNeighbours(*this);
    releaseAdjacencyBlock(numEdges, edges, numVertexRecords, vertexRecords);
    if (clipper != nullptr) {
        delete clipper;
        clipper = nullptr;
    }
}

// A different mesh held before is let go before m is checked, so a rejected m leaves the wrapper
// without a mesh. Flags combine: 0x13 asks for edge records, vertex records and volume, but no
// face groups. Without 0x10 the previous volume value stays.
bool BVmesh::init(ZYKmesh* m, int flags)
{
    if (mesh != nullptr && mesh != m)
        letGoOfMesh();
    if (m == nullptr || !faceIndicesValid(m))
        return false;
    // Vertex records of an earlier mesh are released with their own count
    // before the count changes to the new mesh's.
    dropVertexNeighbours(*this);
    if (vertexRecords != nullptr) {
        // A zero count and a null pointer take the place of the edge arguments, so this call
        // releases the vertex records alone.
        uint32_t noEdges = 0;
        connect_edge* none = nullptr;
        releaseAdjacencyBlock(noEdges, none, numVertexRecords, vertexRecords);
    }
    mesh = m;
    ownsMesh = 0;
    numVertexRecords = m->numVertices;
    buildFaceAdjacency(this, flags);
    if (flags & kConnectLabelFaces)
        computeMeshGroups(this);
    if (flags & kConnectComputeVolume)
        volume = ComputeMassProperties(m, m->center);
    return true;
}

bool BVmesh::copyAprox(ZYKmesh* m, int flags)
{
    // When m is the held mesh it must survive until its vertices have been hulled; it is let go
    // further down.
    if (mesh != nullptr && mesh != m)
        letGoOfMesh();
    if (m == nullptr || !faceIndicesValid(m))
        return false;
    ZYKmesh* hull = nullptr;
    // 512 vertices are still hulled whole, 513 are sampled. A small mesh without world vertices
    // yields no hull, and the call returns false.
    if (m->numVertices <= kAproxSampleLimit) {
        if (m->worldVertices != nullptr)
            hull = convexHull3D(m->worldVertices, m->numVertices);
    } else {
        std::vector<Mgc::MgcVector3> sample(kAproxSampleLimit);
        const uint32_t k = sampleMeshVertices(m, kAproxSampleLimit, sample.data());
        hull = convexHull3D(sample.data(), k);
    }
    if (hull == nullptr)
        return false;
    // The hull has not been placed yet, so its world vertices start out equal to its local ones.
    hull->worldVertices = new (std::nothrow) Mgc::MgcVector3[hull->numVertices];
    if (hull->worldVertices == nullptr) {
        destroyMesh(&hull);
        return false;
    }
    for (uint32_t i = 0; i < hull->numVertices; ++i)
        hull->worldVertices[i] = hull->vertices[i];
    if (mesh == m)
        letGoOfMesh();  // the source itself was held: the hull replaces it
    dropVertexNeighbours(*this);
    if (vertexRecords != nullptr) {
        uint32_t noEdges = 0;
        connect_edge* none = nullptr;
        releaseAdjacencyBlock(noEdges, none, numVertexRecords, vertexRecords);
    }
    mesh = hull;
    ownsMesh = 1;
    numVertexRecords = hull->numVertices;
    buildFaceAdjacency(this, flags);
    if (flags & kConnectLabelFaces)
        computeMeshGroups(this);
    if (flags & kConnectComputeVolume)
        volume = ComputeMassProperties(hull, hull->center);
    return true;
}

int BVmesh::getNumMeshGroups() const
{
    return mesh ? mesh->numMeshGroups : 0;
}

void BVmesh::computeVolume()
{
    if (mesh != nullptr)
        volume = ComputeMassProperties(mesh, mesh->center);
}

// Reads the orientation given to setOrientation; the transforms below act on the mesh and do not
// update it.
Mgc::MgcVector3 BVmesh::getAxis(int i) const
{
    return orientation.GetColumn(i);
}

Mgc::MgcVector3 BVmesh::getCenter() const
{
    return mesh ? mesh->worldCenter : Mgc::MgcVector3();
}

void BVmesh::setCenter(const Mgc::MgcVector3& c)
{
    if (mesh != nullptr)
        mesh->worldCenter = c;
}

void BVmesh::translate(const Mgc::MgcVector3& d)
{
    // getCenter reads worldCenter, so it returns the same value straight after this call.
    if (mesh != nullptr)
        mesh->center += d;
}

int BVmesh::computeVertexes(Mgc::MgcVector3* /*out*/) const
{
    return mesh ? static_cast<int>(mesh->numVertices) : 0;
}

void BVmesh::deleteMesh()
{
    if (mesh != nullptr)
        destroyMesh(&mesh);
    mesh = nullptr;
}

bool BVmesh::createMesh()
{
    // Allocated before the held mesh is let go, so a failure changes nothing.
    ZYKmesh* created = new (std::nothrow) ZYKmesh();
    if (created == nullptr)
        return false;
    letGoOfMesh();
    mesh = created;
    ownsMesh = 1;
    return true;
}

void BVmesh::transformSRT(const Mgc::MgcVector3& translation, const Mgc::MgcMatrix3& rotation,
                          const Mgc::MgcVector3& scale)
{
    if (mesh != nullptr)
        meshTransformSRT(mesh, translation, rotation, scale);
}

void BVmesh::transformTRS(const Mgc::MgcVector3& translation, const Mgc::MgcMatrix3& rotation,
                          const Mgc::MgcVector3& scale)
{
    if (mesh != nullptr)
        meshTransformTRS(mesh, translation, rotation, scale);
}

int BVmesh::clip(const Mgc::MgcVector3& normal, const Mgc::MgcVector3& point, int flags)
{
    if (clipper == nullptr)
        return 0;
    return clipper->clip(mesh, normal, point, flags);
}

void BVmesh::initClipper()
{
    delete clipper;
    // Cleared so that a throwing allocation on the next line leaves no pointer to the deleted
    // Clipper.
    clipper = nullptr;
    clipper = new Clipper();
    clipper->initFromMesh(this);
}

void BVmesh::unscaleMesh(int cutResult)
{
    if (cutResult != 0 || mesh == nullptr || clipper == nullptr) {
        destroy();
        return;
    }
    // Must precede destroy, which deletes the Clipper that holds the scale.
    meshUnscalePositions(*mesh, clipper->workingScale);

    // Faces of more than 32 corners cannot be held by a MeshFace; the cut
    // fans them when it writes its result, so every face here fits and is
    // copied whole. The world normals are copied along.
    const std::uint32_t count = mesh->faces != nullptr ? mesh->numFaces : 0;
    auto* faces = new MeshFace[count];
    auto* worldNormals = new Mgc::MgcVector3[count];
    // Counts the faces kept, so the new arrays stay dense and share one index: if face 3 of 10 is
    // skipped, face 4 moves to place 3 and numFaces becomes 9.
    std::uint32_t written = 0;
    for (std::uint32_t f = 0; f < count; ++f) {
        const MeshFace& face = mesh->faces[f];
        if (face.numVertices > kMeshFaceMaxVertices) {
            continue;  // not a valid record
        }
        copyMeshFace(face, faces[written]);
        faces[written].alive = face.alive;
        worldNormals[written] = mesh->worldFaceNormals != nullptr ? mesh->worldFaceNormals[f] : Mgc::MgcVector3();
        ++written;
    }
    auto* localNormals = new Mgc::MgcVector3[count];
    for (std::uint32_t h = 0; h < written; ++h) {
        localNormals[h] = localFaceNormal(worldNormals[h], mesh->rotation);
    }
    // The old arrays are replaced only now because the loops above still read them.
    mesh_record::replaceArray(mesh->faces, faces);
    mesh_record::replaceArray(mesh->worldFaceNormals, worldNormals);
    mesh_record::replaceArray(mesh->faceNormals, localNormals);
    mesh->numFaces = written;
    // The adjacency was built for the faces before the cut and no longer describes the mesh.
    destroy();
}

bool BVmesh::setConvexHull(Mgc::MgcVector3* points, unsigned count)
{
    // An owned mesh is deleted here, before the points are read, so they must not lie in its
    // arrays.
    letGoOfMesh();
    mesh = points != nullptr ? convexHull3D(points, count) : nullptr;
    ownsMesh = mesh != nullptr ? 1 : -1;
    return mesh != nullptr;
}

bool BVmesh::setConvexHull(Mgc::MgcVector3* points, int /*unused*/, unsigned count)
{
    return setConvexHull(points, count);
}

bool BVmesh::hasOpenEdges() const
{
    // Relies on the edge records that init or copyAprox builds under flag 1.
    return mesh != nullptr && anyOpenEdge(numEdges, edges);
}
