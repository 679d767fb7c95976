#pragma once
// Edge and vertex adjacency of the engine's mesh records, face groups of a
// ZYKmesh and connected pieces of a ZYK_DFmesh.
//
// Topology is not stored in the mesh records themselves: it lives in the
// mesh's bounding-volume wrapper (BVmesh for a ZYKmesh, BVDFmesh for a
// ZYK_DFmesh). Both wrappers carry the same adjacency block:
//   connectFlags      value 1 = edge records valid, value 2 = vertex records valid
//   numEdges, edges   one connect_edge per distinct edge (malloc'd block)
//   numVertexRecords, vertexRecords   one connect_vertex per mesh vertex
//
// Two faces are adjacent when they use the same two vertex indices at
// consecutive corners, in either direction; positions are never compared.

#include <cstdint>

class BVmesh;
class BVDFmesh;
struct MeshFace;
struct DFmeshFace;

// One record per distinct edge. The Clipper keeps its own edge table of the
// same record type, and the 3D hull uses it for its working edges.
struct connect_edge {
    // Ends of the edge, in the order in which face0 runs along it (face0 has
    // vertex0 at a corner k and vertex1 at corner k+1, cyclically).
    uint32_t vertex0;
    uint32_t vertex1;
    // UV index (UV set 0) at vertex0 / vertex1: [0] as face0 uses it,
    // [1] as face1 uses it.
    uint32_t uvAt0[2];
    uint32_t uvAt1[2];
    // Further UV sets (slot s holds set s+1); written only by the Clipper.
    uint32_t extraUvAt0[8][2];
    uint32_t extraUvAt1[8][2];
    uint32_t face0;      // face that met the edge first
    uint32_t face1;      // second face; equal to face0 while the edge is open
    uint32_t faceSlot0;  // position of the edge in face0's edge list
    uint32_t faceSlot1;  // position of the edge in face1's edge list
    uint16_t edgeFlags;  // Clipper state
    uint8_t edgeAlive;   // Clipper state
    uint8_t numUVSets;   // Clipper state
};

// One record per mesh vertex. Both lists are owned (malloc'd) by the record
// and released by the wrapper's destroy.
struct connect_vertex {
    uint32_t numFaces;  // face corners that use the vertex
    uint32_t* faces;    // face of each such corner, faces in index order
    uint32_t numEdges;  // edge records that end at the vertex
    uint32_t* edges;    // their indices, in edge-array order
};

// Wrapper init flag values shared by BVmesh::init and BVDFmesh::init.
enum : int {
    kConnectEdgeRecords = 0x1,
    kConnectVertexRecords = 0x2,
    kConnectLabelFaces = 0x4,
    kConnectComputeVolume = 0x10,
};

// Rebuilds the adjacency block of the wrapper's mesh. Flag value 1 builds the
// edge records and every face's edge list, value 2 the vertex records; other
// bits are ignored. Returns false when the wrapper holds no mesh, when an
// allocation fails, or when edges were requested and the mesh yields none.
// A build that fails for lack of memory leaves every face's edge count and
// edge list as they were and the wrapper without edge records (and without
// vertex records when they were asked for); when only a vertex list cannot be
// allocated, the edge records are kept and the vertex records released.
bool buildFaceAdjacency(BVmesh* wrapper, int flags);
bool buildFaceAdjacency(BVDFmesh* wrapper, int flags);

// Labels every face of the held mesh (groupId / pieceId, counted from 1 in
// order of each label's lowest face index) and stores the label count in the
// mesh (numMeshGroups / numPieces). Builds the edge records first when they
// are not valid. Does nothing when the wrapper holds no mesh. Throws
// std::bad_alloc when memory runs out (also when the edge records cannot be
// built); the labels and the label count are then as they were.
void computeMeshGroups(BVmesh* wrapper);
void computeDFmeshPieces(BVDFmesh* wrapper);

// Gives the seed's label to every unlabelled face reachable from it across
// shared edges, breadth first by frontiers.
void floodFillGroup(BVmesh* wrapper, MeshFace* seed);
void floodFillPiece(BVDFmesh* wrapper, DFmeshFace* seed);

// True when one of the edge records has a single face (both face slots
// equal): the mesh is open there. False for an empty block.
bool anyOpenEdge(uint32_t numEdges, const connect_edge* edges);

// Releases an adjacency block's arrays (edge array, each vertex record's two
// lists, the vertex-record array) and zeroes its counts. Shared by the
// wrappers' destroy operations.
void releaseAdjacencyBlock(uint32_t& numEdges, connect_edge*& edges, uint32_t& numVertexRecords,
                           connect_vertex*& vertexRecords);

// Deep copy of an adjacency block (used by the wrappers' copy operations so
// that two wrappers never free the same arrays). Returns false when an
// allocation fails; the target is then left empty.
bool copyAdjacencyBlock(uint32_t numEdges, const connect_edge* edges, uint32_t numVertexRecords,
                        const connect_vertex* vertexRecords, connect_edge*& edgesOut,
                        connect_vertex*& vertexRecordsOut);
