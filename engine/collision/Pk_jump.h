#pragma once
// The engine's convex-query object: do two convex shapes overlap, and if
// not, along which direction are they separated. It works on the Minkowski
// difference of the shapes through their support mappings (in the manner of
// Gilbert, Johnson and Keerthi 1988), reflecting the search direction in the
// plane of each support difference and keeping a history of the directions
// tried.
//
// Exactly one instance exists; the collision manager creates it and stores
// it in pkJumpInstance. Until then the pointer is null, and the callers that
// reach the object through it (the box-capsule test of BVbox, the mesh-box
// and mesh-capsule tests of the mesh wrappers) answer "overlap".

#include <cstdint>

#include "geometry/math/MgcVector3.h"

class BVmesh;
class BVbox;
class BVAAbox;
struct ZYKcapsule;

// State of one separating-direction search, owned by the caller. A
// direction with squared length below 1e-5 means nothing is cached.
struct SupportRecord {
    Mgc::MgcVector3 difference;  // support of the second shape minus that of the first
    int32_t vertexA;             // support vertex (mesh vertex or box corner) of the first shape
    int32_t vertexB;             // the same for the second shape
    Mgc::MgcVector3 direction;   // unit search direction, from the first shape towards the second
};

class Pk_jump {
public:
    Pk_jump() = default;
    virtual ~Pk_jump() = default;

    // Extreme point of the capsule along the unit direction d (the lower end
    // when d is perpendicular to the axis within 1e-5).
    Mgc::MgcVector3 capsuleSupport(const ZYKcapsule& capsule, const Mgc::MgcVector3& d) const;
    // Vertex of the convex mesh extreme along d, by steepest ascent over the
    // vertex records from `start` (ties keep the vertex found first).
    int32_t meshSupport(const BVmesh* mesh, int32_t start, const Mgc::MgcVector3& d) const;
    // No effect; the collision manager calls it when bodies are added.
    bool reserve() { return true; }

    // Overlap tests (true = overlap); each reads and updates the record.
    bool intersectMeshMesh(const BVmesh* meshA, const BVmesh* meshB, SupportRecord& record);
    bool intersectMeshBox(const BVmesh* mesh, const BVbox* box, SupportRecord& record);
    bool intersectMeshCapsule(const BVmesh* mesh, const ZYKcapsule* capsule, SupportRecord& record);
    bool intersectMeshSphere(const BVmesh* mesh, const Mgc::MgcVector3& centre, double radius,
                             SupportRecord& record);
    bool intersectBoxCapsule(const BVbox* box, const ZYKcapsule* capsule, SupportRecord& record);
    bool intersectAABoxCapsule(const BVAAbox* box, const ZYKcapsule* capsule, SupportRecord& record);
    bool intersectSphereSphere(const Mgc::MgcVector3& centreA, double radiusA, const Mgc::MgcVector3& centreB,
                               double radiusB);
};

// The process-wide query object; null until the collision manager exists.
extern Pk_jump* pkJumpInstance;
