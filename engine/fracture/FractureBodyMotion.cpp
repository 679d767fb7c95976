// A fracture body as one moving rigid body: mass, inertia, pose setters,
// integration and pose corrections of the compound, each followed by
// re-posing the fragments from the compound's pose (see FractureBody.h).

#include "engine/fracture/FractureBody.h"

#include "engine/bodies/DampingFactor.h"
#include "engine/bodies/PrivateHardBody.h"
#include "engine/bodies/SweptBall.h"
#include "engine/fracture/DynamicStress.h"
#include "geometry/math/Constants.h"
#include "geometry/mesh/PointInMesh.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;
using Mgc::Quaternion;

namespace {

// The next pointer is read after the callback returns, so a callback must not remove or free the
// node it is called for. An empty list has no node after its sentinel and calls nothing.
template <class F>
void forEach(FractureBody::BodyList& list, F f)
{
    for (auto* node = list.sentinel->next; node; node = node->next) {
        f(node->value);
    }
}

// What a run leaves on a fragment besides its pose and motion: its contact
// flag and stage, its collision state and its crack-propagation marks. The
// world rewinds these for the bodies it lists; the fragments of a fracture
// body are not listed, so its reset rewinds them.
void forgetRunState(HardBody* b)
{
    b->disableInContact();
    b->setContactStage(0);
    b->setCollisionState(EMotionState::None);
    b->resetProcessed();
#if !ZYK_OLDER_LINE
    b->resetCountSleeping();
#endif
}

}  // namespace

// Velocity of a point carried by the rigid compound: v + w x r, with r from the compound's
// position to the fragment's. With v = 0, w = (0, 0, 2) and r = (3, 0, 0) this gives (0, 6, 0). It
// reads the fragment's stored position.
MgcVector3 FractureBody::fragmentVelocity(const HardBody* b) const
{
    return dyn.velocity + dyn.angularVelocity.Cross(b->dyn.position - dyn.position);
}

// Gives the fragments the rigid velocity field of the compound, overwriting whatever velocity they
// had. Call it after a change of dyn.velocity or dyn.angularVelocity, or the fragments keep moving
// by the old field.
void FractureBody::spreadVelocityField()
{
    forEach(jointBodies, [this](HardBody* b) {
        b->setVelocity(fragmentVelocity(b));
        b->setAngularVelocity(dyn.angularVelocity);
    });
}

// Rebuilds the fragment's pose from the compound's. The stored relative pose is P = Rb^T R and t =
// Rb^T (X - xb), as applyInitialState sets it, so R P^T gives back the fragment's rotation Rb, and
// X - Rb t its position xb. The rotation comes first because the offset t is in the fragment's
// axes.
void FractureBody::reposeFragment(HardBody* b)
{
    const MgcMatrix3 RPt = dyn.rotation.TimesTranspose(b->matrixPivotCm);
    b->setOrientation(RPt);
    b->setPosition(dyn.position - RPt * b->transPivotCm);
}

// ---- coefficients -----------------------------------------------------------

void FractureBody::setRestitutionCoeff(double c)
{
    forEach(jointBodies, [c](HardBody* b) { b->setRestitutionCoeff(c); });
    restitutionCoeff = c;
    // The start value follows too, because applyInitialState copies it back into the compound: a
    // coefficient set during a run therefore survives the rewind.
    initialRestitutionCoeff = c;
}

void FractureBody::setFrictionCoeff(double c)
{
    forEach(jointBodies, [c](HardBody* b) { b->setFrictionCoeff(c); });
    frictionCoeff = c;
    initialFrictionCoeff = c;
}

void FractureBody::setAirDampingCoeff(double c)
{
    forEach(jointBodies, [c](HardBody* b) { b->setAirDampingCoeff(c); });
    airDampingCoeff = c;
}

void FractureBody::setAirDampingCoeff2(double c)
{
    forEach(jointBodies, [c](HardBody* b) { b->setAirDampingCoeff2(c); });
    airDampingCoeff2 = c;
}

void FractureBody::resetProcessed()
{
    forEach(jointBodies, [](HardBody* b) { b->resetProcessed(); });
    flags &= ~uint32_t(Processed);
}

// ---- mass and inertia -------------------------------------------------------------

void FractureBody::computeCenterOfMass(MgcVector3& c)
{
    double massDynamic = 0.0;
    double massStatic = 0.0;
    MgcVector3 sumDynamic;
    MgcVector3 sumStatic;
    forEach(jointBodies, [&](HardBody* b) {
        const double m = 1.0 / b->dyn.invMass;
        if (b->isStatic()) {
            massStatic += m;
            sumStatic += b->dyn.position * m;
        } else {
            massDynamic += m;
            sumDynamic += b->dyn.position * m;
        }
    });
    if (massDynamic > 0.0) {
        c = sumDynamic / massDynamic;
        dyn.invMass = 1.0 / massDynamic;
    } else {
        c = sumStatic / massStatic;
        dyn.invMass = 1.0 / massStatic;
    }
}

// Sums the inertia of the moving fragments about dyn.position, in the compound's own axes, then
// derives the inverse and both world tensors. It reads the fragments' masses and poses and the
// compound's position and rotation, so these must be up to date before the call.
void FractureBody::computeInertia()
{
    MgcMatrix3 I;
    forEach(jointBodies, [&](HardBody* b) {
        if (b->isStatic()) {
            return;
        }
        // The offset is turned into the fragment's axes because b->localInertia is expressed
        // there, and the two are added below.
        const MgcVector3 r = b->dyn.rotation.Transpose() * (b->dyn.position - dyn.position);
        const double m = 1.0 / b->dyn.invMass;
        // Parallel-axis term per unit mass, |r|^2 E - r r^T with E the identity. A fragment of
        // mass 2 at r = (0, 3, 0) adds 18 about x and z and nothing about y.
        const MgcMatrix3 shift(r.y * r.y + r.z * r.z, -r.x * r.y, -r.x * r.z, -r.x * r.y, r.x * r.x + r.z * r.z,
                               -r.y * r.z, -r.x * r.z, -r.y * r.z, r.x * r.x + r.y * r.y);
        MgcMatrix3 T = b->localInertia + shift * m;
        // Changes from fragment to compound axes: with P = Rb^T R, the product P^T T P equals R^T
        // (Rb T Rb^T) R. Without it, tensors in differing axes would be summed.
        T = (b->matrixPivotCm.Transpose() * T) * b->matrixPivotCm;
        I = I + T;
    });
    localInertia = I;
    localInvInertia = I.Inverse(kInertiaInverseTolerance);
    const MgcMatrix3 Rt = dyn.rotation.Transpose();
    dyn.worldInertia = (dyn.rotation * localInertia) * Rt;
    dyn.invWorldInertia = (dyn.rotation * localInvInertia) * Rt;
}

// Shares the mass among the moving fragments by the ratio table, then brings the compound's
// inverse mass, inertia and momentum into line. The order matters: the inertia is summed from the
// fragments' new masses, and the momentum is taken from the new inertia.
void FractureBody::applyCompoundMass(double mass)
{
    // The fragments refuse a mass that is not finite; the compound does too,
    // or its inverse mass (0 or NaN) would no longer match theirs and turn
    // every pose it integrates into NaN.
    if (!std::isfinite(mass)) {
        return;
    }
    // The ratio table is keyed by fragment; a fragment it does not know (the
    // fragment set changed since it was filled) makes it refill from the
    // fragments' current masses first. So do shares of the moving fragments
    // that no longer add up to the whole (a fragment left, or turned static,
    // since the table was filled): the moving fragments carry all the mass.
    bool complete = true;
    bool anyMoving = false;
    double movingShare = 0.0;
    forEach(jointBodies, [&](HardBody* b) {
        double ratio = 0.0;
        if (b->isStatic()) {
            return;
        }
        if (getMassRatio(b, ratio)) {
            movingShare += ratio;
            anyMoving = true;
        } else {
            complete = false;
        }
    });
    // The comparison is negated so that a NaN sum also counts as incomplete; a plain "greater
    // than" would be false for NaN and keep the bad table.
    if (anyMoving && !(std::abs(movingShare - 1.0) <= kMassShareTolerance)) {
        complete = false;
    }
    if (!complete) {
        MgcVector3 unused;
        // The centre is dropped; the compound stays where it is. What the call leaves behind is
        // dyn.invMass, taken from the fragments' current masses.
        computeCenterOfMass(unused);
        fillMassRatios();
    }
    forEach(jointBodies, [&](HardBody* b) {
        double ratio = 0.0;
        if (!b->isStatic() && getMassRatio(b, ratio)) {
            // With a mass of 10, a fragment whose ratio is 0.25 gets 2.5. Static fragments keep
            // the mass they have.
            b->setMass(static_cast<MassValue>(mass * ratio));
        }
    });
    dyn.invMass = 1.0 / mass;
    computeInertia();
    // Holds the spin rate across the mass change: the angular momentum is recomputed from the new
    // world inertia instead of keeping its old value.
    setAngularVelocity(dyn.angularVelocity);
}

// Scales at constant density: the new mass is the old density times the new box volume. Going from
// scale (1, 1, 1) to (2, 2, 2) makes the mass eight times as large. The mass still passes through
// setMass and its lower limit kMinMass.
void FractureBody::setScale(const MgcVector3& s)
{
    const MgcVector3& e = info.extents;
    const MgcVector3& old = info.scale;
    // The name old is a reference to info.scale, so the density must be worked out before the next
    // statement overwrites the scale.
    const double density = (1.0 / dyn.invMass) / ((e.x * old.x) * (e.y * old.y) * (e.z * old.z));
    info.scale = s;
    setMass(static_cast<float>((e.x * s.x) * (e.y * s.y) * (e.z * s.z) * density));
    forEach(jointBodies, [&s](HardBody* b) { b->setScale(s); });
}

void FractureBody::setMassCenter(const MgcVector3& p)
{
    const MgcVector3 c = computeWCenter();
    // The distance from p to the centre is turned into the compound's axes, and the scale is
    // divided out next, so localCentre is held in unscaled local units. No scale component may be
    // zero.
    const MgcVector3 local = dyn.rotation.Transpose() * (c - p);
    info.localCentre = MgcVector3(local.x / info.scale.x, local.y / info.scale.y, local.z / info.scale.z);
    dyn.position = p;
    // The previous position is set as well, so that hasMoved does not take the shift of the
    // reference point for motion.
    lastDyn.position = p;
    computeInertia();
    // The inertia has just changed with the reference point, so the momentum is taken anew for the
    // same angular velocity and the fragments' velocities are spread again.
    setAngularVelocity(dyn.angularVelocity);
}

void FractureBody::modify(ZYKmesh* /*m*/) {}

void FractureBody::updateCollisionData()
{
    computeBbox();
    forEach(jointBodies, [](HardBody* b) { b->updateCollisionData(); });
    // Marks the collision data as matching the pose. The pose setters clear this flag, so a body
    // moved through them needs another call.
    flags |= WorldUpdate;
}

double FractureBody::computeEnergy()
{
    // A static body reports the maximum energy and leaves linearEnergy and angularEnergy at their
    // last values.
    if (isStatic()) {
        return kHardBodyMaxEnergy;
    }
    linearEnergy = dyn.linearEnergyTerm(dyn.invMass);
    angularEnergy = dyn.angularEnergyTerm();
    return linearEnergy + angularEnergy;
}

bool FractureBody::hasMoved()
{
    // A squared distance is compared here, so the distance that counts as a move is the square
    // root of kTolerance.
    if ((dyn.position - lastDyn.position).SquaredLength() > zyk::kTolerance) {
        return true;
    }
    // This product is the identity when both rotations agree. The off-diagonal terms are the
    // sensitive ones: a turn of 0.01 rad changes them by about 0.01, but the diagonal only by
    // about 0.00005.
    const MgcMatrix3 M = lastDyn.rotation * dyn.rotation.Transpose();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const double expected = r == c ? 1.0 : 0.0;
            if (std::fabs(M(r, c) - expected) > zyk::kTolerance) {
                return true;
            }
        }
    }
    return false;
}

// To be called after dyn.rotation changes. It keeps the angular momentum and derives the angular
// velocity from it, so the spin rate can change although no torque acts. The fragments' velocities
// are not touched here.
void FractureBody::updateWorldInertia()
{
    const MgcMatrix3 Rt = dyn.rotation.Transpose();
    dyn.worldInertia = (dyn.rotation * localInertia) * Rt;
    dyn.invWorldInertia = (dyn.rotation * localInvInertia) * Rt;
    dyn.angularVelocity = dyn.invWorldInertia * dyn.angularMomentum;
}

// ---- pose and velocity setters -----------------------------------------------------

void FractureBody::setAngularVelocity(const MgcVector3& w)
{
    dyn.angularVelocity = w;
    // Uses the world inertia as it stands, so a change of rotation or mass must have updated that
    // first.
    dyn.angularMomentum = dyn.worldInertia * w;
    // The linear velocities change with the spin too, through the w x r term, so the whole field
    // is spread and not just the angular part.
    spreadVelocityField();
}

// Turns the compound and the fragments' orientations but does not move the fragments' positions;
// setPosition does that with the rotation set here, so it belongs after this call. Angular
// velocity and momentum stay as they are, and unlike the matrix overload this one leaves
// committedOrientation alone.
void FractureBody::setOrientation(const Quaternion& q)
{
    dyn.orientation = q;
    q.ToRotationMatrix(dyn.rotation);
    const MgcMatrix3 Rt = dyn.rotation.Transpose();
    dyn.worldInertia = (dyn.rotation * localInertia) * Rt;
    dyn.invWorldInertia = (dyn.rotation * localInvInertia) * Rt;
    forEach(jointBodies, [this](HardBody* b) { b->setOrientation(dyn.rotation.TimesTranspose(b->matrixPivotCm)); });
    flags &= ~uint32_t(WorldUpdate);
}

void FractureBody::setOrientation(const MgcMatrix3& m)
{
    dyn.rotation = m;
    dyn.orientation.FromRotationMatrix(m);
    const MgcMatrix3 Rt = dyn.rotation.Transpose();
    dyn.worldInertia = (dyn.rotation * localInertia) * Rt;
    dyn.invWorldInertia = (dyn.rotation * localInvInertia) * Rt;
    dyn.committedOrientation = dyn.orientation;
    forEach(jointBodies, [this](HardBody* b) { b->setOrientation(dyn.rotation.TimesTranspose(b->matrixPivotCm)); });
    // The fragments have turned, so the collision data no longer match until updateCollisionData
    // runs.
    flags &= ~uint32_t(WorldUpdate);
}

void FractureBody::setPosition(const MgcVector3& p)
{
    dyn.position = p;
    dyn.committedPosition = p;
    forEach(jointBodies, [this, &p](HardBody* b) {
        // Same placement as in reposeFragment, with the compound's current rotation. The rotation
        // must therefore be set before the position.
        b->setPosition(p - dyn.rotation.TimesTranspose(b->matrixPivotCm) * b->transPivotCm);
    });
    flags &= ~uint32_t(WorldUpdate);
}

void FractureBody::setVelocity(const MgcVector3& v)
{
    dyn.velocity = v;
    // Each fragment gets v + w x r and not plain v, so a spinning compound stays rigid. The
    // angular velocities are unaffected.
    forEach(jointBodies, [this](HardBody* b) { b->setVelocity(fragmentVelocity(b)); });
}

const ZYKbox& FractureBody::computeBbox()
{
    fitBoxAtPose();
    bbox.reserved = 0;
    return bbox;
}

const ZYKcapsule& FractureBody::getCapsule(bool /*world*/)
{
    // The capsule is fitted to the box, so the box is refreshed first.
    computeBbox();
    fitCapsuleToBox();
    return capsule;
}

ZYKmesh* FractureBody::getWorldMesh()
{
    return mesh;
}

// ---- initial state --------------------------------------------------------------

void FractureBody::storeInitialState(unsigned mask)
{
    HardBody::storeInitialState(mask);
    // The compound's local frame, extents and list orders are recorded only under StoreAll. The
    // fragments and loose bodies receive the mask unchanged in either case.
    if (mask & StoreAll) {
        initialLocalCentre = info.localCentre;
        initialExtents = info.extents;
        initialLocalFrame = info.localFrame;
        storeInitialOrder();
    }
    forEach(jointBodies, [mask](HardBody* b) { b->storeInitialState(mask); });
    forEach(disconnectedBodies, [mask](HardBody* b) { b->storeInitialState(mask); });
}

// Rewinds the body in dependent steps: the joints come back first, the fragments are then gathered
// along them, and the relative poses are derived last, once compound and fragments are both in
// their start poses.
void FractureBody::applyInitialState()
{
    // 1. Released joints, and joints still waiting for a split, are held
    // again; those a child took out stay out.
    reclaimJointsRemovedBelow();
    for (auto* node = releasedJoints.sentinel->next; node; node = node->next) {
        insertByIndex(node->value);
        node->value->activate();
    }
    for (auto* node = deactivatedJoints.sentinel->next; node; node = node->next) {
        insertByIndex(node->value);
        node->value->activate();
    }

    // The joints in their start order (joints added since follow them).
    restoreInitialJointOrder();

    // 2. Detach every body.
    forEach(jointBodies, [](HardBody* b) {
        if (PrivateHardBody* f = asFragment(b)) {
            // Joint lists are emptied here because step 3 adds every active joint to its ends
            // again; otherwise a joint that was still attached would be entered twice.
            f->clearJoints();
        }
        b->parent = nullptr;
    });
    forEach(disconnectedBodies, [](HardBody* b) {
        if (PrivateHardBody* f = asFragment(b)) {
            f->clearJoints();
        }
    });
    jointBodies.clear();

    // 3. Re-attach along the joints.
    for (auto* node = activeJoints.sentinel->next; node; node = node->next) {
        DynamicStress* j = node->value;
        for (PrivateHardBody* end : {j->getCNode(), j->getPNode()}) {
            // Several joints can share a fragment, so it is pushed just once. Either end may be
            // null. Membership follows the joints: a fragment returns to jointBodies here by being
            // an end of an active joint.
            if (end && !hasJointBody(end)) {
                jointBodies.push(end);
                disconnectedBodies.remove(end);
            }
        }
        if (j->getCNode()) {
            j->getCNode()->addJoint(j);
        }
        if (j->getPNode()) {
            j->getPNode()->addJoint(j);
        }
    }

    // The fragments and their joint lists in their start order, and the
    // start mass ratios (a split refills the table for fewer fragments).
    restoreInitialBodyOrder();

    // 4. Forget the split.
    deactivatedJoints.clear();
    pendingBreakCount = 0;
    brokenJoints.clear();
    brokenJointCount = 0;
    releasedJoints.clear();
    deleteChildBodies();
    splitCount = 0;
    crackCount = 0;

    // 5. The compound's own start state.
    dyn = dynInit;
    // Both states are the same after a rewind, so hasMoved sees no motion and the next step has no
    // old velocity to average with.
    lastDyn = dynInit;
    info.localCentre = initialLocalCentre;
    info.extents = initialExtents;
    info.setRotation(initialLocalFrame);
    info.scale = MgcVector3(1.0, 1.0, 1.0);
    // Half the diagonal of the box: extents of (2, 3, 6) have length 7 and give 3.5.
    info.halfSize = info.extents.Length() / 2.0;
    info.radius = info.halfSize;
    restitutionCoeff = initialRestitutionCoeff;
    frictionCoeff = initialFrictionCoeff;

    // 6. Fragments back to their start poses, relative poses from those.
    forEach(jointBodies, [this](HardBody* b) {
        b->parent = this;
        b->applyInitialState();
        forgetRunState(b);
        // Inverse of reposeFragment: P = Rb^T R and t = Rb^T (X - xb). It must follow
        // b->applyInitialState, since it reads the fragment's start pose; taken earlier, it would
        // freeze the broken arrangement into the compound.
        b->matrixPivotCm = b->dyn.rotation.TransposeTimes(dyn.rotation);
        b->transPivotCm = b->dyn.rotation.Transpose() * (dyn.position - b->dyn.position);
    });

    // 7. Loose bodies too.
    forEach(disconnectedBodies, [](HardBody* b) {
        b->applyInitialState();
        forgetRunState(b);
    });

    // 8.
    if (isFirstHit(false) && !isStatic()) {
        enableStatic();
    }
    // Comes last, because the steps above changed the poses, extents and scale that the collision
    // data depend on.
    updateCollisionData();
}

void FractureBody::saveDynamics()
{
    // The old lastDyn is saved before it is overwritten below, so restoreDynamics can bring back
    // both states and not just the current one.
    savedLastDyn = lastDyn;
    savedDyn = dyn;
    lastDyn = dyn;
    forEach(jointBodies, [](HardBody* b) { b->saveDynamics(); });
}

void FractureBody::restoreDynamics()
{
    dyn = savedDyn;
    lastDyn = savedLastDyn;
    forEach(jointBodies, [](HardBody* b) { b->restoreDynamics(); });
}

// ---- integration ---------------------------------------------------------------

void FractureBody::integrateVelocities(double dt, bool damping)
{
    dyn.velocity += dyn.forces * (dt * dyn.invMass);
    dyn.velocity += dyn.externalForces * (dt * dyn.invMass);
    if (damping) {
        // The factor every body takes: a coefficient above 1 stops the
        // motion as 1 does (its negative base would give NaN).
        dyn.velocity *= dampingFactor(airDampingCoeff, dt);
    }
    dyn.angularMomentum += dyn.torques * dt;
    dyn.angularMomentum += dyn.externalTorques * dt;
    if (damping) {
        // Once per call, not per 0.01 s as for the other bodies. Above 1
        // the factor is 0, as for them: a negative one would turn the spin
        // round every call, and beyond -1 make it grow.
        dyn.angularMomentum *= std::max(1.0 - airDampingCoeff2, 0.0);
    }
    // Momentum is the integrated quantity; the angular velocity is derived from it with the world
    // inertia of the present rotation.
    dyn.angularVelocity = dyn.invWorldInertia * dyn.angularMomentum;
    spreadVelocityField();
}

namespace {

// The position and rotation update shared by integratePositions and
// integrateKinematic: trapezoidal position, rotation by the mean rotation
// vector w + dt/2 a + dt^2/12 (a x w), a = I_world^-1 (L x w + dL/dt).
void advancePose(RBDynamics& dyn, const RBDynamics& lastDyn, double dt)
{
    // Needs the state from the start of the step in lastDyn. Velocities of 2 before and 4 now over
    // 0.1 s move the body by 0.3.
    dyn.position += (lastDyn.velocity + dyn.velocity) * (dt / 2.0);
    // Stops a zero, negative or NaN step before the division by dt below.
    if (!(dt > 0.0)) {
        return;
    }
    const MgcVector3& w = dyn.angularVelocity;
    const MgcVector3 Ldot = (dyn.angularMomentum - lastDyn.angularMomentum) / dt;
    // Euler's equation for a rotating body: the L x w part makes the axis wander even without
    // torque when the inertia differs between axes.
    const MgcVector3 a = dyn.invWorldInertia * (dyn.angularMomentum.Cross(w) + Ldot);
    const MgcVector3 f = w + a * (dt / 2.0) + a.Cross(w) * (dt * dt / 12.0);
    const double length = f.Length();
    // Below the tolerance the rotation is left as it is, which also avoids dividing by a zero
    // length to get the axis.
    if (length > zyk::kTolerance) {
        Quaternion q;
        q.FromAxisAngle(f / length, dt * length);
        dyn.orientation = q * dyn.orientation;
        // The product of unit quaternions drifts from unit length by rounding, and the rotation
        // matrix built from it would no longer be a pure rotation.
        dyn.orientation /= dyn.orientation.Length();
        // A quaternion and its negative are the same rotation. The sign nearer the previous one is
        // kept, so the two can be compared and limited component by component.
        if (dyn.orientation.Dot(lastDyn.orientation) < -zyk::kTolerance) {
            dyn.orientation = -dyn.orientation;
        }
        dyn.orientation.ToRotationMatrix(dyn.rotation);
    }
}

}  // namespace

void FractureBody::integratePositions(double dt)
{
    if (isStatic()) {
        return;
    }
    advancePose(dyn, lastDyn, dt);
    // Runs before the loop because it derives a new angular velocity for the turned inertia, and
    // the loop hands that value to the fragments.
    updateWorldInertia();
    forEach(jointBodies, [this](HardBody* b) {
        b->setVelocity(fragmentVelocity(b));
        b->setAngularVelocity(dyn.angularVelocity);
        const MgcMatrix3 RPt = dyn.rotation.TimesTranspose(b->matrixPivotCm);
        b->setOrientation(RPt);
        b->setPosition(dyn.position - RPt * b->transPivotCm);
    });
    // The integrated pose becomes the committed one; applyExtraction uses its orientation as a
    // bound for later corrections.
    dyn.committedPosition = dyn.position;
    dyn.committedOrientation = dyn.orientation;
}

void FractureBody::advanceKinematicPose(double dt)
{
    // Copying the state first makes both velocities and momenta equal, so advancePose moves the
    // position by v * dt and sees no momentum change. The fragments are not posed here.
    lastDyn = dyn;
    advancePose(dyn, lastDyn, dt);
    updateWorldInertia();
    dyn.committedPosition = dyn.position;
    dyn.committedOrientation = dyn.orientation;
}

// Carries static child bodies rigidly with this one, using their relative pose as for a fragment.
// It descends further through inactive children; an active child is posed but its own children are
// not.
void FractureBody::poseStaticChildren()
{
    for (auto* node = childFBodies.sentinel->next; node; node = node->next) {
        FractureBody* c = node->value;
        // The test against this keeps a body that lists itself from being posed from its own pose
        // and from recursing without end.
        if (!c || c == this || !c->isStatic()) {
            continue;
        }
        c->setVelocity(fragmentVelocity(c));
        c->setAngularVelocity(dyn.angularVelocity);
        const MgcMatrix3 RPt = dyn.rotation.TimesTranspose(c->matrixPivotCm);
        // Orientation before position: the child's setPosition places its own fragments with the
        // rotation set here.
        c->setOrientation(RPt);
        c->setPosition(dyn.position - RPt * c->transPivotCm);
        if (!c->isActive()) {
            c->poseStaticChildren();
        }
    }
}

// ---- external forces -------------------------------------------------------------

void FractureBody::clearExternalForces()
{
    dyn.externalForces = MgcVector3(0.0, 0.0, 0.0);
    dyn.externalTorques = MgcVector3(0.0, 0.0, 0.0);
    forEach(disconnectedBodies, [](HardBody* b) { b->clearExternalForces(); });
    for (auto* node = childFBodies.sentinel->next; node; node = node->next) {
        if (node->value && node->value != this) {
            node->value->clearExternalForces();
        }
    }
}

void FractureBody::applyExternalForce(MgcVector3 force, MgcVector3 point)
{
    HardBody::applyExternalForce(force, point);
}

void FractureBody::applyExternalForce(MgcVector3 force)
{
    HardBody::applyExternalForce(force);
}

void FractureBody::applyExternalTorque(MgcVector3 torque)
{
    HardBody::applyExternalTorque(torque);
}

// ---- pose corrections --------------------------------------------------------------

void FractureBody::translate(const MgcVector3& d)
{
    setPosition(limitToSweptBall(dyn.position + d, lastDyn.position, dyn.position, 1.0));
}

void FractureBody::rotate(const MgcVector3& r)
{
    // The argument is in units of angular momentum: the inverse world inertia turns it into a
    // rotation vector whose length is the angle.
    const MgcVector3 v = dyn.invWorldInertia * r;
    if (v.SquaredLength() > zyk::kTolerance) {
        const double angle = v.Length();
        Quaternion turn;
        turn.FromAxisAngle(v / angle, angle);
        const Quaternion q = limitToSweptBall(turn * dyn.orientation, lastDyn.orientation, dyn.orientation);
        dyn.orientation = q / q.Length();
        dyn.orientation.ToRotationMatrix(dyn.rotation);
        // The momentum is held while the inertia turns with the body, so the angular velocity is
        // derived again.
        updateWorldInertia();
    }
    forEach(jointBodies, [this](HardBody* b) { b->setOrientation(dyn.rotation.TimesTranspose(b->matrixPivotCm)); });
    flags &= ~uint32_t(WorldUpdate);
}

void FractureBody::applyExtraction(const MgcVector3& displacement, const MgcVector3& rotation)
{
    MgcVector3 p = dyn.position + displacement;
    MgcVector3 clamped;
    MgcVector3 low;
    MgcVector3 high;
    correctionBounds(low, high);
    clampPointToBox(clamped, p, low, high, 0.0);
    // The position is limited before it is set, since setPosition also commits it.
    setPosition(clamped);

    const MgcVector3 v = dyn.invWorldInertia * rotation;
    const double angle = v.Length();
    if (angle > zyk::kTolerance) {
        Quaternion turn;
        turn.FromAxisAngle(v / angle, angle);
        Quaternion q = turn * dyn.orientation;
        Quaternion n;
        // The bounds are the previous and the committed orientation. Neither is rewritten here, so
        // repeated corrections are held to the same range and cannot creep away.
        clampQuaternionToBox(n, q, lastDyn.orientation, dyn.committedOrientation, 0.0);
        const double length = n.Length();
        // A clamped quaternion of zero length has no direction; the old orientation is then kept
        // instead of dividing by zero.
        if (length > 0.0) {
            n /= length;
            dyn.orientation = n;
            dyn.orientation.ToRotationMatrix(dyn.rotation);
            updateWorldInertia();
        }
    }
    forEach(jointBodies, [this](HardBody* b) { b->setOrientation(dyn.rotation.TimesTranspose(b->matrixPivotCm)); });
    flags &= ~uint32_t(WorldUpdate);
}

// ---- recomputations from the fragments (no callers in the engine) ---------------------

void FractureBody::recenterFromFragments(bool recurse)
{
    if (jointBodies.count > 0) {
        MgcVector3 sum;
        forEach(jointBodies, [&](HardBody* b) {
            // Solves the placement in reposeFragment for the compound's position. Fragments that
            // still fit together give the same point; otherwise the plain mean, not weighted by
            // mass, is taken. The compound's rotation must already be right.
            sum += b->dyn.position + dyn.rotation.TimesTranspose(b->matrixPivotCm) * b->transPivotCm;
        });
        dyn.position = sum / double(jointBodies.count);
        dyn.committedPosition = dyn.position;
    }
    if (recurse) {
        for (auto* node = childFBodies.sentinel->next; node; node = node->next) {
            if (node->value && node->value != this) {
                node->value->recenterFromFragments(true);
            }
        }
    }
    flags &= ~uint32_t(WorldUpdate);
}

void FractureBody::reorientFromFragments(bool recurse)
{
    MgcMatrix3 R;
    if (auto* first = jointBodies.sentinel->next) {
        // From P = Rb^T R follows R = Rb P, so one fragment is enough; the first in the list is
        // used and the others are not checked against it.
        R = first->value->dyn.rotation * first->value->matrixPivotCm;
    }
    // Current and previous state get the same rotation, so hasMoved sees no turn from this.
    for (RBDynamics* state : {&dyn, &lastDyn}) {
        state->rotation = R;
        state->orientation.FromRotationMatrix(R);
        const MgcMatrix3 Rt = R.Transpose();
        state->worldInertia = (R * localInertia) * Rt;
        state->invWorldInertia = (R * localInvInertia) * Rt;
    }
    if (recurse) {
        for (auto* node = childFBodies.sentinel->next; node; node = node->next) {
            if (node->value && node->value != this) {
                node->value->reorientFromFragments(true);
            }
        }
    }
    flags &= ~uint32_t(WorldUpdate);
}

void FractureBody::recomputeMomentumFromFragments(bool recurse)
{
    MgcVector3 momentum;
    forEach(jointBodies, [&](HardBody* b) {
        const MgcVector3 p = b->dyn.velocity * (1.0 / b->dyn.invMass);
        momentum += p;
        dyn.angularMomentum += (b->dyn.position - dyn.position).Cross(p) + b->dyn.angularMomentum;
    });
    // Total momentum over total mass: masses 2 and 6 moving at 4 and 0 give 8 * 0.125 = 1. This
    // relies on dyn.invMass matching the fragments' masses.
    dyn.velocity = momentum * dyn.invMass;
    dyn.angularVelocity = dyn.invWorldInertia * dyn.angularMomentum;
    // Writes the rigid field back to the fragments, replacing the separate velocities that were
    // just summed.
    setAngularVelocity(dyn.angularVelocity);
    if (recurse) {
        for (auto* node = childFBodies.sentinel->next; node; node = node->next) {
            if (node->value && node->value != this) {
                node->value->reorientFromFragments(true);
            }
        }
    }
}
