#pragma once
// Do two placed pieces touch? The fracture body asks this of every pair of
// fragments when it decides where stress joints go. Both tests read the
// meshes' world vertices and world face normals.

#include "geometry/math/MgcVector3.h"

class ZYKmesh;
struct connect_edge;

// Opposite faces close together: true when a face of A and a face of B have
// world normals with dot product below -0.999 and a corner of one lies
// closer than `tolerance` to the other's plane. Overlap within the planes is
// not tested.
bool meshesTouch(const ZYKmesh* a, const ZYKmesh* b, double tolerance);

// Closest vertices: the closest pair of world vertices (a of A, b of B; the
// first pair in (A vertex, B vertex) order wins a tie) touch when d = b - a
// has an absolute component below `tolerance` along the world normal of a
// face of A that uses a, or else of a face of B that uses b. False when
// either mesh has no vertices.
bool meshesTouchByVertices(const ZYKmesh* a, const ZYKmesh* b, double tolerance);

// The fracture body's form, which also passes the unit direction between the
// two fragments' centres. The closest-pair rule above needs no direction, so
// the answer is that of the three-argument form; the direction is accepted
// and not used.
bool meshesTouchByVertices(const ZYKmesh* a, const ZYKmesh* b, const Mgc::MgcVector3& direction, double tolerance);

// True when the edge joins a vertex to itself or its two ends lie closer
// than squared distance 1e-5.
bool isZeroLengthEdge(const connect_edge& edge, const Mgc::MgcVector3* vertices);
