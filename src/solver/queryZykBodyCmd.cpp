/*
 * Answers questions about selected rigid bodies by asking the solver's engine world. doIt() parses
 * the flags, fills m_list with the objects and finds the solver; the first matching flag then
 * picks one answer method, which reads m_list again and sets the command result. The two collision
 * answers go through the solver, while the mass answer asks the body nodes directly. Missing
 * objects or a missing solver fail the command, but a body with nothing to report leaves it
 * successful.
 */
#include "src/solver/queryZykBodyCmd.h"

#include "engine/bodies/HardBody.h"
#include "host/MArrays.h"
#include "host/MFnDependencyNode.h"
#include "host/MItSelectionList.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/plugin/UserNode.h"
#include "src/solver/SolverLookup.h"
#include "src/solver/zykSolverNode.h"

namespace {

const char* const kCollisionListFlag = "-cl";
const char* const kCollisionPointsFlag = "-cp";
const char* const kIsTransitionFlag = "-itr";
const char* const kIsMassNegativeFlag = "-imn";
const char* const kNotBodiesText = "not zyk bodies selected";

// The rigid-body node of the list's item, with an engine body; null otherwise.
rigidBodyNode* bodyWithEngineBody(const MObject& node)
{
    rigidBodyNode* body = userNodeOf<rigidBodyNode>(node);
    return body && body->hardBody() ? body : nullptr;
}

}  // namespace

void* queryZykBodyCmd::creator()
{
    return new queryZykBodyCmd;
}

MSyntax queryZykBodyCmd::newSyntax()
{
    MSyntax syntax;
    syntax.addFlag(kCollisionListFlag, "-collisionList");
    syntax.addFlag(kCollisionPointsFlag, "-collisionPoints");
    syntax.addFlag(kIsTransitionFlag, "-isTransition");
    syntax.addFlag(kIsMassNegativeFlag, "-isMassNegative");
    // At least one object is required; "-collisionPoints" raises that to two in doIt().
    syntax.setObjectType(MSyntax::kSelectionList, 1);
    syntax.enableQuery(false);
    syntax.enableEdit(false);
    return syntax;
}

MStatus queryZykBodyCmd::doIt(const MArgList& args)
{
    MStatus parsed;
    // Held in a member and replaced on every call, so the reference taken below stays valid until
    // doIt() runs again.
    m_arguments = std::make_unique<MArgDatabase>(syntax(), args, &parsed);
    if (!parsed)
        return parsed;
    const MArgDatabase& db = *m_arguments;
    const bool collisionList = db.isFlagSet(kCollisionListFlag);
    const bool collisionPoints = db.isFlagSet(kCollisionPointsFlag);
    const bool isTransition = db.isFlagSet(kIsTransitionFlag);
    const bool isMassNegative = db.isFlagSet(kIsMassNegativeFlag);

    m_list.clear();
    db.getObjects(m_list);
    if (m_list.length() == 0) {
        displayError("invalid selection");
        return MS::kFailure;
    }
    // Checked before the flags are ranked, so "-cl -cp" with a single object fails here although
    // the list would answer first.
    if (collisionPoints && m_list.length() < 2) {
        displayError("expected two objects");
        return MS::kFailure;
    }
    zykSolverNode* solver = userNodeOf<zykSolverNode>(solverNamedFirst());
    if (!solver) {
        displayError("zyk solver not found");
        return MS::kFailure;
    }

    if (collisionList)
        return answerCollisionList(*solver);
    if (collisionPoints)
        return answerCollisionPoints(*solver);
    if (isTransition)
        setResult(false);
    else if (isMassNegative)
        answerIsMassNegative();
    return MS::kSuccess;
}

MStatus queryZykBodyCmd::answerCollisionList(zykSolverNode& solver)
{
    // Only plug-in locators are visited. None at all is an error, whereas a locator without an
    // engine body is merely skipped in the loop.
    MItSelectionList it(m_list, MFn::kPluginLocatorNode);
    if (it.isDone()) {
        displayError(kNotBodiesText);
        return MS::kFailure;
    }
    // One array for all selected bodies: each body's partners in turn.
    MStringArray names;
    for (; !it.isDone(); it.next()) {
        MObject node;
        it.getDependNode(node);
        rigidBodyNode* body = bodyWithEngineBody(node);
        if (!body)
            continue;
        HardBody** touching = nullptr;
        const int count = solver.collisionList(*body, &touching);
        if (count <= 0 || !touching)
            continue;
        // Names are not made unique: a partner touching two selected bodies is listed twice.
        for (int i = 0; i < count; ++i)
            if (touching[i])
                names.append(MString(touching[i]->info.getName()));
        // Set again for each body that has partners, with the array gathered so far. If no body
        // has any, no result is set, not even an empty array.
        setResult(names);
    }
    return MS::kSuccess;
}

MStatus queryZykBodyCmd::answerCollisionPoints(zykSolverNode& solver)
{
    MObject first, second;
    m_list.getDependNode(0, first);
    m_list.getDependNode(1, second);
    // Type ids are compared first so that a foreign node gives an error, while a rigid body that
    // merely lacks its engine body ends in success without a result.
    if (MFnDependencyNode(first).typeId() != rigidBodyNode::id ||
        MFnDependencyNode(second).typeId() != rigidBodyNode::id) {
        displayError(kNotBodiesText);
        return MS::kFailure;
    }
    rigidBodyNode* a = bodyWithEngineBody(first);
    rigidBodyNode* b = bodyWithEngineBody(second);
    if (!a || !b)
        return MS::kSuccess;
    Mgc::MgcVector3* points = nullptr;
    const int count = solver.collisionPoints(*a, *b, &points);
    if (count <= 0 || !points)
        return MS::kSuccess;
    MDoubleArray coordinates;
    // Flattened so that coordinate k of point i lands at index 3 * i + k: two points give six
    // numbers, and the second point's y is at index 4.
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k)
            coordinates.append(points[i][k]);
    setResult(coordinates);
    return MS::kSuccess;
}

void queryZykBodyCmd::answerIsMassNegative()
{
    bool negative = false;
    // Each pass overwrites the flag, so the loop has to stop at the first true; otherwise a later
    // ordinary body would reset the answer to false.
    for (MItSelectionList it(m_list, MFn::kPluginLocatorNode); !it.isDone() && !negative; it.next()) {
        MObject node;
        it.getDependNode(node);
        const rigidBodyNode* body = bodyWithEngineBody(node);
        negative = body && body->isMassNegative();
    }
    setResult(negative);
}
