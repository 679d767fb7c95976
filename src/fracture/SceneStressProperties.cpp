// The stress node's property setters and its snapshot: each setter writes
// the attribute and mirrors the value into the joint and into the snapshot
// member that replays it.

#include "src/fracture/SceneStress.h"

#include "engine/fracture/DynamicStress.h"
#include "host/MPlug.h"

namespace {

// The low flag bits of a joint that a snapshot copies into its initial flags.
constexpr unsigned kSnapshotFlagBits = 16;

}  // namespace

bool SceneStress::setBoolProperty(const MString& name, bool value)
{
    switch (writeProperty(name, value)) {
    case StressProperty::Enabled:
        mirrorEnabled(value);
        startEnabled = value;
        if (joint)
            joint->storeInitialState(DynamicStress::Active);
        break;
    case StressProperty::BreakByFrame:
        mirrorBreakByFrame(value);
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
    if (writeProperty(name, value) == StressProperty::None)
        return true;
    frameToBreakValue = value;
    return true;
}

bool SceneStress::setDoubleProperty(const MString& name, double value)
{
    const StressProperty p = writeProperty(name, value);
    if (p == StressProperty::None)
        return true;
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
