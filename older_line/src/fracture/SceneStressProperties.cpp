// The stress node's property setters and its snapshot in the older line:
// each setter writes the attribute, mirrors the value into the node and its
// joint, and then takes the snapshot again, so that every change becomes the
// node's rewind value at once. The snapshot reads the strength and the break
// energy from the joint and saves the joint's whole flag word.

#include "src/fracture/SceneStress.h"

#include "engine/fracture/DynamicStress.h"
#include "host/MPlug.h"

namespace {

// Every bit of a joint's flag word.
constexpr unsigned kWholeFlagWord = ~0u;

// Sets or clears one bit of the joint's flag word.
void setJointBit(DynamicStress& joint, bool on, void (DynamicStress::*enable)(), void (DynamicStress::*disable)())
{
    (joint.*(on ? enable : disable))();
}

}  // namespace

bool SceneStress::setBoolProperty(const MString& name, bool value)
{
    const StressProperty p = writeProperty(name, value);
    if (p == StressProperty::None)
        return true;
    switch (p) {
    case StressProperty::Enabled: mirrorEnabled(value); break;
    case StressProperty::BreakByFrame:
        mirrorBreakByFrame(value);
        setIntProperty("frameToBreak", MPlug(thisMObject(), frameToBreak).asInt());
        break;
    case StressProperty::BreakByForce:
        if (joint)
            setJointBit(*joint, value, &DynamicStress::enableBreakableByForce, &DynamicStress::disableBreakableByForce);
        setDoubleProperty("forceStrenght", MPlug(thisMObject(), forceStrenght).asDouble());
        break;
    case StressProperty::Torsion:
        if (joint)
            setJointBit(*joint, value, &DynamicStress::enableTorsion, &DynamicStress::disableTorsion);
        break;
    default: break;
    }
    storeSnapshot();
    return true;
}

bool SceneStress::setIntProperty(const MString& name, int value)
{
    if (writeProperty(name, value) == StressProperty::None)
        return true;
    frameToBreakValue = value;
    storeSnapshot();
    return true;
}

bool SceneStress::setDoubleProperty(const MString& name, double value)
{
    const StressProperty p = writeProperty(name, value);
    if (p == StressProperty::None)
        return true;
    if (joint) {
        if (p == StressProperty::ForceStrenght)
            joint->set_break_tolerance(value);
        else
            joint->setBreakEnergy(value);
    }
    storeSnapshot();
    return true;
}

void SceneStress::storeSnapshot()
{
    snapshotTaken = true;
    getPosition(startPosition);
    startEnabled = getBoolProperty("enabled");
    startTorsion = getBoolProperty("torsion");
    startBreakByFrame = breakByFrameState;
    if (!joint)
        return;
    startForceStrenght = joint->get_break_tolerance();
    startBreakEnergy = joint->getBreakEnergy();
    joint->storeInitialState(kWholeFlagWord);
}
