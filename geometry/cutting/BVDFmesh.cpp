#include "geometry/cutting/BVDFmesh.h"

#include "geometry/mesh/MassProperties.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#if __has_include("geometry/cutting/Clipper.h")
#include "geometry/cutting/Clipper.h"
#define ZYK_HAVE_CLIPPER 1
#endif

BVDFmesh::BVDFmesh()
    : ownsMesh(-1), mesh(nullptr), volume(0.0), orientation(), connectFlags(0), numEdges(0),
      numVertexRecords(0), edges(nullptr), vertexRecords(nullptr), clipper(nullptr) {}

BVDFmesh::~BVDFmesh() {
    destroy();
    letGoOfMesh();
}

void BVDFmesh::letGoOfMesh() {
    if (mesh != nullptr && ownsMesh == 1) destroyDFMesh(&mesh);
    mesh = nullptr;
}

void BVDFmesh::destroy() {
    releaseAdjacencyBlock(numEdges, edges, numVertexRecords, vertexRecords);
    if (clipper != nullptr) {
#ifdef ZYK_HAVE_CLIPPER
        delete clipper;
#endif
        clipper = nullptr;
    }
}

bool BVDFmesh::init(ZYK_DFmesh* m, unsigned flags) {
    if (mesh != nullptr && mesh != m) letGoOfMesh();
    if (m == nullptr) return false;
    for (uint32_t f = 0; f < m->numFaces; ++f) {
        const DFmeshFace& face = m->faces[f];
        if (face.numVertices > 0 && face.vertexIndices == nullptr) return false;
        for (uint32_t k = 0; k < face.numVertices; ++k)
            if (face.vertexIndices[k] >= m->numVertices) return false;
    }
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
    if (flags & kConnectLabelFaces) computeDFmeshPieces(this);
    if (flags & kConnectComputeVolume) volume = ComputeMassProperties(m, m->center);
    return true;
}
