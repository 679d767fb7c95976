#pragma once
// One plane cut of a cuttable mesh, the step from which every Voronoi cell of
// a shatter is built: the cell of seed K is a copy of the source mesh cut by
// the bisecting plane of K and every other seed P (normal K - P, point
// (K + P) / 2), nearest seed first.

#include "geometry/cutting/SourceScale.h"
#include "geometry/math/MgcVector3.h"

class ZYK_DFmesh;

// Results of cutMeshByPlane.
inline constexpr int kCutKeptWhole = 1;     // the kept side holds the whole mesh; mesh unchanged
inline constexpr int kCutMade = 0;          // the mesh was cut and rewritten
inline constexpr int kCutNothingLeft = -1;  // nothing remains (or the mesh was rejected)

// Cuts the mesh in place by the plane through `point` with `normal` (any
// length), keeping the side the normal points to and closing the cut with
// cap faces. Positions come back in the mesh's own units.
//
// byPieces: label the connected pieces first and, when there are several,
// cut each piece on its own (nested pieces merged first) so that no cap
// spans two pieces, then rebuild the mesh from the kept pieces. Without it a
// stored numPieces of 2 or more must come with valid pieceId labels.
//
// Result: 1 when the whole mesh (every piece) was kept unchanged, 0 when
// something was cut or removed and something remains, -1 when nothing
// remains. A face index out of range gives -1 with the mesh unchanged.
// Running out of memory throws std::bad_alloc with the mesh as it was (the
// labels of connected parts that byPieces asks for may be new).
int cutMeshByPlane(ZYK_DFmesh* mesh, const Mgc::MgcVector3& normal, const Mgc::MgcVector3& point, bool byPieces);

// cutMeshByPlane without byPieces of a mesh whose every corner names a
// vertex below its vertex count, as the caller has just found (the cut then
// does not check them again). The same result as cutMeshByPlane. A corner out
// of range is not allowed here: where cutMeshByPlane refuses such a mesh
// (-1, the mesh unchanged), this cut's behaviour is undefined.
// `cornersInRange` (may be null) receives true when the cut rewrote the mesh
// and found every corner it wrote naming one of the new vertices (the
// caller need not check them again), false otherwise.
int cutCheckedMeshByPlane(ZYK_DFmesh* mesh, const Mgc::MgcVector3& normal, const Mgc::MgcVector3& point,
                          bool* cornersInRange = nullptr);

// The cut of a copy of `source` (copyDFMesh) without copying what the cut
// drops: `source` is only read. Cut as one mesh, the copy's count of parts
// being 0 (cutMeshByPlane without byPieces). When something was cut and
// something remains, *cut receives the new mesh (the caller owns it), equal
// in every field to what cutMeshByPlane leaves of the copy, and the result
// is kCutMade. Otherwise *cut is null and the result is what cutMeshByPlane
// gives the copy: kCutKeptWhole (the copy would be left as it is, save that
// the cut marks its faces alive) or kCutNothingLeft (also for a source
// copyDFMesh gives no copy of). Running out of memory during the cut throws
// std::bad_alloc. A caller cutting many copies of one unchanged source may
// pass one `scale` for all of them: the cutter's working scale is then found
// on the first cut only (the same value every later cut would find).
// `cornersInRange` (may be null) is set as cutCheckedMeshByPlane sets it.
int cutCopyByPlane(const ZYK_DFmesh* source, const Mgc::MgcVector3& normal, const Mgc::MgcVector3& point,
                   ZYK_DFmesh** cut, SourceScale* scale = nullptr, bool* cornersInRange = nullptr);

class ZYKmesh;

// The same cut of an engine mesh, its pieces being the face groups
// (byGroups labels them first). The world vertices are classified against
// the plane first; a plane that misses the mesh returns at once.
int cutMeshByPlane(ZYKmesh* mesh, const Mgc::MgcVector3& normal, const Mgc::MgcVector3& point, bool byGroups);

// The cut of an engine mesh by parts through its collision wrapper, without
// a pre-test (the step behind both lines' cutMeshByPlane of an engine mesh).
// The Clipper itself reports 1 or -1 for a mesh wholly on one side.
int cutEngineMeshByParts(ZYKmesh* mesh, const Mgc::MgcVector3& normal, const Mgc::MgcVector3& point, bool byGroups);
