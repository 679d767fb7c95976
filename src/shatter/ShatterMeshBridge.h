#pragma once
// The bridge between host polygon meshes and the engine's cuttable mesh
// record ZYK_DFmesh: a host mesh read into world coordinates with up to 8 UV
// sets, the shading-set index and the inherited cut mark of every face; and a
// cut part written back as a new host mesh with its UV sets and cut-face
// data ("zykCutFace", see CutFaceData.h).

#include "host/MArrays.h"
#include "host/MObject.h"
#include "host/MStatus.h"

class MFnMesh;
class ZYK_DFmesh;

// A new ZYK_DFmesh (the caller frees it with destroyDFMesh) of the mesh the
// function set is attached to (through a DAG path): world-space points
// (single precision) and polygon normals, the placement identity, UV sets
// (their names go into `uvSetNames`; at most 8 are read), per face the index
// of its shading set taken from `shadingIndices` at the polygon's index (0
// when the list is empty) and the inherited-cut flag (8) for a polygon whose
// "zykCutFace" value is 1. Each polygon becomes one or more engine faces
// (ShatterPolygonFaces.h), which all carry its normal, set index and flag.
// Null for a mesh without points or faces, or when the record cannot be
// allocated.
ZYK_DFmesh* buildZykDFmeshFromMesh(MFnMesh& mesh, const MIntArray& shadingIndices, MStringArray& uvSetNames);

// Makes a new host mesh (a transform with a mesh shape; the transform goes
// into `newMesh`, `mesh` is attached to the shape) from the cut part's world
// vertices and faces, names its UV sets after `uvSetNames` (first name for
// set 0), sets its UVs, and writes "zykCutFace": 1 for faces with the cap
// flag (1), 2 for faces with the inherited-cut flag (8), 0 for the others.
// kFailure when a cut part is refused (fewer than 4 points, or exactly 4
// points and more than 4 faces) or the host cannot make the mesh; otherwise
// the status of the last UV step (a failing UV step stops before the
// cut-face data is written).
MStatus buildMeshFromZykDFmesh(const ZYK_DFmesh* part, MFnMesh& mesh, const MStringArray& uvSetNames, MObject& newMesh);
