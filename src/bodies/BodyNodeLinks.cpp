/*
 * Follows a body node's plugs to the shape or solver wired there, and queues the node's own
 * removal.
 */
#include "src/bodies/BodyNodeLinks.h"

#include "host/MFnDagNode.h"
#include "host/MGlobal.h"
#include "host/MPlugArray.h"
#include "src/bodies/collisionShapeNode.h"
#include "src/plugin/UserNode.h"
#include "src/solver/SceneHelpers.h"
#include "src/solver/zykSolverNode.h"

#include <cstdio>

MObject firstConnectedNode(const MPlug& plug)
{
    MPlugArray connected;
    // Element 0 is read only after the plug is known to be valid and the list to be non-empty.
    if (plug.isNull() || !plug.connectedTo(connected, true, true) || connected.length() == 0)
        return MObject();
    return connected[0].node();
}

collisionShapeNode* connectedCollisionShape(const MPlug& collisionInput, const char* wrongNodeText)
{
    const MObject node = firstConnectedNode(collisionInput);
    if (node.isNull())
        return nullptr;
    collisionShapeNode* shape = userNodeOf<collisionShapeNode>(node);
    if (!shape) {
        std::printf("%s\n", wrongNodeText);
        std::fflush(stdout);
    }
    return shape;
}

zykSolverNode* connectedSolver(const MPlug& solverPlug)
{
    return userNodeOf<zykSolverNode>(firstConnectedNode(solverPlug));
}

void deleteNodeOnIdle(const MObject& node)
{
    // The full path stays unambiguous where short names repeat, and waiting for idle keeps the
    // node in place while the calling code finishes.
    MGlobal::executeCommandOnIdle(MString("delete ") + commandStringWord(MFnDagNode(node).fullPathName()));
}
