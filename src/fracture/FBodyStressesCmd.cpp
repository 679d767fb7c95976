/*
 * Lists the joints of a fracture body by name and resets their strengths. redoIt() puts an empty
 * array in place as the result, then takes one of two paths. With a tool flag, object 0 must be a
 * fracture-body node and the work goes to it or to its engine body. Without one, object 0 must be
 * a fragment: its connection leads to the fracture-body node, and listJoints() picks the names
 * from the selected fragments.
 */
#include "src/fracture/FBodyStressesCmd.h"

#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "host/MItSelectionList.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/fracture/FractureCommandLinks.h"
#include "src/fracture/FractureJointQueries.h"
#include "src/plugin/UserNode.h"

#include <vector>

namespace {

const char* const kTypeFlag = "-t";
const char* const kResetAllFlag = "-ra";
const char* const kSetToMassFlag = "-stm";
const char* const kLastBrokenFlag = "-glb";

void appendNames(const std::vector<DynamicStress*>& joints, MStringArray& names)
{
    for (const DynamicStress* joint : joints)
        names.append(joint->getName());
}

}  // namespace

void* FBodyStressesCmd::creator()
{
    return new FBodyStressesCmd;
}

MSyntax FBodyStressesCmd::newSyntax()
{
    MSyntax syntax;
    syntax.addFlag(kTypeFlag, "-type", MSyntax::kUnsigned);
    syntax.addFlag(kResetAllFlag, "-resetAll");
    syntax.addFlag(kSetToMassFlag, "-setToMass");
    syntax.addFlag(kLastBrokenFlag, "-getLastBroken");
    takeObjects(syntax);
    return syntax;
}

MStatus FBodyStressesCmd::redoIt()
{
    const MArgDatabase& args = arguments();
    unsigned type = 0;
    args.getFlagArgument(kTypeFlag, 0, type);
    const bool resetAll = args.isFlagSet(kResetAllFlag);
    const bool setToMass = args.isFlagSet(kSetToMassFlag);
    const bool lastBroken = args.isFlagSet(kLastBrokenFlag);
    MStringArray names;
    // Set before anything can fail, so the error returns below still leave an array as the result.
    setResult(names);
    if (!collectObjects()) {
        displayError("invalid selection");
        return MS::kFailure;
    }

    if (resetAll || setToMass || lastBroken) {
        FractureBodyNode* fracture = fractureNodeAt(objects(), 0);
        if (!fracture) {
            displayError("not fracture body selected");
            return MS::kFailure;
        }
        // When several tool flags are given only one acts: "-resetAll" goes before "-setToMass",
        // which goes before "-getLastBroken".
        if (resetAll) {
            fracture->resetAllStresses();
        } else if (setToMass) {
            fracture->setStressToMass();
        } else if (FractureBody* body = fracture->fractureBody) {
            // The order matters: gathering fills the list that the walk reads, and clearing it
            // before the walk ends would lose names.
            body->gatherBrokenJoints();
            for (DynamicStress* joint = body->getFirstOffJoint(); joint; joint = body->getNextOffJoint())
                names.append(joint->getName());
            body->ClearBrokenJointsList();
        }
        setResult(names);
        return MS::kSuccess;
    }

    // The first fragment alone decides which fracture body is searched, whatever else is selected.
    const rigidBodyNode* first = rigidBodyAt(objects(), 0);
    FractureBodyNode* fracture = first ? fractureNodeFeeding(*first) : nullptr;
    if (!fracture) {
        displayError("invalid selection");
        return MS::kFailure;
    }
    listJoints(*fracture, type, names);
    setResult(names);
    return MS::kSuccess;
}

void FBodyStressesCmd::listJoints(FractureBodyNode& fracture, unsigned type, MStringArray& names)
{
    FractureBody* body = fracture.fractureBody;
    if (!body)
        return;
    // redoIt() has already found a rigid body at index 0, so it can be dereferenced here. The type
    // plays no part for a single object.
    if (objects().length() == 1) {
        appendNames(jointsOf(*body, rigidBodyAt(objects(), 0)->engineBody()), names);
        return;
    }
    std::vector<rigidBodyNode*> fragments;
    for (MItSelectionList it(objects(), MFn::kPluginLocatorNode); !it.isDone(); it.next()) {
        MObject node;
        it.getDependNode(node);
        if (rigidBodyNode* fragment = userNodeOf<rigidBodyNode>(node))
            fragments.push_back(fragment);
    }
    const std::vector<HardBody*> bodies = enginesOf(fragments);
    // With fragments A and B selected and joints A-B and B-C, type 0 lists A-B and type 1 lists
    // B-C; type 2 leaves the array empty.
    if (type == 0)
        appendNames(jointsAmong(*body, bodies), names);
    else if (type == 1)
        appendNames(jointsLeaving(*body, bodies), names);
}
