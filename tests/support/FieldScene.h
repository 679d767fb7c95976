#pragma once
// Dynamics fields for the plug-in tests: a field node of a given type with
// its magnitude and direction, and a body's field switch.

#include "support/PluginTestHost.h"

#include "host/MFnField.h"
#include "src/bodies/rigidBodyNode.h"

namespace plugintest {

// A field (uniform unless another type is given) pushing with `magnitude`
// along `direction`; its shape.
inline MObject makeUniformField(double magnitude, const MVector& direction, const char* type = "uniformField")
{
    MString name;
    EXPECT_TRUE(MGlobal::executeCommand(MString("createNode ") + type, name));
    const MObject field = nodeNamed(name.asChar());
    MFnField fn(field);
    fn.setMagnitude(magnitude);
    fn.setDirection(direction);
    return field;
}

// Switches the body's `affectForceFields` and lets the node read it.
inline void takeFields(rigidBodyNode& body, bool on)
{
    MPlug(body.thisMObject(), rigidBodyNode::affectForceFields).setValue(on);
    body.refresh();
}

}  // namespace plugintest
