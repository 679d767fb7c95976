#pragma once
// Bodies and checks on them for the engine tests.

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/bodies/BodyFactory.h"
#include "engine/bodies/HardBody.h"
#include "engine/bodies/HullBody.h"
#include "engine/bodies/RBDynamics.h"
#include "geometry/math/MgcMatrix3.h"
#include "geometry/mesh/ZYKmesh.h"
#include "support/TestMeshes.h"

namespace support {

// The two states agree bit for bit.
inline bool sameBits(const RBDynamics& a, const RBDynamics& b)
{
    return std::memcmp(&a, &b, sizeof(RBDynamics)) == 0;
}

// A hull cube of the given mass and edge centred on `centre`, placed and
// with its collision data up to date.
inline std::unique_ptr<HullBody> hullCube(const MgcVector3& centre, double mass, double edge = 1.0)
{
    std::unique_ptr<ZYKmesh> cube(makeCube(centre, edge));
    std::unique_ptr<HullBody> body(createHullBody(cube.get()));
    body->setMass(float(mass));
    body->init(centre, MgcMatrix3::IDENTITY, MgcVector3(1, 1, 1));
    body->updateCollisionData();
    return body;
}

// Height of the lowest vertex of the body's mesh in its current pose.
inline double lowestPoint(const HardBody& body)
{
    const ZYKmesh* mesh = body.getMesh();
    double lowest = 1e300;
    for (unsigned i = 0; i < mesh->numVertices; ++i)
        lowest = std::min(lowest, (body.getDyn().rotation * mesh->vertices[i] + body.getDyn().position).y);
    return lowest;
}

}  // namespace support
