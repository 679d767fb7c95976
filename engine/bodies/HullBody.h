#pragma once
// Body kind 2: the convex hull of the host mesh, held in a BVmesh with edge
// and vertex adjacency for the convex queries. The body owns both the hull
// (`mesh`) and the wrapper, which borrows the hull.

#include "engine/bodies/PrivateHardBody.h"

class HullBody : public PrivateHardBody {
public:
    // Hulls of meshes with more vertices than this are built from a vertex
    // sample of this size.
    static constexpr unsigned kHullSampleSize = 512;
    // BVmesh::init flags of body shapes: edge records, vertex records, volume.
    static constexpr int kShapeFlags = 0x13;

    HullBody();
    ~HullBody() override;

    // Moves the hull and info from input space into body coordinates, sets
    // the pose and activates (which places the world hull).
    void init(const Mgc::MgcVector3& position, const Mgc::MgcMatrix3& rotation, const Mgc::MgcVector3& scale) override;
    // Mass properties of the hull about the body origin; nothing without a hull.
    void computeInertia() override;
    void setMassCenter(const Mgc::MgcVector3& q) override;
    // Replaces the hull by the hull of m (world space; m is only read). The
    // body stays unchanged when no hull can be built.
    void modify(ZYKmesh* m) override;
    // The world box, then the world hull at the current pose.
    void updateCollisionData() override;

    // The hull of all of the mesh's local vertices, with its local centre at
    // the mean of its vertices, its local radius the largest distance from
    // that mean and a zeroed world vertex array. Null when no hull results
    // or memory runs out; the caller owns the result.
    static ZYKmesh* hullOfMesh(const ZYKmesh* source);

    // The wrapper of the hull (PrivateHardBody::bvMesh) is this body's: made
    // by the factory or modify, deleted by modify and the destructor.
};

// The hull of a mesh's local vertices as the body kinds build it: a vertex
// sample of 512 for meshes of more than 511 vertices, else every vertex.
// Null when no hull results; the caller owns the result.
ZYKmesh* buildBodyHull(const ZYKmesh* source);
