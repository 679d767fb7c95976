#pragma once
// Small host-scene look-ups that the shatter and its preview share.

#include "host/MArrays.h"
#include "host/MDagPath.h"
#include "host/MObject.h"
#include "host/MString.h"

#include <string>

// The shading sets of the mesh path's instance and, per face, the index of
// its set in `sets` (-1 for none); true when at least one set was found.
bool getMeshShaders(const MDagPath& meshPath, MObjectArray& sets, MIntArray& indices);

// Walks the graph downstream from the path's node, breadth first; true and
// the name of the first node whose name begins with `prefix`. A node of host
// type 265 other than the start node ends the walk (false, empty name).
bool findNodeByNamePrefix(const MDagPath& meshPath, const MString& prefix, MString& name);

// A path to the last mesh met walking upstream from the path's node, breadth
// first; the path itself when no other mesh lies upstream.
MDagPath findUpstreamMesh(const MDagPath& path);

// The shatter history node of a mesh: the "voronoiNode" its "worldMesh"
// feeds (made when this mesh was shattered), else the one of the shatter
// group that holds the mesh's transform (the mesh is then a shard of that
// group); the null object when there is none.
void findVoronoiNodeForMesh(const MDagPath& meshPath, MObject& node);

// What keeps the mesh from being a closed, consistently wound surface, e.g.
// "8 open edges, 1 non-manifold edge"; empty when every edge joins exactly
// two of its faces running it in opposite directions. A mesh that cannot be
// read or has no faces is not closed either.
std::string meshNotClosedReason(const MDagPath& meshPath);

// True when `path` lies below `group` (the group itself does not count).
bool pathLiesUnder(const MDagPath& path, const MDagPath& group);

// True when a node of host type 989 feeds the node's "inMesh".
bool hasInMeshHistoryNode(const MObject& node);
