#pragma once
// Host-scene queries of the plug-in layer that the shatter tools lean on:
// shatter groups and their history nodes, mesh history, and the split of an
// elapsed time for the timing prints.
//
// A shatter group is a transform holding, under one of its child transforms,
// a history node ("voronoiNode") as that transform's only child.

#include "host/MDagPath.h"
#include "host/MObject.h"

// True when `path` is a valid transform one of whose child transforms has
// exactly one child, a "voronoiNode".
bool isShatterGroup(const MDagPath& path);

// The "voronoiNode" fed by the mesh shape's "worldMesh" element of the path's
// instance (the history made when this mesh was shattered); the null object
// and false when there is none.
bool findVoronoiNodeOfMesh(const MDagPath& meshPath, MObject& node);

// The "voronoiNode" that is the only child of one of the group's child
// transforms (the last such one in child order); the null object and false
// when there is none.
bool findVoronoiNodeInGroup(const MDagPath& group, MObject& node);

// True when a node of host type 989 feeds the node's "inMesh".
bool hasInMeshHistoryNode(const MObject& node);

// True when the node's "inMesh" is fed by a facet subdivision (host type
// 423), or by a node of type 746 whose "inputPolymesh" a node of type 745 or
// 423 feeds; a feeding node of type 745 answers by its own inputs. False for
// a node without "inMesh".
bool hasPolyHistory(const MObject& node);

// Seconds above 60 carry whole minutes, then minutes above 60 whole hours
// (exactly 60 stays as it is). The caller sets minutes and hours to 0.
void splitElapsedTime(double& seconds, int& minutes, int& hours);
