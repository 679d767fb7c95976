#pragma once
// The hidden boolean trigger outputs ("ca_" attributes) of the shatter
// tools' locator nodes: pulled to make the node compute, never stored.

#include "host/MFnNumericAttribute.h"

// A boolean, default false: not connectable, hidden, not storable, not keyable.
inline MObject createTriggerAttribute(MFnNumericAttribute& numeric, const char* longName, const char* shortName)
{
    MObject attribute = numeric.create(longName, shortName, MFnNumericData::kBoolean, 0.0);
    numeric.setConnectable(false);
    numeric.setHidden(true);
    numeric.setStorable(false);
    numeric.setKeyable(false);
    return attribute;
}
