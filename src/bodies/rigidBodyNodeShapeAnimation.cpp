// Whether the input of the rigid body's collision shape is animated: the
// shape's `inShape` plug itself.

#include "src/bodies/rigidBodyNode.h"

#include "host/MAnimUtil.h"
#include "host/MPlug.h"
#include "src/bodies/collisionShapeNode.h"

bool rigidBodyNode::shapeInputAnimated(const MObject& shape) const
{
    return MAnimUtil::isAnimated(MPlug(shape, collisionShapeNode::inShape), false);
}
