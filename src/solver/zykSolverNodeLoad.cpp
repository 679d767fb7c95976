// The solver's rebuild of every engine object after a scene file is opened:
// the scene restores the nodes and their attributes, not the engine bodies.

#include "src/solver/zykSolverNode.h"

#include "host/MFnDependencyNode.h"
#include "host/MGlobal.h"
#include "host/MPlug.h"
#include "host/MPlugArray.h"
#include "src/bodies/BodyMass.h"
#include "src/bodies/collisionShapeNode.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/fracture/zykCrackerNode.h"
#include "src/plugin/UserNode.h"
#include "src/solver/SceneHelpers.h"

#include <cmath>

namespace {

// The value of a body node's `massCenter` components that means "not set",
// so that building the body computes the centre afresh (exact in single
// precision).
constexpr float kUnsetCentre = static_cast<float>(kUnsetMassCenter);
// A rebuilt centre this far (squared) from the saved one gets the saved one back.
constexpr double kMassCenterTolerance = 1e-5;

struct SavedPoint {
    bool valid = false;
    float value[3] = {0.0f, 0.0f, 0.0f};
    double stored[3] = {0.0, 0.0, 0.0};  // as the plug held them
};

SavedPoint readPoint(const MPlug& plug)
{
    SavedPoint p;
    if (plug.isNull() || plug.numChildren() < 3)
        return p;
    for (unsigned i = 0; i < 3; ++i) {
        p.value[i] = plug.child(i).asFloat();
        p.stored[i] = plug.child(i).asDouble();
    }
    p.valid = true;
    return p;
}

// The saved centre goes back in single precision; a component beyond what a
// float holds goes back as the plug held it rather than as an infinity (a
// plug holding one could not be saved).
void writeSavedPoint(const MPlug& plug, const SavedPoint& saved)
{
    if (plug.isNull() || plug.numChildren() < 3)
        return;
    for (unsigned i = 0; i < 3; ++i) {
        if (std::isfinite(saved.value[i]))
            plug.child(i).setValue(saved.value[i]);
        else
            plug.child(i).setValue(saved.stored[i]);
    }
}

void writePoint(const MPlug& plug, const float (&value)[3])
{
    if (plug.isNull() || plug.numChildren() < 3)
        return;
    for (unsigned i = 0; i < 3; ++i)
        plug.child(i).setValue(value[i]);
}

// Marks the node's mass centre unset, runs `evaluate`, and writes the saved
// centre back when the evaluation moved it; then evaluates once more. A saved
// centre that was itself unset is not written back: the body keeps the
// centre computed from its mesh.
template <class Evaluate>
void evaluateKeepingMassCenter(const MPlug& massCenter, Evaluate evaluate)
{
    const SavedPoint saved = readPoint(massCenter);
    const float unset[3] = {kUnsetCentre, kUnsetCentre, kUnsetCentre};
    writePoint(massCenter, unset);
    evaluate();
    const SavedPoint rebuilt = readPoint(massCenter);
    if (saved.valid && rebuilt.valid && !isUnsetMassCenter(saved.value[0], saved.value[1], saved.value[2])) {
        double squared = 0.0;
        for (unsigned i = 0; i < 3; ++i) {
            const double d = static_cast<double>(rebuilt.value[i]) - static_cast<double>(saved.value[i]);
            squared += d * d;
        }
        if (squared > kMassCenterTolerance)
            writeSavedPoint(massCenter, saved);
    }
    evaluate();
}

// Writes the collision shape's "type" to the value it has, which makes the
// shape rebuild its mesh when the body is evaluated.
void touchCollisionShape(const MFnDependencyNode& body)
{
    MPlugArray sources;
    body.findPlug("inCollisionShape").connectedTo(sources, true, true);
    if (sources.length() == 0)
        return;
    const MObject shape = sources[0].node();
    if (MFnDependencyNode(shape).typeId() != collisionShapeNode::id)
        return;
    MPlug type = MFnDependencyNode(shape).findPlug("type");
    if (!type.isNull())
        type.setValue(type.asInt());
}

}  // namespace

void zykSolverNode::rebuildAfterLoad()
{
    MPlugArray rb, cr, fb;
    gatherConnections(rb, cr, fb);

    for (unsigned i = 0; i < cr.length(); ++i) {
        zykCrackerNode* cracker = userNodeOf<zykCrackerNode>(cr[i]);
        if (!cracker)
            continue;
        const MObject node = cr[i].node();
        if (node.hasFn(MFn::kDagNode))
            evaluateKeepingMassCenter(MFnDependencyNode(node).findPlug("massCenter"),
                                      [cracker] { cracker->evaluateAll(); });
        else
            cracker->evaluateAll();
    }

    for (unsigned i = 0; i < rb.length(); ++i) {
        rigidBodyNode* body = userNodeOf<rigidBodyNode>(rb[i]);
        if (!body)
            continue;
        const MObject node = rb[i].node();
        if (!node.hasFn(MFn::kDagNode)) {
            body->refresh();
            continue;
        }
        MFnDependencyNode fn(node);
        MPlug mass = fn.findPlug("mass");
        const double savedMass = mass.isNull() ? 0.0 : mass.asDouble();
        if (!mass.isNull())
            mass.setValue(kUnsetMassCenter);
        bool first = true;
        evaluateKeepingMassCenter(fn.findPlug("massCenter"), [&] {
            if (first) {
                touchCollisionShape(fn);
                body->refresh();
                if (!mass.isNull())
                    mass.setValue(savedMass);
                first = false;
            } else {
                body->refresh();
            }
        });
    }

    for (unsigned i = 0; i < fb.length(); ++i)
        if (FractureBodyNode* fracture = userNodeOf<FractureBodyNode>(fb[i]))
            fracture->rebuildAfterLoad();

    bool pulled = false;
    MPlug(thisMObject(), ca_cacheSize).getValue(pulled);
    MPlug(thisMObject(), ca_solverParams).getValue(pulled);

    if (uiWindowExists("winZykBasicFractures"))
        MGlobal::executeCommandOnIdle("updateZykBasicFracturesPanel");
    if (uiWindowExists("winZykManageWorld"))
        MGlobal::executeCommandOnIdle("updateZykManagePanel");
}
