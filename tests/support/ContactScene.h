#pragma once
// Bodies and hand-made contact pairs for the contact-response tests: unit
// hull cubes, the static ground slab, and pairs filled with the contacts
// that the narrow phase would give two boxes touching face to face.

#include <memory>
#include <vector>

#include "engine/bodies/BodyFactory.h"
#include "engine/bodies/GroundBody.h"
#include "engine/bodies/HullBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/ContactPair.h"
#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/ZYKmesh.h"
#include "support/TestMeshes.h"

namespace contactscene {

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

// A hull cube of the given edge and mass at `position`, moving with `velocity`,
// its start-of-step state equal to its state. The caller owns it.
inline HullBody* makeCube(const MgcVector3& position, double mass, const MgcVector3& velocity = MgcVector3(0, 0, 0),
                          double edge = 1.0, const MgcMatrix3& rotation = MgcMatrix3::IDENTITY)
{
    std::unique_ptr<ZYKmesh> mesh(support::makeCube(MgcVector3(0, 0, 0), edge));
    support::placeMesh(*mesh, position, rotation);
    HullBody* body = createHullBody(mesh.get());
    if (!body)
        return nullptr;
    body->setMass(static_cast<float>(mass));
    body->init(position, rotation, MgcVector3(1, 1, 1));
    body->setVelocity(velocity);
    body->saveDynamics();
    return body;
}

// The ground slab with its top face in the plane y = 0. The caller owns it.
inline HullBody* makeGround()
{
    MgcVector3 up(0, 1, 0);
    HullBody* ground = createGroundBody(MgcVector3(0, -0.5, 0), up, 0.5f);
    if (ground) {
        ground->enableStatic();
        ground->saveDynamics();
    }
    return ground;
}

// Fills `pair` with contacts at the given world points, one normal (from B
// towards A) and one depth, as contact generation leaves them, then prepares
// it.
inline void fillPair(CollisionManager& manager, ContactPair* pair, HardBody* a, HardBody* b,
                     const std::vector<MgcVector3>& points, const MgcVector3& normal, double depth = 0.0)
{
    pair->bodyA = a;
    pair->bodyB = b;
    pair->count = static_cast<uint32_t>(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        pair->localPointA[i] = points[i];
        pair->normal[i] = normal;
        pair->depth[i] = depth;
        pair->feature[i].featureA = -1;
        pair->feature[i].featureB = -1;
    }
    manager.prepareContacts(pair);
}

// The four corners of the square face of a cube of edge `edge`, the face
// centred on `centre` with its normal along axis `axis` (0 x, 1 y, 2 z).
inline std::vector<MgcVector3> faceCorners(const MgcVector3& centre, int axis, double edge = 1.0)
{
    const double h = edge / 2;
    std::vector<MgcVector3> corners;
    for (int i = 0; i < 4; ++i) {
        const double s = (i & 1) ? h : -h;
        const double t = (i & 2) ? h : -h;
        MgcVector3 p = centre;
        p[(axis + 1) % 3] += s;
        p[(axis + 2) % 3] += t;
        corners.push_back(p);
    }
    return corners;
}

// Twice the kinetic energy of a body (m v.v + L.w).
inline double energyOf(const HardBody& body)
{
    const RBDynamics& d = body.getDyn();
    return d.velocity.Dot(d.velocity) / d.invMass + d.angularMomentum.Dot(d.angularVelocity);
}

// Relative velocity of A against B at contact i of a prepared pair, along
// its normal, from the bodies' present states.
inline double normalVelocity(const ContactPair& pair, uint32_t i)
{
    const RBDynamics& a = pair.bodyA->getDyn();
    const RBDynamics& b = pair.bodyB->getDyn();
    const MgcVector3 p = a.rotation * pair.localPointA[i] + a.position;
    MgcVector3 u = a.velocity + a.angularVelocity.Cross(p - a.position);
    if (!pair.bodyB->isStatic())
        u -= b.velocity + b.angularVelocity.Cross(p - b.position);
    return u.Dot(pair.normal[i]);
}

}  // namespace contactscene

#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"

namespace contactscene {

// A fracture body of n x 1 x depth unit hull cubes of mass 1, the first
// centred on `start`, the others along +x and +z, neighbours joined at their
// shared faces.
struct CubeRow {
    std::vector<std::unique_ptr<HullBody>> cubes;
    FractureBody body;

    explicit CubeRow(const MgcVector3& start, int n = 3, int depth = 1)
    {
        for (int k = 0; k < depth; ++k)
            for (int i = 0; i < n; ++i)
                cubes.emplace_back(makeCube(start + MgcVector3(double(i), 0, double(k)), 1.0));
        unsigned index = 0;
        auto join = [&](size_t p, size_t c) {
            auto* joint = new DynamicStress();
            joint->attach((cubes[p]->dyn.position + cubes[c]->dyn.position) / 2.0, 1, cubes[p].get(), cubes[c].get());
            joint->setIndex(index++);
            body.addJoint(joint);
        };
        for (int k = 0; k < depth; ++k) {
            for (int i = 0; i < n; ++i) {
                const size_t at = size_t(k * n + i);
                if (i + 1 < n)
                    join(at, at + 1);
                if (k + 1 < depth)
                    join(at, at + size_t(n));
            }
        }
        body.initFromJointBodies();
        body.saveDynamics();
    }
    ~CubeRow() { body.clearLists(); }
};

}  // namespace contactscene
