/*
 * Supplies a box-shaped body whose inertia comes from a closed formula instead of a mesh; the
 * constructor stores size and inverse mass, and init must follow to place it and compute inertia.
 */
#pragma once

#include "engine/bodies/PrivateHardBody.h"

// A concrete body for tests: a solid box of full edge lengths `extents`
// (times the scale) centred on the body origin, with the box inertia.
class BoxTestBody : public PrivateHardBody {
public:
    explicit BoxTestBody(eHBodyType kind = eHBodyType::PhantomBody,
                         const Mgc::MgcVector3& extents = Mgc::MgcVector3(1.0, 1.0, 1.0), double mass = 1.0)
    {
        type = kind;
        info.extents = extents;
        dyn.invMass = 1.0 / mass;
        lastDyn.invMass = dyn.invMass;
    }

    void init(const Mgc::MgcVector3& position, const Mgc::MgcMatrix3& rotation, const Mgc::MgcVector3& scale) override
    {
        // Stored before computeInertia runs, since that reads info.scale.
        info.scale = scale;
        setPosition(position);
        setOrientation(rotation);
        computeInertia();
        // Copied only after pose and inertia are set, so current, last and saved states all start
        // equal.
        lastDyn = dyn;
        savedDyn = dyn;
        savedLastDyn = dyn;
        activate();
    }

    void computeInertia() override
    {
        ++inertiaComputations;
        // An inverse mass of 0 makes m infinite, which leaves the inverse inertia at zero.
        const double m = 1.0 / dyn.invMass;
        const Mgc::MgcVector3& e = info.extents;
        const Mgc::MgcVector3& s = info.scale;
        const double x2 = (s.x * e.x) * (s.x * e.x);
        const double y2 = (s.y * e.y) * (s.y * e.y);
        const double z2 = (s.z * e.z) * (s.z * e.z);
        // A unit cube of mass 1 gives 1/12 * (1 + 1) = 1/6, hence 6 in the inverse.
        const double ixx = m / 12.0 * (y2 + z2);
        const double iyy = m / 12.0 * (x2 + z2);
        const double izz = m / 12.0 * (x2 + y2);
        localInertia = Mgc::MgcMatrix3(ixx, 0, 0, 0, iyy, 0, 0, 0, izz);
        localInvInertia = Mgc::MgcMatrix3(1.0 / ixx, 0, 0, 0, 1.0 / iyy, 0, 0, 0, 1.0 / izz);
        updateWorldInertia();
    }

    // Stores the point without recomputing inertia.
    void setMassCenter(const Mgc::MgcVector3& point) override { info.localCentre = point; }

    // Includes the call made by init, so compare against a value read afterwards.
    int inertiaComputations = 0;
};
