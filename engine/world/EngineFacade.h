#pragma once

#include "geometry/math/MgcVector3.h"

class PublicWorld;
class HardBody;
class FractureBody;
class DynamicStress;
class ZYKmesh;

// The engine facade: free functions through which the host layer creates and
// releases the one world and the engine objects its nodes own, without
// knowing the implementation classes. Everything runs on the host's thread.
//
// Ownership: the host owns every body through its nodes and releases it here;
// releasing always takes the object out of the world first, so the world never
// holds a deleted body. Deleting the world deletes the bodies still listed.

// The one world of the process (a PrivateWorld), or null. Written only by
// createWorld and destroyWorld.
extern PublicWorld* activeWorld;

// A new world, also stored in activeWorld (which is overwritten: destroying an
// earlier world is the caller's task). Null, and activeWorld null, when the
// world cannot be allocated.
PublicWorld* createWorld();

// Deletes the world the variable holds (if any) and nulls the variable; when
// that world is activeWorld, activeWorld becomes null too.
void destroyWorld(PublicWorld** world);

// Takes the body out of the world (when there is one), deletes it and nulls
// the variable. A null variable or a null body only leaves the variable null.
void releaseBody(HardBody** body);

// --- fracture bodies and joints --------------------------------------------------
// These four are defined together with the FractureBody and DynamicStress
// classes (EngineFacadeFracture.cpp), which they construct and take apart.

// As releaseBody for a fracture body, which also frees the joints and child
// fracture bodies it owns.
void releaseFractureBody(FractureBody** body);

// A default-constructed fracture body or joint, or null.
FractureBody* createFractureBody();
DynamicStress* createDynamicStress();

// Nulls the variable without touching the object (a joint belongs to its
// fracture body, not to the host node that shows it).
template <class T>
void clearPointer(T** pointer)
{
    if (pointer)
        *pointer = nullptr;
}

// The collision manager's constraint coupling, through the world; false
// (nothing done) without a world.
bool enableConstraintCoupling();
bool disableConstraintCoupling();
bool isConstraintCouplingEnabled();

// True when the body is not null and the signed volume of its world mesh,
// times 500, is not positive (inside-out or flat meshes).
bool hasNoVolume(HardBody* body);

// Processors reported by the operating system (at least 1).
int getProcessorCount();

// Whether the mesh falls apart into more than one face group; false when its
// mesh record cannot be built.
bool meshHasGroups(ZYKmesh* mesh);

// The first face in face order (not the nearest) whose fan triangles the line
// through origin along direction meets; faces whose normal points along the
// direction (n . d > 1e-5) are skipped. Writes the point and that face's
// normal; false when no face is met.
bool intersectRayMesh(ZYKmesh* mesh, const Mgc::MgcVector3& origin, const Mgc::MgcVector3& direction,
                      Mgc::MgcVector3& point, Mgc::MgcVector3& normal);

// Boxes of a fracture body's box tree, left to right, written into the tree's
// own slot array (pointers to the nodes' world boxes), which *boxes then
// names: all leaves for level < 0 (the tree's leaf count is returned), or
// every node of the given level together with every leaf above it (their
// number is returned; an empty tree gives null and 0). 0, *boxes untouched,
// for any other body and for a fracture body without a tree. Defined with the
// fracture body classes.
class BVbox;
int getTreeLeaves(FractureBody* body, BVbox*** boxes, int level);

// The engine's constant: 2.9 (2.0 in the older line; EngineConstant.cpp).
float engineConstant();
