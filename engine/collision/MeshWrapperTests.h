#pragma once
// Overlap tests of a wrapped convex mesh against a box or a capsule, through
// the engine's single convex-query object. While that object does not exist
// (before the collision manager is made) both answer true: callers treat
// the shapes as overlapping and look closer.

class BVmesh;
class BVbox;
class BCapsule;

// The mesh must be convex and carry edge and vertex records. A fresh search
// record is used at every call (the search seeds its direction from the two
// centres).
bool testMeshBox(BVmesh* mesh, BVbox* box);
bool testMeshCapsule(BVmesh* mesh, BCapsule* capsule);
