#pragma once
// Body kind 0: an oriented box fitted to the host mesh. Its mesh is the box
// itself (8 vertices, 6 quads). Collision detection never tests this kind,
// so it moves under forces only.

#include "engine/bodies/PrivateHardBody.h"

class PhantomBody : public PrivateHardBody {
public:
    PhantomBody();
    ~PhantomBody() override = default;

    // Builds the box mesh from info (input space), moves mesh and info into
    // body coordinates, sets the pose and activates.
    void init(const Mgc::MgcVector3& position, const Mgc::MgcMatrix3& rotation, const Mgc::MgcVector3& scale) override;
    // Solid box of edge lengths extents o scale, about the body origin.
    void computeInertia() override;
    // Moves the body's reference point to q (world space) keeping the body
    // where it is.
    void setMassCenter(const Mgc::MgcVector3& q) override;
    // Refits the box to m's vertices, taken in world space; m is only read.
    void modify(ZYKmesh* m) override;

private:
    // A factory without a mesh leaves none; init and modify make one.
    bool ensureMesh();
};
