#pragma once

// Two boxes side by side along x, turned, held by a joint between them: the
// fixture of the joint mechanics tests.

#include "engine/fracture/DynamicStress.h"
#include "support/BoxTestBody.h"
#include "support/TestMath.h"

namespace support {

// Velocity of the world point P carried by state s.
inline Mgc::MgcVector3 pointVelocity(const RBDynamics& s, const Mgc::MgcVector3& P)
{
    return s.velocity + s.angularVelocity.Cross(P - s.position);
}

// Two boxes side by side along x with a joint between them; the state copy
// 0 of each is its live state.
struct JointPair {
    BoxTestBody p{eHBodyType::HullBody, Mgc::MgcVector3(1, 1, 1), 2.0};
    BoxTestBody c{eHBodyType::HullBody, Mgc::MgcVector3(1, 2, 1), 3.0};
    DynamicStress joint;

    JointPair()
    {
        p.init(Mgc::MgcVector3(0, 0, 0), support::rotationAbout(Mgc::MgcVector3(1, 1, 0), 0.3),
               Mgc::MgcVector3(1, 1, 1));
        c.init(Mgc::MgcVector3(1.2, 0.1, 0), support::rotationAbout(Mgc::MgcVector3(0, 1, 1), -0.7),
               Mgc::MgcVector3(1, 1, 1));
        joint.attach(Mgc::MgcVector3(0.6, 0.05, 0.1), 1, &p, &c);
    }

    void copyToThread()
    {
        p.threadDyn[0] = p.dyn;
        c.threadDyn[0] = c.dyn;
    }
};

}  // namespace support
