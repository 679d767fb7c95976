/*
 * Adds field forces to the parts of a fracture body, and breaks the joints that the load on the
 * body exceeds. sampleFieldVectors walks the body tree with one running index, so the caller must
 * have filled positions, velocities and masses in that same order. applyFieldSamples reads the
 * external force and torque already on the body, so they have to be put there before it runs.
 */
#include "src/solver/FractureFieldLoad.h"

#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "engine/world/EngineFacade.h"
#include "engine/world/PublicWorld.h"
#include "host/MFnField.h"
#include "host/MPlug.h"
#include "host/MPlugArray.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/fracture/SceneStress.h"
#include "src/plugin/UserNode.h"

#include <algorithm>
#include <vector>

namespace {

// Squared lengths of the external force and torque below which a fracture
// body carries no field load.
constexpr double kNoLoad = 1e-10;
// Scale of the load against the joints' break tolerances.
constexpr double kLoadScale = 1e-10;

void addForceAt(MVectorArray& forces, const MVectorArray& sampled, unsigned index)
{
    if (index < forces.length() && index < sampled.length())
        forces[index] += sampled[index];
}

}  // namespace

void sampleFieldVectors(const MObject& field, FractureBody& body, const MVectorArray& positions,
                        const MVectorArray& velocities, const MDoubleArray& masses, MVectorArray& forces,
                        unsigned& index, float dt)
{
    // The host reports its own status for a node that is not a field; the
    // forces are then missing and nothing is added.
    MVectorArray sampled;
    MFnField(field).getForceAtPoint(positions, velocities, masses, sampled, static_cast<double>(dt));
    // The index moves on even when nothing was added, so a skipped entry does not shift the
    // samples of later bodies.
    addForceAt(forces, sampled, index++);
    for (HardBody* part = body.getFirstBody(); part; part = body.getNextBody())
        addForceAt(forces, sampled, index++);
    // The index is shared by reference: a body with two parts starting at 0 uses 0, 1 and 2, and
    // its first child begins at 3.
    for (HardBody* child = body.getFirstFBody(); child; child = body.getNextFBody())
        sampleFieldVectors(field, static_cast<FractureBody&>(*child), positions, velocities, masses, forces, index, dt);
}

void applyFieldSamples(FractureBodyNode& node)
{
    FractureBody* body = node.fractureBody;
    if (!body)
        return;
    const double force = body->getExternalForces().SquaredLength();
    const double torque = body->getExternalTorques().SquaredLength();
    if (force < kNoLoad && torque < kNoLoad)
        return;
    // A squared force of 1e12 with an inverse mass of 0.5 gives a load of 50: a joint with
    // tolerance 40 breaks, one with exactly 50 holds.
    const double load = std::max(force, torque) * body->getInvMass() * kLoadScale;

    std::vector<DynamicStress*> broken;
    MPlugArray stresses;
    MPlug(node.thisMObject(), FractureBodyNode::stresses).connectedTo(stresses, true, true);
    for (unsigned i = 0; i < stresses.length(); ++i) {
        SceneStress* stress = userNodeOf<SceneStress>(stresses[i]);
        DynamicStress* joint = stress ? stress->joint : nullptr;
        if (joint && joint->isActive() && joint->isBreakableByForce() && joint->get_break_tolerance() < load)
            broken.push_back(joint);
    }
    // The joints are collected first, so without a broken one the body is neither changed nor
    // split.
    if (broken.empty())
        return;
    for (DynamicStress* joint : broken)
        body->deActivateJoint(joint);
    body->splitByExternalBrokenJoints();
    if (activeWorld)
        activeWorld->replaceSplitBodies();
}
