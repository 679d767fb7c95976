// The body kinds besides rigid bodies that a collision shape feeds: none in
// the older line, which has no crackers.

#include "src/bodies/collisionShapeNode.h"

bool collisionShapeNode::releaseOtherBody(const MObject&)
{
    return false;
}
