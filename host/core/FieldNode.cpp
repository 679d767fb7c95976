/*
 * Builds the attributes of a field node type and registers them, handing them to the static
 * members at the end.
 */
#include "host/core/FieldNode.h"

#include "host/MFnNumericAttribute.h"
#include "host/core/HostNodeTypes.h"

namespace zykhost {

MObject FieldNode::magnitude, FieldNode::direction, FieldNode::attenuation;

void* FieldNode::creator()
{
    return new FieldNode();
}

MStatus FieldNode::initialize()
{
    static const char* const dl[3] = {"directionX", "directionY", "directionZ"};
    static const char* const ds[3] = {"dx", "dy", "dz"};
    MFnNumericAttribute n;
    // Each field type gets its own attribute objects (types do not share them).
    MObject mag = n.create("magnitude", "mag", MFnNumericData::kDouble, 1.0);
    // Acts on the attribute `n` created last, so it must come before the next create.
    n.setKeyable(true);
    MObject dir = makeDouble3("direction", "d", dl, ds, 1.0, 0.0, 0.0);
    MObject att = n.create("attenuation", "att", MFnNumericData::kDouble, 0.0);
    n.setKeyable(true);
    for (const MObject* a : {&mag, &dir, &att}) {
        const MStatus st = addAttribute(*a);
        if (!st)
            return st;
    }
    // Reached only when every addAttribute succeeded; after a failure the static members keep
    // their earlier values.
    magnitude = mag;
    direction = dir;
    attenuation = att;
    return MS::kSuccess;
}

}  // namespace zykhost
