#pragma once
// Queries on the mesh wrappers (BVmesh, BVDFmesh): the closest distance
// between two placed meshes through a pair of facing faces.

#include "geometry/math/MgcVector3.h"

class BVmesh;
class BVDFmesh;

// Vertices sampled per mesh by the distance search.
inline constexpr unsigned kDistanceSampleLimit = 512;

// Squared distance between the chosen facing faces of a and b (world
// positions), found from vertex samples spread over each mesh; the vertex
// and face indices at which they were found and the closest points go to the
// out arguments (any may be null). 3.4028234663852886e38 with all four
// indices -1 (all bits set) when no facing pair exists. Both wrappers need
// vertex records and placed meshes.
double distanceSq_bvmesh2bvmesh(BVmesh* a, BVmesh* b, unsigned* vertexA, unsigned* vertexB, unsigned* faceA,
                                unsigned* faceB, Mgc::MgcVector3* pointA, Mgc::MgcVector3* pointB);
// The same over every vertex of two cuttable meshes.
double distanceSq_bvdfmesh2bvdfmesh(BVDFmesh* a, BVDFmesh* b, unsigned* vertexA, unsigned* vertexB, unsigned* faceA,
                                    unsigned* faceB, Mgc::MgcVector3* pointA, Mgc::MgcVector3* pointB);

// The wrappers' meshes passed to meshesIntersect of the mesh records.
bool meshesIntersect(BVmesh* a, BVmesh* b);
