#pragma once

#include "host/MPxNode.h"

namespace zykhost {

// A dynamics field, a shape below a transform. Every field type has
// "magnitude", "direction" (a unit-free 3-vector) and "attenuation"; the
// force each gives is documented in MFnField.
class FieldNode : public MPxNode {
public:
    static MObject magnitude, direction, attenuation;
    static void* creator();
    static MStatus initialize();
};

}  // namespace zykhost
