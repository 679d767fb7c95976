#pragma once
// The engine's convex-query object: do two convex shapes overlap, and if
// not, along which direction are they separated. It works on the Minkowski
// difference of the shapes through their support mappings (in the manner of
// Gilbert, Johnson and Keerthi 1988), reflecting the search direction in the
// plane of each support difference and keeping a history of the directions
// tried.
//
// For overlapping pairs it also builds the contact: an expanding polytope
// over the Minkowski difference (van den Bergen 2001) finds the face nearest
// to the origin, whose points are reduced to a feature (vertex, edge, face)
// of each shape, and the features give the contact points, one normal and
// one depth.
//
// Contact convention: every contact point lies on the first shape (A), the
// normal points from the second shape (B) towards A, and a negative depth
// means interpenetration.
//
// Exactly one instance exists; the collision manager creates it and stores
// it in pkJumpInstance. Until then the pointer is null, and the callers that
// reach the object through it (the box-capsule test of BVbox, the mesh-box
// and mesh-capsule tests of the mesh wrappers) answer "overlap".
//
// Files: Pk_jump.cpp (support mapping and overlap searches),
// PkJumpSearchSteps.h (a search's steps and their repeats),
// PkJumpPenetration.cpp (stop test and closest features),
// ConvexContact.cpp (the expanding polytope and the collide members).

#include <cstdint>

#include "geometry/math/MgcVector3.h"

class BVmesh;
class BVbox;
class ZYKmesh;
class BVAAbox;
struct ZYKcapsule;
struct PolytopeFace;
struct VertexNeighbours;

// State of one separating-direction search, owned by the caller. A
// direction with squared length below 1e-5 means nothing is cached.
struct SupportRecord {
    Mgc::MgcVector3 difference;  // support of the second shape minus that of the first
    int32_t vertexA;             // support vertex (mesh vertex or box corner) of the first shape
    int32_t vertexB;             // the same for the second shape
    Mgc::MgcVector3 direction;   // unit search direction, from the first shape towards the second
};

// Room of the caller's contact arrays (the contact pair's 24 entries). The
// contact builders never write more points than this.
inline constexpr unsigned kConvexContactCapacity = 24;

// Meshes up to this many vertices are measured whole by the centre-line
// test of Pk_jump; larger ones are left to the support walks.
inline constexpr uint32_t kCentreLineVertexLimit = 16;

// The vertices of a placed hull of eight vertices (a box) as the centre-line
// test of Pk_jump measures them, laid out by coordinate, with the sum of
// their absolute coordinates. The body that places the hull makes them after
// each placement (describeForCentreLine), so that the many pair tests of one
// pose read them instead of regrouping and summing the vertices each time.
// A description stands for the vertices as they were when it was made: the
// owner makes it again whenever it places the mesh again. `of` is the world
// vertex array they were read from; null when nothing is kept (a hull of
// another size). `mesh` is the mesh whose array that was: a reader that has
// confirmed the mesh is still its hull's can read the mesh's record through
// it without waiting for its own way to the mesh.
struct CentreLineHull {
    static constexpr uint32_t kVertices = 8;
    const Mgc::MgcVector3* of = nullptr;
    const ZYKmesh* mesh = nullptr;
    double absoluteSum = 0.0;
    double x[kVertices] = {};
    double y[kVertices] = {};
    double z[kVertices] = {};

    // Whether this is a description of the mesh whose world vertex array and
    // vertex count are given: made from that very array, of kVertices.
    bool describes(const Mgc::MgcVector3* worldVertices, uint32_t count) const
    {
        return of && of == worldVertices && count == kVertices;
    }
};

// Fills `out` from the mesh's world vertices when it has
// CentreLineHull::kVertices of them, else empties it (of = null).
void describeForCentreLine(const ZYKmesh* mesh, CentreLineHull& out);

// Pk_jump::separatedOnCentreLine for two meshes that a and b describe (each
// description of its mesh's present world vertex array) and whose world
// centres are given: the same answer, read from the descriptions alone.
bool describedHullsSeparated(const Mgc::MgcVector3& centreA, const Mgc::MgcVector3& centreB, const CentreLineHull& a,
                             const CentreLineHull& b);

// Search steps (reflections) and polytope expansions after which a query
// gives its answer from the best state reached so far.
inline constexpr int kConvexQueryIterationCap = 128;

// Makes the calling thread's separating-search scratch, with room for the
// longest search. A thread makes it on its first query anyway; worker
// threads make it when they start and the calling thread when detection
// starts, so that which thread meets a step's longest search, or which
// pair first needs a search at all, does not decide whether a step
// allocates.
void reserveSeparatingSearchScratch();

class Pk_jump {
public:
    Pk_jump() = default;
    virtual ~Pk_jump() = default;

    // Extreme point of the capsule along the unit direction d (the lower end
    // when d is perpendicular to the axis within 1e-5).
    Mgc::MgcVector3 capsuleSupport(const ZYKcapsule& capsule, const Mgc::MgcVector3& d) const;
    // Vertex of the convex mesh extreme along d, by steepest ascent over the
    // vertex records from `start` (ties keep the vertex found first). A start
    // outside the mesh is taken as vertex 0.
    int32_t meshSupport(const BVmesh* mesh, int32_t start, const Mgc::MgcVector3& d) const;
    // The same walk with the mesh's neighbour table already looked up
    // (vertexNeighboursOf, null when the mesh has none): a query asks one
    // mesh for many supports, and the mesh does not change while it runs.
    int32_t meshSupport(const BVmesh* mesh, const VertexNeighbours* table, int32_t start,
                        const Mgc::MgcVector3& d) const;
    // No effect; the collision manager calls it when bodies are added.
    bool reserve() { return true; }

    // Overlap tests (true = overlap); each reads and updates the record.
    // When false, record.direction separates the shapes (first shape below
    // the second along it). A missing or empty shape gives false. A mesh's
    // description (either may be null) is read in place of its vertices'
    // coordinates where it describes the mesh's present world vertex array
    // (the owner makes it again at each placement); the answer is the same.
    bool intersectMeshMesh(const BVmesh* meshA, const BVmesh* meshB, SupportRecord& record,
                           const CentreLineHull* describedA = nullptr, const CentreLineHull* describedB = nullptr);
    bool intersectMeshBox(const BVmesh* mesh, const BVbox* box, SupportRecord& record);
    bool intersectMeshCapsule(const BVmesh* mesh, const ZYKcapsule* capsule, SupportRecord& record);
    bool intersectMeshSphere(const BVmesh* mesh, const Mgc::MgcVector3& centre, double radius, SupportRecord& record);
    bool intersectBoxCapsule(const BVbox* box, const ZYKcapsule* capsule, SupportRecord& record);
    bool intersectAABoxCapsule(const BVAAbox* box, const ZYKcapsule* capsule, SupportRecord& record);
    bool intersectSphereSphere(const Mgc::MgcVector3& centreA, double radiusA, const Mgc::MgcVector3& centreB,
                               double radiusB);
    // True only when intersectMeshMesh, asked with a record that caches no
    // direction, would end on its first direction (the line between the
    // meshes' world centres) with a gap beyond the tolerance along it, and so
    // answer false. Decided from every vertex of both meshes rather than by
    // the support walks; false (undecided) for meshes with more than
    // kCentreLineVertexLimit vertices, for unusable meshes and whenever the
    // gap is not clear of the tolerance by more than the rounding of either
    // way of measuring it.
    bool separatedOnCentreLine(const BVmesh* meshA, const BVmesh* meshB) const;
    // The same answer, reading a mesh's vertices from its description when
    // the description is of the mesh's present world vertex array (either
    // may be null).
    bool separatedOnCentreLine(const BVmesh* meshA, const BVmesh* meshB, const CentreLineHull* describedA,
                               const CentreLineHull* describedB) const;

    // --- Penetration depth and closest features (PkJumpPenetration.cpp) ---

    // Squared distance from the origin to the segment a-b (|a|^2 when the
    // two ends coincide).
    double penetrationDepth(const Mgc::MgcVector3& a, const Mgc::MgcVector3& b) const;
    // True when the candidate support point w does not lie beyond the face
    // by more than 1e-5, or repeats an existing polytope point within
    // squared distance 1e-5 (the mesh pair's candidate holds w as its
    // difference; the capsule and sphere forms make it from the candidate).
    bool expansionDoneAt(const Mgc::MgcVector3& w, const PolytopeFace& face, const SupportRecord* points,
                         unsigned count) const;
    bool expansionDoneMeshCapsule(const BVmesh* meshA, const ZYKcapsule& capsule, const SupportRecord& candidate,
                                  const PolytopeFace& face, const SupportRecord* points, unsigned count) const;
    bool expansionDoneMeshSphere(const BVmesh* meshA, const Mgc::MgcVector3& centre, double radius,
                                 const SupportRecord& candidate, const PolytopeFace& face, const SupportRecord* points,
                                 unsigned count) const;

    // Contact of the two feature simplices (1 vertex, 2 edge, 3 face; the
    // simplices may be rewritten: an edge can become a face). Writes the
    // count (0 = no contact, at most kConvexContactCapacity) and the points;
    // depth, normal and feature ids only when a contact results.
    void closestFeaturesMeshMesh(const BVmesh* meshA, const BVmesh* meshB, int32_t simplexA[3], unsigned& countA,
                                 int32_t simplexB[3], unsigned& countB, Mgc::MgcVector3* points, unsigned& count,
                                 double& depth, Mgc::MgcVector3& normal, int32_t& featureA, int32_t& featureB) const;
    // capsulePoints holds one point or the two ends of a segment of the
    // capsule's surface (capsuleCount 1 or 2).
    void closestFeaturesMeshCapsule(const BVmesh* meshA, const ZYKcapsule& capsule, int32_t simplexA[3],
                                    unsigned& countA, const Mgc::MgcVector3 capsulePoints[2], unsigned capsuleCount,
                                    Mgc::MgcVector3* points, unsigned& count, double& depth, Mgc::MgcVector3& normal,
                                    int32_t& featureA) const;
    // spherePoint is the sphere's point of the feature (centre + radius K).
    void closestFeaturesMeshSphere(const BVmesh* meshA, const Mgc::MgcVector3& centre, int32_t simplexA[3],
                                   unsigned& countA, const Mgc::MgcVector3& spherePoint, Mgc::MgcVector3* points,
                                   unsigned& count, double& depth, Mgc::MgcVector3& normal, int32_t& featureA) const;

    // Small helpers of the exported interface (no caller in the engine).
    // Of count faces, the one whose first point has the smallest value
    // point . normal (respectively its absolute value); null for none.
    const PolytopeFace* nearestFace(const PolytopeFace* faces, unsigned count, const SupportRecord* points) const;
    const PolytopeFace* nearestFaceAbs(const PolytopeFace* faces, unsigned count, const SupportRecord* points) const;
    // True when unit(q - p) . n < -1e-5.
    bool pointsAgainst(const Mgc::MgcVector3& n, const Mgc::MgcVector3& p, const Mgc::MgcVector3& q) const;
    // 0 for the edge t0-t1, 1 for t1-t2, 2 for t2-t0 (either order), else -1.
    int triangleEdgeIndex(const int32_t pair[2], const int32_t triangle[3]) const;

    // --- Contact generation (ConvexContact.cpp) ---
    // Outputs are the caller's arrays of kConvexContactCapacity entries; the
    // normal, depth and feature ids are written at index 0 only. True when at
    // least one contact was written. No output on a missing shape or when the
    // overlap search (run only when the record's direction is zero) reports
    // separation; with no contact the record's direction becomes zero. The
    // meshes' descriptions are read as intersectMeshMesh reads them.
    bool collideMeshMesh(const BVmesh* meshA, const BVmesh* meshB, SupportRecord& record, Mgc::MgcVector3* points,
                         Mgc::MgcVector3* normals, unsigned& count, double* depths, int32_t* featureA,
                         int32_t* featureB, const CentreLineHull* describedA = nullptr,
                         const CentreLineHull* describedB = nullptr);
    bool collideMeshCapsule(const BVmesh* meshA, const ZYKcapsule* capsule, SupportRecord& record,
                            Mgc::MgcVector3* points, Mgc::MgcVector3* normals, unsigned& count, double* depths,
                            int32_t* featureA);
    bool collideMeshSphere(const BVmesh* meshA, const Mgc::MgcVector3& centre, double radius, SupportRecord& record,
                           Mgc::MgcVector3* points, Mgc::MgcVector3* normals, unsigned& count, double* depths,
                           int32_t* featureA);
};

// The process-wide query object; null until the collision manager exists.
extern Pk_jump* pkJumpInstance;
