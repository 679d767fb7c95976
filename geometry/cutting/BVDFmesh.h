#pragma once
// Working wrapper of one ZYK_DFmesh for a plane cut: it borrows the mesh,
// carries the mesh's adjacency block and piece labels, and owns the Clipper
// that performs the cut.

#include <cstdint>

#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/FaceAdjacency.h"

class ZYK_DFmesh;
struct DFmeshFace;
class Clipper;
struct SourceScale;

class BVDFmesh {
public:
    // -1 no mesh taken yet, 0 borrowed, 1 owned (deleted with the wrapper).
    int32_t ownsMesh;
    ZYK_DFmesh* mesh;
    double volume;                // written by init under flag 0x10; unset before
    Mgc::MgcMatrix3 orientation;  // zero after construction
    // Adjacency block (see FaceAdjacency.h).
    uint32_t connectFlags;
    uint32_t numEdges;
    uint32_t numVertexRecords;
    connect_edge* edges;
    connect_vertex* vertexRecords;
    Clipper* clipper;  // owned; null when there is none

    BVDFmesh();
    BVDFmesh(const BVDFmesh&) = delete;
    BVDFmesh& operator=(const BVDFmesh&) = delete;
    virtual ~BVDFmesh();

    // Takes the mesh as borrowed. The flag word goes to the adjacency builder
    // (values 1 and 2); value 4 labels the connected pieces, 0x10 computes
    // the volume. False, without taking the mesh, when a face names a vertex
    // index that is not below the mesh's vertex count.
    bool init(ZYK_DFmesh* m, unsigned flags);
    // init of a mesh whose every corner the caller has just found naming a
    // vertex below its vertex count (what init checks): the same wrapper,
    // without checking them again.
    // False, taking nothing, for a null mesh.
    bool initInRange(ZYK_DFmesh* m, unsigned flags);
    // Releases the adjacency block and the Clipper; the mesh is not touched.
    // May be repeated.
    void destroy();
    void initClipper();  // replaces the Clipper by a new one loaded from the held mesh
    // The same for a cut that follows at once (Clipper::initFromMeshForCut).
    // When the held mesh still has the face array, face count and vertex
    // count that init checked, its corners are taken as checked.
    void initClipperForCut();
    // True when the held mesh has world vertices and the face array, face
    // count and vertex count whose corners this wrapper's last init or
    // initInRange checked (or was told were in range) since the last destroy:
    // every corner then names a vertex, unless the corners were changed in
    // place since. Only the array's address and the counts are compared, so a
    // face array replaced by another of the same size at the same address is
    // not detected.
    bool cornersChecked() const;
    // The same for a cut whose faces `faceSource` lends (the held mesh
    // holding none; Clipper::initFromSourceForCut, `scale` as there).
    void initClipperForCutOf(const ZYK_DFmesh* faceSource, SourceScale* scale = nullptr);
    // After a cut (cutResult 0): positions divided by the working scale, faces
    // of fewer than three corners dropped, local normals rebuilt. Always ends
    // with destroy.
    void unscaleMesh(int cutResult);
    // Holds the convex hull of the points as an owned mesh; false when no
    // hull can be made.
    bool setConvexHull(Mgc::MgcVector3* points, unsigned count);

    // True when some edge record has only one face.
    bool hasOpenEdges() const;

private:
    void letGoOfMesh();
    // The start shared by init and initInRange: lets go of a different held
    // mesh and forgets what was checked; false for a null mesh.
    bool beginInit(ZYK_DFmesh* m);
    // Takes the mesh, its corners known in range (init and initInRange).
    void hold(ZYK_DFmesh* m, unsigned flags);

    // What init found with every corner in range (cornersChecked).
    const DFmeshFace* checkedFaces_ = nullptr;
    uint32_t checkedFaceCount_ = 0;
    uint32_t checkedVertexCount_ = 0;
};

// Frees the Clipper this thread keeps from one cut to the next (a wrapper
// hands its Clipper back there and the next cut takes it with its working
// room); the next cut makes a new one. For the end of a run of cuts.
void releaseSpareClipper();
