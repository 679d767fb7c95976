#pragma once
// The stress node's properties by name: which kind each name is, and the
// message for a name a getter or setter does not know.

#include "host/MString.h"

enum class StressProperty {
    None,
    Enabled,
    BreakByFrame,
    BreakByForce,
    Torsion,
    FrameToBreak,
    ForceStrenght,
    BreakEnergy
};

// The property of an attribute long name, or None.
StressProperty propertyNamed(const MString& name);
bool isBoolProperty(StressProperty p);
bool isDoubleProperty(StressProperty p);
// Whether the property is of the value's kind (bool, int or double).
inline bool isOfKind(StressProperty p, bool)
{
    return isBoolProperty(p);
}
inline bool isOfKind(StressProperty p, int)
{
    return p == StressProperty::FrameToBreak;
}
inline bool isOfKind(StressProperty p, double)
{
    return isDoubleProperty(p);
}

// What the getters show before an unknown name.
inline constexpr char kGetterUnknownText[] = "sceneStrNode ppty";
// Shows the error `text` + name + " not found".
void reportUnknownProperty(const char* text, const MString& name);
