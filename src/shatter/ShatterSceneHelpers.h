#pragma once
// Host-scene queries of the plug-in layer that the shatter tools lean on:
// shatter groups and their history nodes, the jagginess-history test, and the
// split of an elapsed time for the timing prints. The declarations are those
// of the plug-in layer's scene helpers (src/solver/SceneHelpers.h), which
// also hold these queries: once both are in one tree, this pair goes and its
// callers include that header.
//
// A shatter group is a transform holding, under one of its child transforms,
// a history node ("voronoiNode") as that transform's only child.

#include "host/MDagPath.h"
#include "host/MObject.h"

bool isShatterGroup(const MDagPath& path);
// The history node that is the only child of one of the group's child
// transforms (the last such one in child order); null when there is none.
void findVoronoiNodeInGroup(const MDagPath& group, MObject& node);
// The history node fed by the mesh's "worldMesh" element of its instance;
// `node` untouched when there is none.
void findVoronoiNodeOfMesh(const MDagPath& mesh, MObject& node);
// Whether the mesh node carries the jagginess tool's history in front of it:
// its "inMesh" fed by a facet subdivision (host type 423), or by a node of
// type 746 whose "inputPolymesh" a node of type 745 or 423 feeds; a feeding
// node of type 745 answers by its own inputs. False without "inMesh".
bool hasPolyHistory(const MObject& node);
// Carries whole minutes out of more than 60 seconds, then whole hours out of
// more than 60 minutes (60 stays 60). The caller presets minutes and hours.
void splitElapsedTime(double& seconds, int& minutes, unsigned int& hours);
