// The rigid-body node's poses: the write-back of the engine pose into the
// parent transform, keyed (passive, animated) bodies driven by their
// transform, the frame cache and the rest pose of the start frame.

#include "src/bodies/rigidBodyNode.h"

#include "engine/bodies/HardBody.h"
#include "geometry/mesh/ZYKmesh.h"
#include "host/MDGContext.h"
#include "host/MDagPath.h"
#include "host/MFnTransform.h"
#include "host/MPlug.h"
#include "host/MPoint.h"
#include "src/bodies/BodyNodeLinks.h"
#include "src/bodies/BodyNodePose.h"
#include "src/bodies/PoseConversions.h"
#include "src/bodies/collisionShapeNode.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Squared speeds (and squared velocity changes) at or below this count as no motion.
constexpr double kMotionTolerance = 1e-5;

double dot(const MQuaternion& a, const MQuaternion& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

}  // namespace

// --- frame cache ----------------------------------------------------------------------

void rigidBodyNode::allocateCache(int n)
{
    cache.allocate(n);
}

void rigidBodyNode::resizeCache(int n)
{
    cache.resize(n);
}

void rigidBodyNode::cacheCurrentFrame()
{
    if (body)
        cache.append(body->getDyn().position, body->getDyn().orientation);
}

void rigidBodyNode::applyCachedFrame(int i)
{
    Mgc::MgcVector3 position;
    Mgc::Quaternion orientation;
    if (body && cache.entry(i, position, orientation))
        writePoseToTransform(position, orientation);
}

// --- write-back (the line's own steps in rigidBodyNodeWriteBack.cpp) --------------------

void rigidBodyNode::writePoseToTransform(const Mgc::MgcVector3& P, const Mgc::Quaternion& q)
{
    MDagPath path;
    if (!dagPath(path))
        return;
    path.pop();
    MFnTransform transform(path);
    const MMatrix B = poseMatrix(hostVector(P), hostQuaternion(q));
    const MMatrix world = offsetMatrix * B;
    storeWorldPose(world, translation, rotation, scale);
    // The transform keeps its pivots, scale and shear: its rotate pivot goes
    // where the body carries it, then it takes the body's world rotation
    // about that pivot. Two edits, no more.
    const MPoint pivot = transform.rotatePivot(MSpace::kWorld);
    const MPoint carried = MPoint(pivotInBody[0], pivotInBody[1], pivotInBody[2]) * B;
    transform.translateBy(carried - pivot, MSpace::kWorld);
    transform.setRotation(MTransformationMatrix(world).rotation(), MSpace::kWorld);
}

// --- keyed bodies ---------------------------------------------------------------------

void rigidBodyNode::applyKeyedPose(const MTime& time, bool forceShapeUpdate)
{
    if (!body)
        return;
    MDagPath path;
    if (!dagPath(path))
        return;
    const MMatrix W = path.exclusiveMatrix();
    storeWorldPose(W, translation, rotation, scale);
    const MTransformationMatrix pose = poseUnderOffset(offsetMatrix, W);
    const MVector p = pose.getTranslation(MSpace::kTransform);
    const MQuaternion r = pose.rotation();
    const auto single = [](double v) { return static_cast<double>(static_cast<float>(v)); };
    body->setPosition(Mgc::MgcVector3(single(p.x), single(p.y), single(p.z)));
    body->setOrientation(Mgc::Quaternion(single(r.w), single(r.x), single(r.y), single(r.z)));
    if (forceShapeUpdate || isAnimatedFlag() || isAnimated(kShapeInputAnimated))
        shapeMeshUpdated(time);
}

void rigidBodyNode::recordKeyedPose(const MTime&)
{
    MDagPath path;
    if (!dagPath(path))
        return;
    storeWorldPose(path.exclusiveMatrix(), keyTranslation, keyRotation, keyScale);
}

void rigidBodyNode::computeKinematicVelocity(double frameSeconds, const MTime& time)
{
    if (!body)
        return;
    const MVector move = vectorOf(keyTranslation) - vectorOf(translation);
    const Mgc::MgcVector3 v(move.x / frameSeconds, move.y / frameSeconds, move.z / frameSeconds);
    body->setVelocity(v);

    MQuaternion turn = quaternionOf(rotation).inverse() * quaternionOf(keyRotation);
    turn.normalizeIt();
    MVector axis;
    double angle = 0.0;
    turn.getAxisAngle(axis, angle);
    // The two quaternions may stand for their rotations with opposite signs:
    // the turn of the frame is the short way round.
    if (angle > std::numbers::pi)
        angle -= 2.0 * std::numbers::pi;
    const Mgc::MgcVector3 w = engineVector(axis * (angle / frameSeconds));
    body->setAngularVelocity(w);

    if (body->getType() == eHBodyType::TriMeshBody && (isAnimatedFlag() || isAnimated(kShapeInputAnimated)))
        addDeformingMeshVelocities(frameSeconds, time, v, w);
}

void rigidBodyNode::addDeformingMeshVelocities(double frameSeconds, const MTime& time, const Mgc::MgcVector3& velocity,
                                               const Mgc::MgcVector3& spin)
{
    const ZYKmesh* target = shapeMesh(time);
    if (!target)
        return;
    const std::vector<Mgc::MgcVector3> targetPoints(target->vertices, target->vertices + target->numVertices);
    // Evaluating the collision shape may have rebuilt it and released the body.
    if (!body)
        return;
    ZYKmesh* world = body->getWorldMesh();
    if (!world)
        return;
    // A mesh whose topology changed has no vertex-to-vertex motion.
    if (targetPoints.size() != world->numVertices || !world->worldVertices || !world->vertexVelocities) {
        world->hasVertexVelocities = 0;
        return;
    }

    const Mgc::MgcVector3 centre = body->getDyn().position;
    Mgc::MgcVector3 sum(0.0, 0.0, 0.0);
    Mgc::MgcVector3 momentum(0.0, 0.0, 0.0);
    for (uint32_t i = 0; i < world->numVertices; ++i) {
        const Mgc::MgcVector3 u = (targetPoints[i] - world->worldVertices[i]) / frameSeconds;
        if (u.SquaredLength() > kMotionTolerance) {
            sum += u;
            momentum += (world->worldVertices[i] - centre).Cross(u);
        }
        world->vertexVelocities[i] = u;
    }
    world->hasVertexVelocities = 1;
    world->animated = 1;

    const double vertices = static_cast<double>(world->numVertices);
    // A transform that hardly moves leaves the motion to the mesh.
    if (velocity.SquaredLength() < kMotionTolerance)
        body->setVelocity(sum / vertices);
    if (spin.SquaredLength() < kMotionTolerance) {
        momentum *= body->getMass() / vertices;
        body->setAngularVelocity(body->getDyn().invWorldInertia * momentum);
    }
}

void rigidBodyNode::interpolateKeyedPose(double f)
{
    if (!body)
        return;
    const MVector p = vectorOf(translation) * (1.0 - f) + vectorOf(keyTranslation) * f;
    const MQuaternion from = quaternionOf(rotation);
    MQuaternion to = quaternionOf(keyRotation);
    // Blended on the same side, so that the blend takes the short way.
    if (dot(from, to) < 0.0)
        to = -to;
    MQuaternion q = (1.0 - f) * from + f * to;
    q.normalizeIt();
    // The transform's scale is part of the offset: the blended pose carries
    // it too, so that the body lands where the transform's matrix puts it.
    const double s[3] = {(1.0 - f) * scale[0] + f * keyScale[0], (1.0 - f) * scale[1] + f * keyScale[1],
                         (1.0 - f) * scale[2] + f * keyScale[2]};
    MTransformationMatrix blend;
    blend.setScale(s, MSpace::kTransform);
    blend.rotateTo(q);
    blend.setTranslation(p, MSpace::kTransform);
    const MTransformationMatrix pose = poseUnderOffset(offsetMatrix, blend.asMatrix());
    body->setPosition(engineVector(pose.getTranslation(MSpace::kTransform)));
    body->setOrientation(engineQuaternion(pose.rotation()));
}

// --- collision mesh at a time ------------------------------------------------------------

ZYKmesh* rigidBodyNode::shapeMesh(const MTime& time)
{
    const MPlug input(thisMObject(), inCollisionShape);
    MObject value;
    input.getValue(value, MDGContext(time));
    collisionShapeNode* shape = connectedCollisionShape(input, kNotAShapeNodeText);
    return shape ? shape->getMesh() : nullptr;
}

void rigidBodyNode::shapeMeshUpdated(const MTime& time)
{
    ZYKmesh* mesh = refreshedCollisionMeshAt(MPlug(thisMObject(), inCollisionShape), time, kNotAShapeNodeText);
    if (body)
        body->modify(mesh);
}

// --- rest pose ------------------------------------------------------------------------------

void rigidBodyNode::storeRestPosition(const MTime& time)
{
    if (body) {
        applyKeyedPose(time, false);
        if (body)
            body->storeInitialState(HardBody::StoreAll);
    }
    std::copy(translation, translation + 3, restTranslation);
    std::copy(rotation, rotation + 4, restRotation);
    storeParentRestPosition(thisMObject());
}

void rigidBodyNode::restoreRestPoseMembers()
{
    std::copy(restRotation, restRotation + 4, rotation);
    std::copy(restTranslation, restTranslation + 3, translation);
    std::copy(restRotation, restRotation + 4, keyRotation);
    std::copy(restTranslation, restTranslation + 3, keyTranslation);
}

void rigidBodyNode::writeBodyVelocities()
{
    const MObject self = thisMObject();
    const auto write = [&self](const MObject& attribute, const Mgc::MgcVector3& v) {
        const MPlug plug(self, attribute);
        plug.child(0).setValue(v.x);
        plug.child(1).setValue(v.y);
        plug.child(2).setValue(v.z);
    };
    write(velocity, body->getDyn().velocity);
    write(welocity, body->getDyn().angularVelocity);
}
