// The stress node's property setters and its snapshot: each setter writes
// the attribute and mirrors the value into the joint and into the snapshot
// member that replays it.

#include "src/fracture/SceneStress.h"

#include "engine/fracture/DynamicStress.h"
#include "host/MPlug.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/fracture/FractureLineTraits.h"
#include "src/fracture/StressProperties.h"

namespace {

// The low flag bits of a joint that a snapshot copies into its initial flags.
constexpr unsigned kSnapshotFlagBits = 16;

}  // namespace

bool SceneStress::setBoolProperty(const MString& name, bool value)
{
    const StressProperty p = propertyNamed(name);
    if (!isBoolProperty(p)) {
        reportUnknownProperty(fractureline::kSetterUnknownText, name);
        return true;
    }
    plugNamed(name).setValue(value);
    switch (p) {
    case StressProperty::Enabled:
        if (ownerNode) {
            if (value)
                ownerNode->activateJoint(this);
            else
                ownerNode->deActivateJoint(this);
        } else if (joint) {
            if (value)
                joint->activate();
            else
                joint->deActivate();
        }
        startEnabled = value;
        if (joint)
            joint->storeInitialState(DynamicStress::Active);
        break;
    case StressProperty::BreakByFrame:
        if (ownerNode) {
            if (value)
                ownerNode->addFrameBreakStress(this);
            else
                ownerNode->removeFrameBreakStress(this);
        } else {
            breakByFrameState = value;
            if (joint) {
                if (value)
                    joint->enableBreakableByFrame();
                else
                    joint->disableBreakableByFrame();
            }
        }
        setIntProperty("frameToBreak", MPlug(thisMObject(), frameToBreak).asInt());
        startBreakByFrame = value;
        if (joint)
            joint->storeInitialState(DynamicStress::BreakableByFrame);
        break;
    case StressProperty::BreakByForce:
        if (joint) {
            if (value)
                joint->enableBreakableByForce();
            else
                joint->disableBreakableByForce();
            // A rewind replays the joint's saved flags but not this
            // attribute: the saved bit follows every write, so that the
            // joint keeps breaking the way the node shows.
            joint->storeInitialState(DynamicStress::BreakableByForce);
        }
        setDoubleProperty("forceStrenght", MPlug(thisMObject(), forceStrenght).asDouble());
        break;
    case StressProperty::Torsion:
        if (joint) {
            if (value)
                joint->enableTorsion();
            else
                joint->disableTorsion();
        }
        break;
    default: break;
    }
    return true;
}

bool SceneStress::setIntProperty(const MString& name, int value)
{
    if (propertyNamed(name) != StressProperty::FrameToBreak) {
        reportUnknownProperty(fractureline::kSetterUnknownText, name);
        return true;
    }
    plugNamed(name).setValue(value);
    frameToBreakValue = value;
    return true;
}

bool SceneStress::setDoubleProperty(const MString& name, double value)
{
    const StressProperty p = propertyNamed(name);
    if (!isDoubleProperty(p)) {
        reportUnknownProperty(fractureline::kSetterUnknownText, name);
        return true;
    }
    plugNamed(name).setValue(value);
    if (p == StressProperty::ForceStrenght) {
        if (joint)
            joint->set_break_tolerance(value);
        startForceStrenght = value;
    } else {
        if (joint)
            joint->setBreakEnergy(value);
        startBreakEnergy = value;
    }
    return true;
}

void SceneStress::storeSnapshot()
{
    snapshotTaken = true;
    getPosition(startPosition);
    startForceStrenght = getDoubleProperty("forceStrenght");
    startBreakEnergy = getDoubleProperty("breakEnergy");
    startEnabled = getBoolProperty("enabled");
    startTorsion = getBoolProperty("torsion");
    startBreakByFrame = breakByFrameState;
    if (joint)
        for (unsigned bit = 0; bit < kSnapshotFlagBits; ++bit)
            joint->storeInitialState(1u << bit);
}
