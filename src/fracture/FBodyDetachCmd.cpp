#include "src/fracture/FBodyDetachCmd.h"

#include "engine/bodies/HardBody.h"
#include "engine/bodies/PrivateHardBody.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "engine/world/EngineFacade.h"
#include "engine/world/PublicWorld.h"
#include "host/MFnDependencyNode.h"
#include "host/MGlobal.h"
#include "host/MPlug.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/fracture/FractureCommandLinks.h"
#include "src/fracture/FractureLineTraits.h"
#include "src/plugin/UserNode.h"
#include "src/solver/zykSolverNode.h"

#include <algorithm>
#include <string>
#include <vector>

void* FBodyDetachCmd::creator()
{
    return new FBodyDetachCmd;
}

MSyntax FBodyDetachCmd::newSyntax()
{
    MSyntax syntax;
    takeObjects(syntax);
    return syntax;
}

MString FBodyDetachCmd::detachedName(const MString& sourceName)
{
    std::string name = sourceName.str();
    if (name.size() > kMaxNameLength - 1)
        name.resize(kMaxNameLength - 1);
    return MString((name + "1").c_str());
}

MStatus FBodyDetachCmd::redoIt()
{
    if (!collectObjects()) {
        displayError("invalid selection");
        return MS::kFailure;
    }
    if constexpr (fractureline::kCommandsMoveTimeToStart)
        moveTimeToStart(" time set to start frame to detach fracture body");

    const rigidBodyNode* first = rigidBodyAt(objects(), 0);
    FractureBodyNode* source = first ? fractureNodeFeeding(*first) : nullptr;
    if (!source) {
        displayError("invalid selection");
        return MS::kFailure;
    }

    // Fragments joined to no other selected fragment make no fracture body
    // with the rest: they leave on their own, as do fragments that would
    // make one of static fragments only.
    MSelectionList joined;
    std::vector<rigidBodyNode*> lone;
    splitByJoints(*source, joined, lone);
    bool allStatic = true;
    for (unsigned i = 0; i < joined.length(); ++i)
        if (const rigidBodyNode* body = rigidBodyAt(joined, i))
            if (!body->engineBody()->isStatic())
                allStatic = false;
    if (joined.length() > 1 && !allStatic) {
        // Without the world no joint can move into a new body: the
        // take-over would fail after the source gave its fragments up.
        if (!activeWorld) {
            displayError("no zyk solver found, abort");
            return MS::kFailure;
        }
        for (rigidBodyNode* body : lone)
            source->detachRigidBody(body, true);
        return detachIntoNewBody(*source, joined);
    }

    for (unsigned i = 0; i < objects().length(); ++i)
        if (rigidBodyNode* body = rigidBodyAt(objects(), i))
            source->detachRigidBody(body, true);
    return MS::kSuccess;
}

void FBodyDetachCmd::splitByJoints(FractureBodyNode& source, MSelectionList& joined, std::vector<rigidBodyNode*>& lone)
{
    std::vector<rigidBodyNode*> selected;
    for (unsigned i = 0; i < objects().length(); ++i)
        if (rigidBodyNode* body = rigidBodyAt(objects(), i))
            if (body->engineBody())
                selected.push_back(body);
    const auto isSelected = [&](const HardBody* other) {
        return std::any_of(selected.begin(), selected.end(),
                           [&](const rigidBodyNode* body) { return body->engineBody() == other; });
    };
    FractureBody* compound = source.fractureBody;
    for (rigidBodyNode* fragment : selected) {
        HardBody* body = fragment->engineBody();
        // Only a joint with its stress node moves into a new body: one
        // whose node was deleted joins nothing. Each walk of a fragment's
        // joints runs to its end, which closes it.
        bool shared = false;
        if (compound)
            for (DynamicStress* joint = compound->getFirstBodyJoint(body); joint;
                 joint = compound->getNextBodyJoint(body)) {
                const HardBody* other = joint->getCNode() == body ? joint->getPNode() : joint->getCNode();
                shared = shared || (isSelected(other) && source.findStressNode(joint));
            }
        if (shared)
            joined.add(fragment->thisMObject());
        else
            lone.push_back(fragment);
    }
}

MStatus FBodyDetachCmd::detachIntoNewBody(FractureBodyNode& source, const MSelectionList& fragments)
{
    MDagModifier& edits = modifier();
    FractureBodyNode* fracture = createFractureNode(edits, detachedName(dependNodeName(&source)));
    if (!fracture)
        return MS::kFailure;
    const MObject node = fracture->thisMObject();
    // The node comes with an empty engine body of its own; one is made only
    // when it has none.
    if (!fracture->fractureBody)
        fracture->fractureBody = createFractureBody();

    std::vector<rigidBodyNode*> selected;
    for (unsigned i = 0; i < fragments.length(); ++i)
        if (rigidBodyNode* body = rigidBodyAt(fragments, i))
            if (body->engineBody())
                selected.push_back(body);

    // A take-over the engine cannot complete: the new node goes again and
    // the fragments are given back to the source; the command has done
    // what it could.
    if (!fracture->takeOverBodies(fragments, &source, true)) {
        fracture->releaseFractureBody();
        restoreToSource(source, selected);
        edits.deleteNode(node);
        edits.doIt();
        return MS::kSuccess;
    }

    const MPlug rigidBodies(node, FractureBodyNode::rigidBodies);
    for (rigidBodyNode* body : selected)
        edits.connect(rigidBodies, MPlug(body->thisMObject(), rigidBodyNode::fracture));
    edits.doIt();
    MObject last;
    fragments.getDependNode(fragments.length() - 1, last);
    if (zykSolverNode* solver = solverFeeding(last)) {
        const MPlug fractureBodies(solver->thisMObject(), zykSolverNode::fractureBodies);
        edits.connect(fractureBodies, MPlug(node, FractureBodyNode::solver));
        edits.doIt();
        fractureBodies.asBool();
    }
    MGlobal::executeCommandOnIdle("updateZykBasicFracturesPanel");
    return MS::kSuccess;
}

void FBodyDetachCmd::restoreToSource(FractureBodyNode& source, const std::vector<rigidBodyNode*>& fragments)
{
    MDagModifier& edits = modifier();
    const MPlug rigidBodies(source.thisMObject(), FractureBodyNode::rigidBodies);
    for (rigidBodyNode* fragment : fragments) {
        if (fractureNodeFeeding(*fragment) == &source)
            continue;
        const MObject node = fragment->thisMObject();
        const MPlug fracture(node, rigidBodyNode::fracture);
        if (!fracture.isDestination())
            edits.connect(rigidBodies, fracture);
        edits.doIt();
        HardBody* body = fragment->engineBody();
        if (source.fractureBody && body && !source.fractureBody->hasJointBody(body)) {
            // The body moves with its fracture body again, not on its own.
            if (activeWorld && activeWorld->containsBody(body))
                activeWorld->removeBody(body, nullptr);
            source.fractureBody->addJointBody(body);
            body->setParent(source.fractureBody);
        }
        fragment->fractureNode = &source;
        fragment->setParamsLocked(true);
        MFnDependencyNode(node).setLocked(true);
    }
    if (source.fractureBody)
        source.fractureBody->rebuild();
}
