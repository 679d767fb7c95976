#pragma once
// The jagginess history of shard meshes: the subdivision of their cut faces
// (the host's facet subdivision, kept as history in front of the mesh) and
// its removal.
//
// The removal recognises three history node kinds by the host's API type
// numbers: 746 (the softened normals), 745 (vertex tweaks passed on) and 423
// (the facet subdivision). A node is taken out of the chain before it is
// deleted: what fed it feeds the mesh, so the mesh falls back to the
// geometry in front of that node.

#include "host/MArrays.h"
#include "host/MDagPath.h"
#include "host/MStatus.h"

// Subdivides the faces of the mesh marked 1 in "zykCutFace" `count` times,
// after deleting the mesh's construction history; true when it subdivided
// (false for a path that is not a mesh, a mesh without cut-face data, or
// one without faces marked 1). When the host refuses the subdivision (a
// count beyond what it takes), `status` (when given) is set to kFailure and
// false is returned; otherwise it is set to success.
bool subdivideCutFaces(const MDagPath& mesh, unsigned int count, MStatus* status = nullptr);
// The same for the mesh of every direct child of the group that carries no
// jagginess history yet, with the host's progress window (reserved by the
// caller); the meshes subdivided are appended to `subdivided`. A cancel
// stops with the meshes done so far (success); a refused subdivision stops
// there with kFailure.
MStatus subdivideCutFacesInGroup(const MDagPath& group, unsigned int count, MObjectArray& subdivided);

// Takes away only the softened normals (a node of type 746 feeding the mesh).
MStatus removeJagginess(const MDagPath& mesh);
// Takes away the whole jagginess: the normals, the tweak nodes, the
// subdivision and the displacement, then deletes what is left of the mesh's
// construction history.
MStatus removeJagginessHistory(const MDagPath& mesh);
// The same for every mesh of the group that carries jagginess history, and
// for every shatter group nested in it.
MStatus removeJagginessInGroup(const MDagPath& group);
MStatus removeJagginessHistoryInGroup(const MDagPath& group);
