/*
 * Turns attribute long names into property kinds and sorts those kinds by value type. A name
 * missing from the table becomes None, which fits neither the bool nor the double test, so a
 * lookup followed by a kind test rejects it; the error message is a separate call.
 */
#include "src/fracture/StressProperties.h"

#include "host/MGlobal.h"

StressProperty propertyNamed(const MString& name)
{
    static const struct {
        const char* name;
        StressProperty property;
    } kProperties[] = {
        {"enabled", StressProperty::Enabled},           {"breakByFrame", StressProperty::BreakByFrame},
        {"breakByForce", StressProperty::BreakByForce}, {"torsion", StressProperty::Torsion},
        {"frameToBreak", StressProperty::FrameToBreak}, {"forceStrenght", StressProperty::ForceStrenght},
        {"breakEnergy", StressProperty::BreakEnergy},
    };
    // The match is on the whole name, so callers must use the table's spelling, "forceStrenght"
    // included.
    for (const auto& entry : kProperties)
        if (name == entry.name)
            return entry.property;
    return StressProperty::None;
}

bool isBoolProperty(StressProperty p)
{
    return p == StressProperty::Enabled || p == StressProperty::BreakByFrame || p == StressProperty::BreakByForce ||
           p == StressProperty::Torsion;
}

bool isDoubleProperty(StressProperty p)
{
    return p == StressProperty::ForceStrenght || p == StressProperty::BreakEnergy;
}

void reportUnknownProperty(const char* text, const MString& name)
{
    MGlobal::displayError(MString(text) + name + " not found");
}
