#pragma once
// Body kind 1: collides as a capsule fitted to the host mesh. Its mesh holds
// the box around the capsule (8 vertices, 6 quads). The capsule axis is the
// third column of info.localFrame, so the inertia takes the capsule along
// local z.
//
// ZykCrackerBody (kind 6) shares every field and every operation; it derives
// from this class, so the narrow phase can treat both kinds as capsule bodies.

#include "engine/bodies/PrivateHardBody.h"
#include "geometry/bounds/BCapsule.h"

class CapsuleBody : public PrivateHardBody {
public:
    CapsuleBody();
    ~CapsuleBody() override = default;

    // Builds the box mesh from info, moves capsule, mesh and info from input
    // space into body coordinates, sets the pose and activates.
    void init(const Mgc::MgcVector3& position, const Mgc::MgcMatrix3& rotation, const Mgc::MgcVector3& scale) override;
    void computeInertia() override;
    void setMassCenter(const Mgc::MgcVector3& q) override;
    // Refits the capsule to m's vertices (world space; m is only read).
    void modify(ZYKmesh* m) override;
    // false: the local capsule's record; true: the capsule placed at the
    // body's pose (worldCapsule). The placed capsule is written again only
    // when the pose, the scale or the local capsule changed since it was
    // last placed, so threads that test the body at one pose only read it.
    const ZYKcapsule& getCapsule(bool world) override;
    // worldCapsule := the local capsule at the body's pose; returns it.
    BCapsule& updateWorldCapsule();
    // The capsule placed at the body's pose, placed again only when stale:
    // pair tests on several threads read one body's capsule through this.
    const BCapsule& placedCapsule();
    // Box of the body and the capsule placed at the pose.
    void updateCollisionData() override;

    BCapsule localCapsule;  // body coordinates; its record is made by the first init
    BCapsule worldCapsule;  // placed copy, also scratch space between spaces

protected:
    explicit CapsuleBody(eHBodyType kind);

private:
    bool ensureMesh();
    // True when worldCapsule holds the local capsule placed at the current
    // pose and scale.
    bool worldCapsuleCurrent() const;

    // What worldCapsule was last placed from (valid false: it holds scratch
    // or nothing).
    struct Placement {
        bool valid = false;
        Mgc::MgcVector3 position;
        Mgc::MgcMatrix3 rotation;
        Mgc::MgcVector3 scale;
        ZYKcapsule local;
    };
    Placement placedFrom;
};

// localCapsule := the capsule around the segment p1-p2 with the given radius
// (axis zero when the segment is not longer than 1e-5).
void setCapsuleFromEnds(CapsuleBody* body, const Mgc::MgcVector3& p1, const Mgc::MgcVector3& p2, double radius);
