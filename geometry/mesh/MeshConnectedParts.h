#pragma once
// Connected pieces of a cuttable mesh: asking whether a mesh has several,
// splitting it into one new mesh per piece, and merging back pieces of which
// one lies wholly inside another (an inner shell stays with the outer shell
// that holds it).
//
// Pieces are the face labels `pieceId` (1 .. numPieces) written by the
// labelling of FaceAdjacency.h. Each piece gets its own numbering of the
// vertices and UVs its faces use, in source index order; a vertex or UV used
// by faces of two pieces (pieces meeting at a vertex, UVs shared across
// pieces) is copied into each of them. Vertices and UVs that no face uses are
// dropped.
//
// Meshes and arrays returned here belong to the caller: meshes are released
// with destroyDFMesh, arrays of mesh pointers with delete[].

#include <cstdint>

class BVDFmesh;
class ZYK_DFmesh;

// True when the mesh has more than one connected piece. Labels the faces and
// sets numPieces. False for a mesh with a face index not below its vertex
// count.
bool meshHasPieces(ZYK_DFmesh* mesh);

// Labels the mesh and, when it has more than one piece, stores in *pieces a
// new array of numPieces entries holding the pieces after nested ones are
// merged (unused trailing entries null). Returns the number of pieces after
// the merge: 0 for a mesh without faces, 1 for a single piece (*pieces left
// as it was), -1 for a rejected mesh (a face index out of range, or the split
// ran out of memory; *pieces left as it was).
int splitMeshPieces(ZYK_DFmesh* mesh, ZYK_DFmesh*** pieces);

// One new mesh per label of the wrapper's mesh (entry p holds the faces
// labelled p + 1, in face order), each with local and world vertices, UVs of
// every set, face normals and the source's flags, UV-set count and
// placement. Faces without a valid label are left out. Null when the mesh
// has no labels or memory runs out (nothing is then left allocated).
ZYK_DFmesh** splitDFmeshByPieces(BVDFmesh* wrapper);

// A new mesh holding a's and then b's vertices, UVs and faces (b's indices
// shifted past a's); flags, UV-set count and placement from a. a and b are
// not changed; the wrapper is not used. Null when memory runs out.
ZYK_DFmesh* mergeDFmeshes(BVDFmesh* wrapper, const ZYK_DFmesh* a, const ZYK_DFmesh* b);

// While two meshes of the list are nested (every world vertex of one lies
// at least 1e-5 behind every face plane of the other, taken as convex), the
// pair is replaced by its merge at the lower index, the later entries move
// down, the last becomes null and *count drops by one. The merged inputs are
// destroyed. A merge that runs out of memory stops the merging.
void mergeNestedDFmeshes(BVDFmesh* wrapper, ZYK_DFmesh** list, std::uint32_t* count);

// --- ZYKmesh forms (face groups groupId 1 .. numMeshGroups, UV set 0 only,
// placement copied without flags). Used by the ZYKmesh plane cut.
class BVmesh;
class ZYKmesh;

// One new mesh per face group of the wrapper's mesh; null when the mesh has
// no groups or memory runs out.
ZYKmesh** splitMeshByGroups(BVmesh* wrapper);
// a's and then b's contents in a new mesh; null when memory runs out.
ZYKmesh* mergeMeshes(BVmesh* wrapper, const ZYKmesh* a, const ZYKmesh* b);
// Nested meshes of the list merged in place, as mergeNestedDFmeshes.
void mergeNestedMeshes(BVmesh* wrapper, ZYKmesh** list, std::uint32_t* count);
