#pragma once
// The shatter preview locator ("ShatterLocator"): shows the seed points of a
// shatter before the cut. Registered under its final name and id; its points
// and drawing are not part of this build yet.

#include "host/MPxLocatorNode.h"
#include "host/MTypeId.h"

class ShatterLocatorNode : public MPxLocatorNode {
public:
    static void* creator();
    static MStatus initialize();
    static const MTypeId id;
};
