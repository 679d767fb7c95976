// The cracker locator's motion: the body placed from the animated parent
// transform (at the frame's start, its end and each substep between), the
// velocity and spin of the frame's motion by impulse type, the direction
// across a motion path, and the start state of a run.

#include "src/fracture/zykCrackerNode.h"

#include "engine/bodies/HardBody.h"
#include "geometry/math/MgcMath.h"
#include "host/MDagPath.h"
#include "host/MFnNurbsCurve.h"
#include "host/MPlug.h"
#include "host/MPlugArray.h"
#include "src/bodies/BodyNodePose.h"
#include "src/bodies/PoseConversions.h"
#include "src/shatter/ShatterSeeds.h"
#include "src/solver/SceneHelpers.h"

#include <algorithm>
#include <numbers>
#include <vector>

namespace {

// Speed factors of the random band: above 1 - multrand, below multrand.
constexpr double kFastFactor = 1.5;
constexpr double kSlowFactor = 0.75;
// Samples of the path curve per control vertex.
constexpr int kSamplesPerCV = 4;
// A cross product of the motion and the path ahead longer than this gives the direction.
constexpr double kCrossTolerance = 1e-5;
// Largest single-precision value: the start of the nearest-sample search.
constexpr double kNoDistance = 3.4028234663852886e38;

double roundedToFloat(double v)
{
    return static_cast<double>(static_cast<float>(v));
}

// The first node connected into the plug, or a null object.
MObject sourceNode(const MPlug& plug)
{
    MPlugArray sources;
    if (plug.isNull() || !plug.connectedTo(sources, true, false) || sources.length() == 0)
        return MObject();
    return sources[0].node();
}

// The body's pose for the parent matrix M (world): inverse(offset) * M.
void placeBody(HardBody& body, const MMatrix& offset, const MMatrix& M, bool roundToFloat)
{
    const MTransformationMatrix pose = poseUnderOffset(offset, M);
    const MVector p = pose.getTranslation(MSpace::kTransform);
    const MQuaternion q = pose.rotation();
    if (roundToFloat) {
        body.setPosition(Mgc::MgcVector3(roundedToFloat(p.x), roundedToFloat(p.y), roundedToFloat(p.z)));
        body.setOrientation(
            Mgc::Quaternion(roundedToFloat(q.w), roundedToFloat(q.x), roundedToFloat(q.y), roundedToFloat(q.z)));
    } else {
        body.setPosition(engineVector(p));
        body.setOrientation(engineQuaternion(q));
    }
}

}  // namespace

// --- poses of a frame ---------------------------------------------------------------------

void zykCrackerNode::updateBodyPose(const MTime&)
{
    if (!body)
        return;
    MDagPath path;
    if (!dagPath(path))
        return;
    const MMatrix W = path.exclusiveMatrix();
    const MTransformationMatrix parent(W);
    storeVector(translation, parent.getTranslation(MSpace::kTransform));
    storeQuaternion(rotation, parent.rotation());
    placeBody(*body, offsetMatrix, W, true);
}

void zykCrackerNode::readAnimatedTransform(const MTime&)
{
    MDagPath path;
    if (!dagPath(path))
        return;
    const MTransformationMatrix parent(path.exclusiveMatrix());
    storeVector(keyTranslation, parent.getTranslation(MSpace::kTransform));
    storeQuaternion(keyRotation, parent.rotation());
}

void zykCrackerNode::substepPose(double s, const MTime&, const MTime&)
{
    if (!body)
        return;
    const MVector p = vectorOf(translation) * (1.0 - s) + vectorOf(keyTranslation) * s;
    const MQuaternion from = quaternionOf(rotation);
    MQuaternion to = quaternionOf(keyRotation);
    // The two ends may stand for their rotations with opposite signs; the
    // blend is taken on one side, or it would pass near the zero quaternion.
    if (from.x * to.x + from.y * to.y + from.z * to.z + from.w * to.w < 0.0)
        to = -to;
    MQuaternion q = (1.0 - s) * from + s * to;
    q.normalizeIt();
    placeBody(*body, offsetMatrix, poseMatrix(p, q), false);
}

// --- impulse ------------------------------------------------------------------------------

void zykCrackerNode::computeImpulse(double frameSeconds, const MTime&, const MTime&)
{
    if (!body)
        return;
    const MObject self = thisMObject();
    const double gain = MPlug(self, multiplier).asDouble();
    const double band = MPlug(self, multrand).asDouble();
    const int impulseType = MPlug(self, type).asInt();

    const MVector start = vectorOf(translation);
    const MVector end = vectorOf(keyTranslation);
    MVector v = (end - start) / frameSeconds * gain;
    if (band > 0.0) {
        const double r = Mgc::Math::UnitRandom(0.0);
        if (r > 1.0 - band)
            v *= kFastFactor;
        else if (r < band)
            v *= kSlowFactor;
    }
    if (impulseType == kAlignToSurface)
        impulseDirection = alignDirection(start, end);
    if (impulseType == kAlignToSurface || impulseType == kAlignCustom) {
        const double speed = roundedToFloat(v.length());
        v = impulseDirection * speed;
    }
    body->setVelocity(engineVector(v));

    MQuaternion turn = quaternionOf(rotation).inverse() * quaternionOf(keyRotation);
    turn.normalizeIt();
    MVector axis;
    double angle = 0.0;
    turn.getAxisAngle(axis, angle);
    // The two quaternions may stand for their rotations with opposite signs:
    // the turn of the frame is the short way round.
    if (angle > std::numbers::pi)
        angle -= 2.0 * std::numbers::pi;
    body->setAngularVelocity(engineVector(axis * (angle / frameSeconds)));
}

MObject zykCrackerNode::pathDirection() const
{
    MDagPath path;
    if (!MFnDagNode(thisMObject()).getPath(path))
        return MObject();
    path.pop();
    const MObject motionPath = sourceNode(MFnDependencyNode(path.node()).findPlug("specifiedManipLocation"));
    if (motionPath.isNull())
        return MObject();
    return sourceNode(MFnDependencyNode(motionPath).findPlug("geometryPath"));
}

MVector zykCrackerNode::alignDirection(const MVector& start, const MVector& end) const
{
    MVector result(0.0, 0.0, 1.0);
    const MObject curve = pathDirection();
    if (curve.isNull())
        return result;
    const MFnNurbsCurve fn(curve);
    const int count = kSamplesPerCV * fn.numCVs();
    if (count <= 0)
        return result;
    std::vector<Mgc::MgcVector3> samples(static_cast<size_t>(count));
    if (!sampleCurvePoints(fn, samples.data(), static_cast<unsigned int>(count)))
        return result;

    // The sample nearest to the end of the motion; the first of equal ones.
    const Mgc::MgcVector3 b = engineVector(end);
    int nearest = 0;
    double best = kNoDistance;
    for (int i = 0; i < count; ++i) {
        const double d = (samples[i] - b).Length();
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    // Across the plane of the motion and the path ahead of that sample.
    Mgc::MgcVector3 motion = b - engineVector(start);
    motion.Unitize();
    for (int j = nearest + 1; j < count; ++j) {
        Mgc::MgcVector3 ahead = samples[j] - samples[nearest];
        ahead.Unitize();
        Mgc::MgcVector3 across = motion.Cross(ahead);
        if (across.Length() > kCrossTolerance) {
            across.Unitize();
            result = hostVector(across);
            break;
        }
    }
    MVector view;
    activeViewDirection(view);
    if (view * result > 0.0)
        result = -result;
    return result;
}

// --- start state --------------------------------------------------------------------------

void zykCrackerNode::storeStartState(const MTime& time)
{
    if (body) {
        updateBodyPose(time);
        body->storeInitialState(HardBody::StoreAll);
    }
    std::copy(translation, translation + 3, restTranslation);
    std::copy(rotation, rotation + 4, restRotation);
    storeParentRestPosition(thisMObject());
}

void zykCrackerNode::resetToStart()
{
    std::copy(restRotation, restRotation + 4, rotation);
    std::copy(restRotation, restRotation + 4, keyRotation);
    std::copy(restTranslation, restTranslation + 3, translation);
    std::copy(restTranslation, restTranslation + 3, keyTranslation);
    if (body)
        body->applyInitialState();
    resetParentToRestPosition(thisMObject());
}
