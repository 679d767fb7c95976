#pragma once
// Separating the parts of a closed mesh that meet at a vertex or along an
// edge where the surface pinches. A plane through a vertex or an edge of a
// non-convex solid can keep two lumps that touch along an edge (the edge
// then has four faces, two of each lump), or a ring whose two ends touch at
// one vertex: the mesh is closed as an index list but no closed surface, and
// its Euler characteristic is off. Giving each fan of faces around such a
// vertex its own copy of the vertex makes every edge an edge of two faces
// and every shell a closed surface of its own.

class ZYK_DFmesh;

// Around every vertex the faces are grouped into fans: faces joined through
// the vertex's edges that have exactly one face each way. A vertex with
// several fans is split (every fan but the one with the lowest face index
// gets a copy, local and world position) when one of its edges has more
// than two faces, or when two of its fans belong to one shell (faces joined
// through shared edges). Two separate shells that touch at a vertex keep
// it. Returns the number of copies made. Running out of memory throws
// std::bad_alloc with the mesh as it was.
unsigned splitPinchedVertices(ZYK_DFmesh& mesh);
