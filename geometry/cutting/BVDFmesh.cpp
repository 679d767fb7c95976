#include "geometry/cutting/BVDFmesh.h"

#include <memory>

#include "geometry/cutting/Clipper.h"
#include "geometry/cutting/ClipperFaceCopies.h"
#include "geometry/mesh/ConvexHull3D.h"
#include "geometry/mesh/MassProperties.h"
#include "geometry/mesh/MeshPlacement.h"
#include "geometry/mesh/MeshRecordCopy.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"

namespace {

// One Clipper per thread kept between cuts: a wrapper's Clipper is handed
// back here when the wrapper lets go of it, and the next wrapper takes it,
// so that its working arrays are not allocated afresh for every cut.
thread_local std::unique_ptr<Clipper> tSpareClipper;

Clipper* takeClipper()
{
    if (tSpareClipper != nullptr) {
        return tSpareClipper.release();
    }
    return new Clipper();
}

void giveBackClipper(Clipper* clipper)
{
    if (tSpareClipper == nullptr) {
        clipper->recycle();
        tSpareClipper.reset(clipper);
    } else {
        delete clipper;
    }
}

}  // namespace

void releaseSpareClipper()
{
    tSpareClipper.reset();
}

BVDFmesh::BVDFmesh()
    : ownsMesh(-1), mesh(nullptr), volume(0.0), orientation(), connectFlags(0), numEdges(0), numVertexRecords(0),
      edges(nullptr), vertexRecords(nullptr), clipper(nullptr)
{}

BVDFmesh::~BVDFmesh()
{
    destroy();
    letGoOfMesh();
}

void BVDFmesh::letGoOfMesh()
{
    if (mesh != nullptr && ownsMesh == 1)
        destroyDFMesh(&mesh);
    mesh = nullptr;
}

void BVDFmesh::destroy()
{
    checkedFaces_ = nullptr;
    checkedFaceCount_ = 0;
    checkedVertexCount_ = 0;
    releaseAdjacencyBlock(numEdges, edges, numVertexRecords, vertexRecords);
    if (clipper != nullptr) {
        giveBackClipper(clipper);
        clipper = nullptr;
    }
}

bool BVDFmesh::beginInit(ZYK_DFmesh* m)
{
    if (mesh != nullptr && mesh != m)
        letGoOfMesh();
    // Until the new mesh is held, nothing counts as checked (a failed init
    // of the mesh already held must not keep its earlier answer).
    checkedFaces_ = nullptr;
    checkedFaceCount_ = 0;
    checkedVertexCount_ = 0;
    return m != nullptr;
}

bool BVDFmesh::init(ZYK_DFmesh* m, unsigned flags)
{
    if (!beginInit(m))
        return false;
    for (uint32_t f = 0; f < m->numFaces; ++f) {
        const DFmeshFace& face = m->faces[f];
        if (face.numVertices > 0 && face.vertexIndices == nullptr)
            return false;
        for (uint32_t k = 0; k < face.numVertices; ++k)
            if (face.vertexIndices[k] >= m->numVertices)
                return false;
    }
    hold(m, flags);
    return true;
}

bool BVDFmesh::initInRange(ZYK_DFmesh* m, unsigned flags)
{
    if (!beginInit(m))
        return false;
    hold(m, flags);
    return true;
}

void BVDFmesh::hold(ZYK_DFmesh* m, unsigned flags)
{
    // Vertex records of an earlier mesh are released with their own count
    // before the count changes to the new mesh's.
    if (vertexRecords != nullptr) {
        uint32_t noEdges = 0;
        connect_edge* none = nullptr;
        releaseAdjacencyBlock(noEdges, none, numVertexRecords, vertexRecords);
    }
    mesh = m;
    ownsMesh = 0;
    numVertexRecords = m->numVertices;
    buildFaceAdjacency(this, static_cast<int>(flags));
    if (flags & kConnectLabelFaces)
        computeDFmeshPieces(this);
    if (flags & kConnectComputeVolume)
        volume = ComputeMassProperties(m, m->center);
    checkedFaces_ = m->faces;
    checkedFaceCount_ = m->numFaces;
    checkedVertexCount_ = m->numVertices;
}

bool BVDFmesh::cornersChecked() const
{
    return mesh != nullptr && mesh->worldVertices != nullptr && mesh->faces == checkedFaces_ &&
           mesh->numFaces == checkedFaceCount_ && mesh->numVertices == checkedVertexCount_;
}

void BVDFmesh::initClipper()
{
    if (clipper != nullptr) {
        giveBackClipper(clipper);
    }
    clipper = takeClipper();
    clipper->initFromMesh(this);
}

void BVDFmesh::initClipperForCut()
{
    if (clipper != nullptr) {
        giveBackClipper(clipper);
    }
    clipper = takeClipper();
    clipper->initFromMeshForCut(this);
}

void BVDFmesh::initClipperForCutOf(const ZYK_DFmesh* faceSource, SourceScale* scale)
{
    if (clipper != nullptr) {
        giveBackClipper(clipper);
    }
    clipper = takeClipper();
    clipper->initFromSourceForCut(this, faceSource, scale);
}

void BVDFmesh::unscaleMesh(int cutResult)
{
    if (cutResult != 0 || mesh == nullptr || clipper == nullptr) {
        destroy();
        return;
    }
    // Everything is allocated before the mesh changes.
    // Faces of fewer than three corners are dropped.
    const std::uint32_t count = mesh->faces != nullptr ? mesh->numFaces : 0;
    std::uint32_t kept = 0;
    for (std::uint32_t f = 0; f < count; ++f) {
        kept += mesh->faces[f].numVertices >= 3 ? 1 : 0;
    }
    if (kept == count && mesh->worldFaceNormals != nullptr) {
        // Every face stays: the faces and their world normals are already
        // what copying them would make; only the local normals are new, and
        // they are written over the old ones (one per face), so that nothing
        // here fails after a cut. The Clipper's write-back already made
        // them so.
        if (mesh->faceNormals == nullptr) {
            mesh->faceNormals = new Mgc::MgcVector3[count];
        }
        meshUnscalePositions(*mesh, clipper->workingScale);
        if (!clipper->wroteLocalNormalsOf(mesh)) {
            for (std::uint32_t f = 0; f < count; ++f) {
                mesh->faceNormals[f] = localFaceNormal(mesh->worldFaceNormals[f], mesh->rotation);
            }
        }
        destroy();
        return;
    }
    std::unique_ptr<DFmeshFace[]> faces(new DFmeshFace[kept]);
    std::unique_ptr<Mgc::MgcVector3[]> worldNormals(new Mgc::MgcVector3[kept]);
    std::unique_ptr<Mgc::MgcVector3[]> localNormals(new Mgc::MgcVector3[kept]);
    std::uint32_t written = 0;
    for (std::uint32_t f = 0; f < count; ++f) {
        const DFmeshFace& face = mesh->faces[f];
        if (face.numVertices < 3) {
            continue;
        }
        face.copyTo(faces[written]);
        faces[written].alive = face.alive;
        worldNormals[written] = mesh->worldFaceNormals != nullptr ? mesh->worldFaceNormals[f] : Mgc::MgcVector3();
        localNormals[written] = localFaceNormal(worldNormals[written], mesh->rotation);
        ++written;
    }
    meshUnscalePositions(*mesh, clipper->workingScale);
    mesh_record::replaceArray(mesh->faces, faces.release());
    mesh_record::replaceArray(mesh->worldFaceNormals, worldNormals.release());
    mesh_record::replaceArray(mesh->faceNormals, localNormals.release());
    mesh->numFaces = written;
    destroy();
}

bool BVDFmesh::setConvexHull(Mgc::MgcVector3* points, unsigned count)
{
    letGoOfMesh();
    ZYK_DFmesh* hull = points != nullptr ? convexHull3DDF(points, count) : nullptr;
    if (hull == nullptr) {
        ownsMesh = -1;
        return false;
    }
    mesh = hull;
    ownsMesh = 1;
    return true;
}

bool BVDFmesh::hasOpenEdges() const
{
    return mesh != nullptr && anyOpenEdge(numEdges, edges);
}
