#pragma once
// Mesh operations of the jagginess tool on shards whose faces carry the
// cut-face data "zykCutFace" (CutFaceData.h): displacing the vertices of the
// cut faces (value 1) with a sine pattern and recording per vertex what was
// done, re-placing them later with another strength, softening the normals
// of the cut faces, turning very small cut faces flat (value 2) before the
// first roughening, and choosing a default jagginess length from the size
// of the shards.
//
// Per-vertex blind data of the shards (vertex components, type 543):
//   "jaggyFactor"  (70111002, float): s = sin(16 pi |p|), p the vertex's
//                  world position before the displacement; 0 for every
//                  vertex left in place;
//   "jaggyNormalx", "jaggyNormaly", "jaggyNormalz" (70111003 to 70111005,
//                  int): the displacement direction in the mesh's object
//                  space, each component times 1000 truncated toward zero;
//                  only displaced vertices have them.
// A displaced vertex is p' = p + d (strength * length * s), d the unit
// direction in world space, so the data let the displacement be rebuilt for
// any strength from the undisplaced position.
//
// A group is a transform whose children are the shards' transforms; a child
// stands for its first mesh shape.

#include "host/MArrays.h"
#include "host/MDagPath.h"
#include "host/MFn.h"
#include "host/MObject.h"
#include "host/MStatus.h"

inline constexpr MFn::Type kJaggyVertexComponent = MFn::kMeshVertComponent;  // 543

inline constexpr int kJaggyFactorId = 70111002;
inline constexpr int kJaggyNormalXId = 70111003;
inline constexpr int kJaggyNormalYId = 70111004;
inline constexpr int kJaggyNormalZId = 70111005;
inline constexpr const char* kJaggyFactorName = "jaggyFactor";
inline constexpr const char* kJaggyNormalNames[3] = {"jaggyNormalx", "jaggyNormaly", "jaggyNormalz"};
inline constexpr int kJaggyNormalIds[3] = {kJaggyNormalXId, kJaggyNormalYId, kJaggyNormalZId};

// One per-vertex blind-data type of the tool and the text that declares it
// after "blindDataType -id <id>".
struct JaggyBlindDataType {
    int id;
    const char* declaration;
};
inline constexpr JaggyBlindDataType kJaggyBlindDataTypes[4] = {
    {kJaggyFactorId, " -dataType \"float\" -longDataName \"jaggyFactor\" -shortDataName \"jag\""},
    {kJaggyNormalXId, " -dataType \"int\" -longDataName \"jaggyNormalx\" -shortDataName \"jnx\""},
    {kJaggyNormalYId, " -dataType \"int\" -longDataName \"jaggyNormaly\" -shortDataName \"jny\""},
    {kJaggyNormalZId, " -dataType \"int\" -longDataName \"jaggyNormalz\" -shortDataName \"jnz\""},
};

// 16 pi, the frequency of the displacement pattern over the distance from
// the world origin.
inline constexpr double kJaggyFrequency = 50.26548245743669;
// Length when no size can be measured (0.3 as a float).
inline constexpr double kFallbackJaggyLength = static_cast<double>(0.3f);
// The default length is this share of the cube root of the shards' mean
// bounding-box volume.
inline constexpr double kDefaultJaggyLengthShare = 0.02;
// The history node's jagginess settings ("jaggyLength", "jaggyStrenght")
// hold 0 to this; the command takes strengths in the same range.
inline constexpr double kMostJaggySetting = 4.0;
// Cut faces smaller than this share of the largest cut face are kept flat
// before the first roughening of a group (0.02 as a float).
inline constexpr float kSmallCutFaceShare = 0.02f;

// The mesh shape a path stands for: the path itself when it is a mesh, else
// (a transform) the first mesh shape directly below it that is not an
// intermediate object. False when there is none.
bool firstMeshShape(const MDagPath& path, MDagPath& mesh);
// The mesh shape child `index` of the group stands for (firstMeshShape).
bool shardMeshOfChild(const MDagPath& group, unsigned int index, MDagPath& mesh);

// Sets every element of the mesh's vertex tweaks ("pnts") to zero.
void clearVertexTweaks(const MObject& meshNode);

// Displaces the vertices of the cut faces of each mesh (mesh shape nodes) by
// `strength` * `length` along their directions (JaggyDirection.h) and writes
// the per-vertex data; vertices that may not move, or that lie on a bend of
// the cut region's border, stay and get a factor of 0. With `softNormal` the
// cut faces' normals are softened afterwards.
void displaceCutVertices(const MObjectArray& meshes, bool softNormal, double strength, double length);

// Re-places the displaced vertices of one mesh for another strength: the
// vertex tweaks are taken away (and with them the earlier displacement),
// then every vertex with a non-zero factor moves from its undisplaced
// position along its stored direction by strength * length * factor.
void applyJaggyStrengthToMesh(const MDagPath& mesh, double strength, double length);
// The same, under a wait cursor, for the mesh of every direct child of the
// group that carries jagginess history (hasPolyHistory); sub-groups are not
// visited.
void applyJaggyStrengthGroup(const MDagPath& group, double strength, double length);

// Vertices surrounded by cut faces only (values 1 and 2) get the normalised
// sum of their faces' world normals; vertices touching an outer face keep
// theirs, so the edge between a cut face and the outer surface stays sharp.
void softenCutFaceNormals(const MDagPath& mesh);
// The same for the mesh of every direct child of the group that carries
// jagginess history, under a wait cursor.
void softenCutFaceNormalsInGroup(const MDagPath& group);

// Marks 2 (kept flat) the cut faces of the group's meshes whose world area
// is below `factor` times A, A the largest cut-face area among the meshes
// that were, in child order, the largest so far by bounding-box volume.
void flattenSmallCutFaces(const MDagPath& group, float factor);

// For a group: 0.02 times the cube root of its meshes' mean bounding-box
// volume; for anything else, and for a group without meshes, 0.3.
double defaultJaggyLength(const MDagPath& path);
