#pragma once
// Bounding-volume wrapper of one ZYKmesh: the collision view of a
// convex hull or triangle mesh, with the edge and vertex adjacency that the
// convex queries walk and, for the exported plane cut, a Clipper.

#include <cstdint>

#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/FaceAdjacency.h"

class ZYKmesh;
class Clipper;
struct VertexNeighbours;

class BVmesh {
public:
    // Ownership of `mesh`: -1 no mesh taken yet, 0 borrowed (deleted by its
    // owner), 1 owned (deleted with the wrapper).
    int32_t ownsMesh;
    ZYKmesh* mesh;
    double volume;                // written under init flag 0x10 and by computeVolume
    Mgc::MgcMatrix3 orientation;  // zero after construction; set by setOrientation
    // Adjacency block (see FaceAdjacency.h).
    uint32_t connectFlags;
    uint32_t numEdges;
    uint32_t numVertexRecords;
    connect_edge* edges;
    connect_vertex* vertexRecords;
    Clipper* clipper;  // owned; null when there is none
    // The vertex records' neighbours in one block (VertexNeighbours.h),
    // owned; made with the adjacency block, null when there is none.
    VertexNeighbours* vertexNeighbours;

    BVmesh();
    // Wraps a caller's mesh as borrowed; builds no adjacency.
    explicit BVmesh(ZYKmesh* borrowed);
    // Copies share the mesh (as borrowed, so only the original deletes an
    // owned mesh) and get their own copy of the adjacency block; the Clipper
    // is not shared.
    BVmesh(const BVmesh& other);
    BVmesh& operator=(const BVmesh& other);
    virtual ~BVmesh();

    // Takes `m` as borrowed and builds what the flags ask for (1 edge records,
    // 2 vertex records, 4 face groups, 0x10 volume). False, without taking
    // the mesh, when a face names a vertex index not below the vertex count.
    bool init(ZYKmesh* m, int flags);
    // Holds the convex hull of `m` (of at most 512 of its vertices) as an
    // owned mesh, then builds what the flags ask for on the hull.
    bool copyAprox(ZYKmesh* m, int flags);
    // Releases the adjacency block and the Clipper; the mesh stays.
    void destroy();
    void initClipper();  // replaces the Clipper by a new one loaded from the held mesh
    // Cuts the held mesh with the owned Clipper; the point is in working
    // coordinates (not multiplied by the working scale here). 0 without a Clipper.
    int clip(const Mgc::MgcVector3& normal, const Mgc::MgcVector3& point, int flags);
    // After a cut (cutResult 0): positions divided by the working scale, faces
    // kept (at most 32 corners), local normals rebuilt. Always ends with destroy.
    void unscaleMesh(int cutResult);
    // Holds the convex hull of the points as an owned mesh (the adjacency
    // block is not rebuilt); false when no hull can be made.
    bool setConvexHull(Mgc::MgcVector3* points, unsigned count);
    bool setConvexHull(Mgc::MgcVector3* points, int unused, unsigned count);

    const connect_edge& getConnectEdges(unsigned i) const { return edges[i]; }
    const connect_vertex& getConnectVertex(unsigned i) const { return vertexRecords[i]; }
    void enableConnectEdges() { connectFlags |= 1u; }
    void disableConnectEdges() { connectFlags &= ~1u; }
    bool isConnectEdges() const { return (connectFlags & 1u) != 0; }
    void enableConnectVertex() { connectFlags |= 2u; }
    void disableConnectVertex() { connectFlags &= ~2u; }
    bool isConnectVertex() const { return (connectFlags & 2u) != 0; }
    // True when some edge record has only one face.
    bool hasOpenEdges() const;

    int getNumMeshGroups() const;
    double getVolumen() const { return volume; }
    void computeVolume();
    void setOrientation(const Mgc::MgcMatrix3& m) { orientation = m; }
    // Column i of the stored orientation.
    Mgc::MgcVector3 getAxis(int i) const;

    // The held mesh's world centre (zero without a mesh).
    Mgc::MgcVector3 getCenter() const;
    void setCenter(const Mgc::MgcVector3& c);
    // Moves the held mesh's local centre.
    void translate(const Mgc::MgcVector3& d);
    // Writes nothing; returns the held mesh's vertex count.
    int computeVertexes(Mgc::MgcVector3* out) const;

    ZYKmesh* getMesh() const { return mesh; }
    // Deletes the held mesh whatever the ownership flag.
    void deleteMesh();
    // Holds a new empty mesh, owned. False when it cannot be allocated.
    bool createMesh();

    // Place the held mesh (world vertices, normals, centre and radius).
    void transformSRT(const Mgc::MgcVector3& translation, const Mgc::MgcMatrix3& rotation,
                      const Mgc::MgcVector3& scale);
    void transformTRS(const Mgc::MgcVector3& translation, const Mgc::MgcMatrix3& rotation,
                      const Mgc::MgcVector3& scale);

private:
    void letGoOfMesh();
    void copyFrom(const BVmesh& other);
};
