// The collision shape's release of the body made from its mesh, after the
// mesh was rebuilt: a rigid body or a cracker at the far end of
// `outCollisionShape` lets its engine body go and makes it again from the
// new mesh; any other node is reported.

#include "src/bodies/BodyNodeLinks.h"
#include "src/bodies/collisionShapeNode.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/zykCrackerNode.h"
#include "src/plugin/UserNode.h"

#include <cstdio>

void collisionShapeNode::releaseConnectedBody()
{
    const MObject node = firstConnectedNode(MPlug(thisMObject(), outCollisionShape));
    if (node.isNull())
        return;
    // Released through the body member only: evaluating a plug of the body
    // node here would clean the trigger that makes the body anew.
    if (rigidBodyNode* body = userNodeOf<rigidBodyNode>(node)) {
        body->releaseHardBody();
    } else if (zykCrackerNode* cracker = userNodeOf<zykCrackerNode>(node)) {
        cracker->releaseCrackerBody();
    } else {
        std::printf("%s\n", kNotABodyNodeText);
        std::fflush(stdout);
    }
}
