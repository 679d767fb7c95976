// The host's dynamics fields acting on the simulated bodies in the older
// line, once per substep: a rigid body or fracture body feels only the
// fields connected to its own "fieldList" (any node connected there is
// queried as a field), when its copy of `affectForceFields` is on.
//
// - A free dynamic rigid body is sampled alone; every field connected to it
//   is queried into one force array, so the last query decides its force.
// - A static rigid body that activates on first hit is sampled at rest; a
//   field force longer than 1e-5 makes it dynamic, and it moves with the
//   world from the next step on.
// - The fracture bodies are sampled together, each as itself, its joint
//   bodies and its child fracture bodies; each receives the forces of its
//   own fields at its own samples, then may break joints under the load.

#include "src/solver/zykSolverNode.h"

#include "engine/bodies/HardBody.h"
#include "host/MFnField.h"
#include "host/MPlug.h"
#include "host/MPlugArray.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/plugin/UserNode.h"
#include "src/solver/FieldSampleOrder.h"
#include "src/solver/FieldSamples.h"
#include "src/solver/FractureFieldLoad.h"

#include <vector>

namespace {

// Field force on a static first-hit body that sets it free.
constexpr double kReleasingForce = 1e-5;

// Calls `visit` with every node connected to an element of the array plug.
template <class Visit>
void forEachConnectedField(const MPlug& fieldList, Visit&& visit)
{
    const unsigned count = fieldList.numElements();
    for (unsigned i = 0; i < count; ++i) {
        MPlugArray connected;
        fieldList.elementByPhysicalIndex(i).connectedTo(connected, true, true);
        for (unsigned j = 0; j < connected.length(); ++j)
            visit(connected[j].node());
    }
}

// The force at a rigid body from the fields on its "fieldList" (false when
// the plug is no array: the body is left alone). Its external forces are
// cleared first. Each field is queried into the same array, which starts as
// one zero force; zero when no field answered.
bool rigidBodyFieldForce(rigidBodyNode& node, bool atRest, double dt, MVector& force)
{
    const MPlug fieldList(node.thisMObject(), rigidBodyNode::fieldList);
    if (!fieldList.isArray())
        return false;
    HardBody& body = *node.hardBody();
    body.clearExternalForces();
    MVectorArray positions, velocities, forces;
    MDoubleArray masses;
    appendFieldSample(body, positions, velocities, masses);
    if (atRest)
        velocities[0] = MVector();
    forces.append(MVector());
    forEachConnectedField(fieldList, [&](const MObject& field) {
        MFnField(field).getForceAtPoint(positions, velocities, masses, forces, dt);
    });
    force = forces.length() > 0 ? forces[0] : MVector();
    return true;
}

}  // namespace

void zykSolverNode::applyForceFields(const MPlugArray& rb, const MPlugArray& fb, float dt)
{
    const double step = static_cast<double>(dt);

    // Free rigid bodies: the dynamic ones, and the static ones a first hit
    // sets free.
    std::vector<rigidBodyNode*> dynamic, firstHit;
    for (unsigned i = 0; i < rb.length(); ++i) {
        rigidBodyNode* node = userNodeOf<rigidBodyNode>(rb[i], true);
        if (!node || node->fractureNode || !node->affectsForceFields)
            continue;
        HardBody* body = node->hardBody();
        if (!body)
            continue;
        if (!body->isStatic())
            dynamic.push_back(node);
        else if (body->isFirstHit(false))
            firstHit.push_back(node);
    }
    MVector force;
    for (rigidBodyNode* node : dynamic)
        if (rigidBodyFieldForce(*node, false, step, force))
            node->hardBody()->applyExternalForce(Mgc::MgcVector3(force.x, force.y, force.z));
    for (rigidBodyNode* node : firstHit)
        if (rigidBodyFieldForce(*node, true, step, force) && force.length() > kReleasingForce)
            node->hardBody()->disableStatic();

    // Fracture bodies: the samples of all of them in one set.
    MVectorArray positions, velocities, forces;
    MDoubleArray masses;
    std::vector<FractureBodyNode*> fractures;
    for (unsigned i = 0; i < fb.length(); ++i) {
        FractureBodyNode* fracture = userNodeOf<FractureBodyNode>(fb[i]);
        // A node without an engine fracture body has no samples.
        if (fracture && fracture->affectForceFieldsOn && fracture->fractureBody)
            fractures.push_back(fracture);
    }
    for (FractureBodyNode* fracture : fractures) {
        fracture->fractureBody->clearExternalForces();
        gatherFieldSamples(*fracture->fractureBody, positions, velocities, masses);
    }
    forces.setLength(masses.length());

    unsigned running = 0;
    for (FractureBodyNode* fracture : fractures) {
        FractureBody& body = *fracture->fractureBody;
        const MPlug fieldList(fracture->thisMObject(), FractureBodyNode::fieldList);
        if (!fieldList.isArray()) {
            // No forces, but the next node's samples start after this one's.
            forEachFieldSamplePart(body, [&](HardBody&) { ++running; });
            continue;
        }
        for (unsigned i = 0; i < forces.length(); ++i)
            forces[i] = MVector();
        // Every field adds into this node's own slice of the forces.
        forEachConnectedField(fieldList, [&](const MObject& field) {
            unsigned index = running;
            sampleFieldVectors(field, body, positions, velocities, masses, forces, index, dt);
        });
        applyFieldForcesToParts(body, forces, running);
        applyFieldSamples(*fracture);
    }
}
