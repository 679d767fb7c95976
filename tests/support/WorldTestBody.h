#pragma once

#include <cstring>
#include <vector>

#include "engine/bodies/PrivateHardBody.h"
#include "geometry/math/MgcMatrix3.h"

// A unit point mass with identity inertia: enough of a body for the world's
// list bookkeeping and integrator. It counts its deletions and records the
// length of every velocity integration (one per internal pass).
class WorldTestBody : public PrivateHardBody {
public:
    static inline int deletions = 0;

    explicit WorldTestBody(const char* name = "", eHBodyType kind = eHBodyType::PhantomBody)
    {
        type = kind;
        info.setName(name);
        init(Mgc::MgcVector3(0.0, 0.0, 0.0), Mgc::MgcMatrix3::IDENTITY, Mgc::MgcVector3(1.0, 1.0, 1.0));
    }

    ~WorldTestBody() override { ++deletions; }

    void init(const Mgc::MgcVector3& position, const Mgc::MgcMatrix3& rotation, const Mgc::MgcVector3& scale) override
    {
        info.scale = scale;
        dyn.invMass = 1.0;
        setOrientation(rotation);
        setPosition(position);
        computeInertia();
        lastDyn = dyn;
        activate();
    }

    void computeInertia() override
    {
        localInertia = Mgc::MgcMatrix3::IDENTITY;
        localInvInertia = Mgc::MgcMatrix3::IDENTITY;
        updateWorldInertia();
    }

    void setMassCenter(const Mgc::MgcVector3&) override {}

    void integrateVelocities(double dt, bool damping) override
    {
        passLengths.push_back(dt);
        PrivateHardBody::integrateVelocities(dt, damping);
    }

    std::vector<double> passLengths;
};
