#pragma once

#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcQuaternion.h"
#include "geometry/math/MgcVector3.h"

// One complete dynamic state of a rigid body. Positions are in world
// coordinates at the body's centre of mass; `rotation` maps body-local
// vectors to world vectors (its columns are the rotated local axes).
// `angularVelocity` is always derived as invWorldInertia * angularMomentum;
// the angular momentum is the integrated angular quantity.
//
// A plain record: copies are member by member. The default state is all
// zeros (zero matrices and quaternions and invMass 0); every owner sets the
// quaternions and the inverse mass before use.
struct RBDynamics {
    Mgc::MgcVector3 position;
    Mgc::MgcVector3 committedPosition;  // end of the last integration or setPosition
    Mgc::MgcMatrix3 rotation;
    Mgc::Quaternion orientation;           // (w, x, y, z), same orientation as `rotation`
    Mgc::Quaternion committedOrientation;  // end of the last integration or setOrientation
    Mgc::MgcVector3 velocity;
    Mgc::MgcVector3 angularVelocity;
    Mgc::MgcVector3 angularMomentum;
    Mgc::MgcVector3 forces;  // accumulators of the internal step
    Mgc::MgcVector3 torques;
    Mgc::MgcVector3 externalForces;  // accumulators of forces applied from outside
    Mgc::MgcVector3 externalTorques;
    double invMass = 0.0;
    Mgc::MgcMatrix3 worldInertia;     // R I R^T
    Mgc::MgcMatrix3 invWorldInertia;  // R I^-1 R^T

    RBDynamics() = default;
    RBDynamics(const RBDynamics&) = default;
    RBDynamics& operator=(const RBDynamics&) = default;

    // Everything zero (matrices and quaternions included), inverse mass as given.
    void setZero(double inverseMass)
    {
        *this = RBDynamics();
        invMass = inverseMass;
    }

    // At rest at the origin: identity rotation and orientation, unit inverse
    // mass, identity world inertia and inverse.
    void setIdentityState()
    {
        *this = RBDynamics();
        rotation = identity();
        orientation = Mgc::Quaternion(1.0, 0.0, 0.0, 0.0);
        committedOrientation = orientation;
        invMass = 1.0;
        worldInertia = identity();
        invWorldInertia = identity();
    }

    static Mgc::MgcMatrix3 identity() { return Mgc::MgcMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1); }

    // The two terms of a body's energy as the bodies keep them: |v|^2 over
    // the inverse mass given (twice the linear kinetic energy) and L . w.
    double linearEnergyTerm(double inverseMass) const { return velocity.SquaredLength() / inverseMass; }
    double angularEnergyTerm() const { return angularMomentum.Dot(angularVelocity); }
};
