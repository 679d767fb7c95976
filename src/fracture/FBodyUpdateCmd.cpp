/*
 * Brings a fracture body back in step with edits made to its fragments. redoIt() picks one of
 * three jobs by flag: recolouring, switching fragments between static and dynamic, or re-reading
 * shapes. The last two unlock each fragment's parameters, change it and lock it again, and only
 * then update the fracture body as a whole, since its state is derived from the fragments.
 * Attribute changes reach the engine when the matching "ca_" plugs are read.
 */
#include "src/fracture/FBodyUpdateCmd.h"

#include "engine/bodies/HardBody.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "host/MAnimControl.h"
#include "host/MDagPath.h"
#include "host/MFnDependencyNode.h"
#include "host/MGlobal.h"
#include "host/MPlug.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/fracture/FractureCommandLinks.h"
#include "src/fracture/FractureJointQueries.h"
#include "src/fracture/FractureLineTraits.h"
#include "src/fracture/SceneStress.h"
#include "src/solver/SceneHelpers.h"

#include <vector>

namespace {

const char* const kStressesMapFlag = "-map";
const char* const kStaticFragsFlag = "-stf";

// The group transform above the fragment's transform, by its full path (a
// short name may stand for several transforms); empty when there is none.
MString groupTransformPath(const rigidBodyNode& fragment)
{
    MDagPath path;
    if (!MDagPath::getAPathTo(fragment.thisMObject(), path))
        return MString();
    // Two steps up from the locator: "|group|piece|pieceShape" becomes "|group". A fragment
    // without a transform at that level gives the empty string, which refreshShapes() skips.
    if (!path.pop(2) || !path.isValid() || !path.hasFn(MFn::kTransform))
        return MString();
    return path.fullPathName();
}

}  // namespace

void* FBodyUpdateCmd::creator()
{
    return new FBodyUpdateCmd;
}

MSyntax FBodyUpdateCmd::newSyntax()
{
    MSyntax syntax;
    syntax.addFlag(kStressesMapFlag, "-stressesMap");
    syntax.addFlag(kStaticFragsFlag, "-staticFrags", MSyntax::kBoolean);
    takeObjects(syntax);
    return syntax;
}

MStatus FBodyUpdateCmd::redoIt()
{
    const MArgDatabase& args = arguments();
    const bool stressesMap = args.isFlagSet(kStressesMapFlag);
    // Presence and value are kept apart, because "-staticFrags false" is a request too: it makes
    // the fragments dynamic.
    const bool staticGiven = args.isFlagSet(kStaticFragsFlag);
    bool makeStatic = false;
    if (staticGiven)
        args.getFlagArgument(kStaticFragsFlag, 0, makeStatic);
    if (!collectObjects()) {
        displayError("invalid selection");
        return MS::kFailure;
    }

    if (stressesMap) {
        for (unsigned i = 0; i < objects().length(); ++i)
            if (FractureBodyNode* fracture = fractureNodeAt(objects(), i))
                fracture->refreshStressColors();
        return MS::kSuccess;
    }
    if (staticGiven) {
        setFragmentsStatic(makeStatic);
        return MS::kSuccess;
    }
    for (unsigned i = 0; i < objects().length(); ++i)
        if (FractureBodyNode* fracture = fractureNodeAt(objects(), i))
            refreshShapes(*fracture);
    return MS::kSuccess;
}

void FBodyUpdateCmd::setFragmentsStatic(bool makeStatic)
{
    std::vector<rigidBodyNode*> fragments;
    FractureBodyNode* fracture = nullptr;
    bool displayStresses = false;
    for (unsigned i = 0; i < objects().length(); ++i) {
        rigidBodyNode* fragment = rigidBodyAt(objects(), i);
        if (!fragment)
            continue;
        fragments.push_back(fragment);
        // The first fragment that leads to a fracture-body node settles the node for the whole
        // selection, and its display setting is read just once.
        if (!fracture) {
            fracture = fractureNodeFeeding(*fragment);
            if (fracture)
                displayStresses = MPlug(fracture->thisMObject(), FractureBodyNode::displayStressses).asBool();
        }
        // The passive attribute is written and refreshed between unlocking and locking; the
        // fragment must not leave the loop unlocked.
        fragment->setParamsLocked(false);
        MPlug(fragment->thisMObject(), rigidBodyNode::passive).setValue(makeStatic ? 1 : 0);
        fragment->refresh();
        if (fracture && displayStresses)
            fracture->showStressColors(fragment->thisMObject(), 0);
        fragment->setParamsLocked(true);
    }
    if (!fracture)
        return;

    const MObject node = fracture->thisMObject();
    // Read before the branches below write the same attribute, as the choice between them depends
    // on the old value.
    const bool wasPassive = MPlug(node, FractureBodyNode::passive).asBool();
    // With a stress threshold of 200, the border joints get 100 when the fragments become dynamic
    // and 0 when they become static.
    const double strength = makeStatic ? 0.0 : 0.5 * fracture->getStressThreshold();
    if (FractureBody* body = fracture->fractureBody) {
        if constexpr (fractureline::kStaticFragsSetsBorderStrengths)
            for (DynamicStress* joint : jointsLeaving(*body, enginesOf(fragments)))
                if (SceneStress* stress = fracture->findStressNode(joint))
                    stress->setDoubleProperty("forceStrenght", strength);
        // Runs after the fragments have changed and before isStatic() is asked below, so that the
        // answer reflects their new state.
        body->initFromJointBodies();
    }
    // Only the change from not passive to passive pins the body. If it was passive already, or the
    // fragments become dynamic, the attribute follows the engine body's own isStatic(), or false
    // when there is no engine body.
    const bool pinned = makeStatic && !wasPassive;
    if (pinned) {
        MPlug(node, FractureBodyNode::firstHitActive).setValue(1);
        MPlug(node, FractureBodyNode::passive).setValue(true);
        // The values read are of no interest: reading makes the node compute these triggers, which
        // hand the attributes set above to the engine body.
        MPlug(node, FractureBodyNode::ca_passive).asBool();
        MPlug(node, FractureBodyNode::ca_firstHit).asBool();
    } else {
        MPlug(node, FractureBodyNode::passive).setValue(fracture->fractureBody && fracture->fractureBody->isStatic());
        MPlug(node, FractureBodyNode::ca_passive).asBool();
    }
    if (pinned || fractureline::kStaticFragsSetsBorderStrengths)
        MGlobal::executeCommandOnIdle("updateZykBasicFracturesPanel");
}

void FBodyUpdateCmd::refreshShapes(FractureBodyNode& fracture)
{
    const std::vector<rigidBodyNode*> fragments = fragmentsFedBy(fracture.thisMObject());
    // Only the first group found is frozen, hence the break. This has to precede the loop below,
    // which re-reads the meshes, because freezing moves the group's transform into what lies under
    // it.
    for (rigidBodyNode* fragment : fragments) {
        const MString group = groupTransformPath(*fragment);
        if (group.length() == 0)
            continue;
        MGlobal::executeCommand("makeIdentity -apply true " + commandStringWord(group));
        break;
    }
    for (rigidBodyNode* fragment : fragments) {
        MFnDependencyNode node(fragment->thisMObject());
        // Both locks, the one on the parameters and the one on the node itself, are lifted for the
        // shape update and put back straight after.
        fragment->setParamsLocked(false);
        node.setLocked(false);
        fragment->updateHardBodyShape();
        fragment->setParamsLocked(true);
        node.setLocked(true);
    }
    // Taken last, so the start state is stored with the updated shapes.
    fracture.storeStartState(MAnimControl::currentTime());
}
