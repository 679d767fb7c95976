#pragma once

#include "geometry/math/MgcVector3.h"

class ZYKmesh;
class ZYK_DFmesh;

// Bounded vertex samples for the convex-hull builders. `out` must hold N
// points. Both forms return the number of points written (0 for N = 0).

// Every (numVertices / N)-th local vertex, N of them; all vertices in order
// when the mesh has fewer than N.
unsigned sampleMeshVertices(const ZYKmesh* mesh, unsigned N, Mgc::MgcVector3* out);

// As above when the stride is at least 2; otherwise the even-indexed vertices
// followed by as many odd-indexed ones as fill N. When N exceeds what that
// interleave can supply, all vertices are copied in order.
unsigned sampleMeshVertices(const ZYK_DFmesh* mesh, unsigned N, Mgc::MgcVector3* out);

// Local vertices of `mesh` lying outside some face plane of `hull` (by more
// than 1e-5), thinned to N by a fixed stride. Returns the number written: N,
// all m of them when m <= N, or 0 (output untouched) when the hull already
// holds every vertex.
unsigned sampleVerticesOutsideHull(const ZYK_DFmesh* mesh, const ZYKmesh* hull, unsigned N, Mgc::MgcVector3* out);
