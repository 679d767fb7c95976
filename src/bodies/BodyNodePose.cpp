/*
 * Keeps a body node, its parent transform and its engine body in step. The functions on the parent
 * transform first get the node's path and do nothing without one, while the centre move works on
 * matrices alone and leaves the new offset to its caller.
 */
#include "src/bodies/BodyNodePose.h"

#include "engine/bodies/HardBody.h"
#include "host/MDGContext.h"
#include "host/MFnDagNode.h"
#include "host/MFnTransform.h"
#include "host/MTransformationMatrix.h"
#include "src/bodies/BodyNodeLinks.h"
#include "src/bodies/PoseConversions.h"
#include "src/bodies/collisionShapeNode.h"
#include "src/plugin/FailureReport.h"

bool bodyNodeDagPath(const MObject& node, MDagPath& path)
{
    const MStatus st = MFnDagNode(node).getPath(path);
    if (!st)
        reportFailure(st, "retrieven dagPath of rigid node");
    return static_cast<bool>(st);
}

ZYKmesh* refreshedCollisionMeshAt(const MPlug& collisionInput, const MTime& time, const char* wrongNodeText)
{
    MObject value;
    // The value itself is not used: reading it makes the host evaluate the input at that time, so
    // it comes before the points are refreshed.
    collisionInput.getValue(value, MDGContext(time));
    collisionShapeNode* shape = connectedCollisionShape(collisionInput, wrongNodeText);
    if (!shape)
        return nullptr;
    shape->updateMeshPoints();
    return shape->getMesh();
}

MovedCentre moveBodyCentre(HardBody& body, const MMatrix& offsetMatrix, const MMatrix& W, const double (&centre)[3])
{
    MovedCentre moved;
    // Rounded once and used for both the body and the pose, so the returned inverse matches the
    // centre the body was given.
    moved.centre =
        Mgc::MgcVector3(static_cast<float>(centre[0]), static_cast<float>(centre[1]), static_cast<float>(centre[2]));
    body.setMassCenter(moved.centre);
    MTransformationMatrix pose = poseUnderOffset(offsetMatrix, W);
    pose.setTranslation(hostVector(moved.centre), MSpace::kTransform);
    moved.bodyInverse = poseInverse(pose);
    return moved;
}

void storeParentRestPosition(const MObject& bodyNode)
{
    MDagPath path;
    if (!bodyNodeDagPath(bodyNode, path))
        return;
    // The path ends at the body node; without its last element it names the parent transform.
    path.pop();
    MFnTransform transform(path);
    transform.setRestPosition(transform.transformation());
}

void resetParentToRestPosition(const MObject& bodyNode)
{
    MDagPath path;
    if (!bodyNodeDagPath(bodyNode, path))
        return;
    path.pop();
    MFnTransform(path).resetFromRestPosition();
}
