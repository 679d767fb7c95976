#pragma once
// Per-face cut-face data of shard meshes: the host blind data "zykCutFace"
// that every shatter writes on its shards and the jagginess tools read.
//
// Values: 0 outer surface of the source, 1 cut face of the shatter that made
// the shard (roughened by the jagginess tools), 2 cut face kept flat. A value
// above 0 puts the face into the cut material; only the value 1 is carried
// into a later shatter of the shard (as the inherited-cut face flag), so a
// face marked 2 becomes 0 when its mesh is shattered again.

#include "host/MFn.h"
#include "host/MString.h"

class MDagPath;
class MFnMesh;
class ZYK_DFmesh;

inline constexpr int kCutFaceBlindDataId = 70111001;
inline constexpr MFn::Type kCutFaceComponent = MFn::kMeshPolygonComponent;  // per face (541)
inline constexpr const char* kCutFaceLongName = "zykCutFace";
inline constexpr const char* kCutFaceShortName = "zcut";

inline constexpr int kCutFaceOuter = 0;
inline constexpr int kCutFaceNew = 1;
inline constexpr int kCutFaceFlat = 2;

// The text after "blindDataType -id <id>" that declares the type.
inline constexpr const char* kCutFaceTypeDeclaration =
    " -dataType \"int\" -longDataName \"zykCutFace\" -shortDataName \"zcut\"";

// Declares the blind-data type `id` with "blindDataType -id <id>" followed by
// `declaration`, unless a query ("blindDataType -q -id <id>") finds it.
void declareBlindDataType(int id, const char* declaration);

// The face's "zykCutFace" value; `fallback` when the face carries none.
int cutFaceValue(const MFnMesh& mesh, int face, int fallback = kCutFaceOuter);

// The faces of a mesh that was just read into `mesh` (built with
// buildZykDFmeshFromMesh) which carried the value 1 are cut faces between
// that mesh and its neighbours in the shatter group `group`. Each neighbour
// face marked 1 that lies in the plane of such a face with the opposite
// normal (normals' dot product below -0.99, plane distance below 1e-4) is
// marked 2, so that it stays flat: one call per neighbour mesh. The mesh
// being shattered is itself a child of the group; its own faces never match.
void markSiblingCutFaces(const ZYK_DFmesh* mesh, const MDagPath& group);
