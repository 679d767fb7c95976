#pragma once
// Free functions over the host's scene and math types shared by the nodes and
// commands: affine products in the host's row-vector convention (a point p
// maps to p * M, the translation in row 3), the active view's direction, the
// split of a duration, searches for rigid-body children, shatter groups and
// their shatter-history nodes, and the jagginess-history test.
//
// A shatter group is a transform that has, among its children, a transform
// whose only child is a shatter-history node ("voronoiNode"): the shards sit
// under the group transform, the history next to them.

#include "host/MDagPath.h"
#include "host/MMatrix.h"
#include "host/MObject.h"
#include "host/MString.h"
#include "host/MVector.h"

class MPlug;

// out := v * M (upper 3x3) plus M's translation row; returns out.
MVector& transformPoint(MVector& out, const MVector& v, const MMatrix& M);
// out := B * A for affine matrices (B applied first, then A), formed as the
// linear part of B times A with the translation row transformPoint(B's
// translation, A); returns out.
MMatrix& affineMultiply(MMatrix& out, const MMatrix& A, const MMatrix& B);
// World-space viewing direction of the active view's camera; returns out.
MVector& activeViewDirection(MVector& out);
// Carries whole minutes out of more than 60 seconds, then whole hours out of
// more than 60 minutes (60 stays 60). Minutes and hours are written only when
// a unit is carried: the caller presets them.
void splitElapsedTime(double& seconds, int& minutes, unsigned int& hours);

// The first child of a DAG node whose type is the host's own rigid body
// ("rigidBody") / the plug-in's "zykRigidBody"; false, `child` untouched,
// for a node that is not a DAG node or has no such child.
bool findHostRigidBodyChild(const MObject& node, MObject& child);
bool findZykRigidBodyChild(const MObject& node, MObject& child);

// The node at the source end of the plug's first incoming connection; a null
// object for a null plug or one that nothing feeds.
MObject sourceNodeOf(const MPlug& plug);

bool isShatterGroup(const MDagPath& path);
bool parentIsShatterGroup(const MDagPath& path);
// The topmost shatter group of the unbroken chain of shatter groups that
// holds the path or its nearest shatter-group ancestor; false when no shatter
// group lies on the way to the world.
bool findShatterGroupRoot(const MDagPath& path, MDagPath& root);
// The shatter-history node of the path's shatter group (`group` := the root
// found); false when there is none. An invalid path leaves both untouched.
bool findVoronoiNodeOfPath(const MDagPath& path, MObject& node, MDagPath& group);
// The first child transform of the group whose only child is a history node
// gives `node` that child; null when there is none.
void findVoronoiNodeInGroup(const MDagPath& group, MObject& node);
// The history node fed by the mesh's "worldMesh" element of its instance;
// `node` untouched when there is none.
void findVoronoiNodeOfMesh(const MDagPath& mesh, MObject& node);
// Whether the mesh node carries the jagginess tool's history in front of it.
bool hasPolyHistory(const MObject& node);

// The text as one double-quoted string word of the command language
// (quotes and backslashes escaped), for splicing node names and paths into
// command text: a name never ends the word or starts a command of its own.
MString commandStringWord(const MString& text);

// Whether a window of the user-interface script exists ("window -ex"); a
// failed query counts as no window.
bool uiWindowExists(const char* window);
