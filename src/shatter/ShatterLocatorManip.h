#pragma once
// The manipulator container of the shatter preview ("ShatterLocatorManip"):
// handles that move the preview's centres. Registered under its final name and
// id with the host's own container initializer; its handles are not part of
// this build yet.

#include "host/MPxManipContainer.h"
#include "host/MTypeId.h"

class ShatterLocatorManip : public MPxManipContainer {
public:
    static void* creator();
    static const MTypeId id;
};
