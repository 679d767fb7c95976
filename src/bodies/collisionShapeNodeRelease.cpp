// The body kinds besides rigid bodies that a collision shape feeds: a
// cracker lets its engine body go when the shape's mesh is rebuilt.

#include "src/bodies/collisionShapeNode.h"
#include "src/fracture/zykCrackerNode.h"
#include "src/plugin/UserNode.h"

bool collisionShapeNode::releaseOtherBody(const MObject& node)
{
    zykCrackerNode* cracker = userNodeOf<zykCrackerNode>(node);
    if (!cracker)
        return false;
    cracker->releaseCrackerBody();
    return true;
}
