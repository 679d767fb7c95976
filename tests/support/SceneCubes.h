#pragma once
// Upright cubes with the scenes' box coefficients, added to a simulated scene.

#include <string>

#include "engine/bodies/HardBody.h"
#include "examples/zyksim/SimScenes.h"
#include "geometry/math/MgcVector3.h"

namespace support {

// A cube of the given edge (m) centred at `centre`, moving at `velocity`.
inline HardBody* addCube(SimScene& scene, const std::string& name, double edge, const Mgc::MgcVector3& centre,
                         float mass = 1.0f, const Mgc::MgcVector3& velocity = Mgc::MgcVector3(0.0, 0.0, 0.0))
{
    BoxSpec desc;
    desc.name = name;
    desc.halfExtents = Mgc::MgcVector3(0.5 * edge, 0.5 * edge, 0.5 * edge);
    desc.centre = centre;
    desc.mass = mass;
    desc.velocity = velocity;
    desc.restitution = kBoxRestitution;
    desc.friction = kBoxFriction;
    return scene.addBox(desc);
}

}  // namespace support
