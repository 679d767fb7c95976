/*
 * Attaches to a camera shape and derives its eye point and axes from a matrix, or turns a wanted
 * view back into a rotation and translation. Attaching by node and attaching by path both end in
 * attachCamera, which leaves a path ending at the shape. The queries share worldMatrix, while set
 * writes to the transform above the shape.
 */
#include "host/MFnCamera.h"

#include "host/MFnTransform.h"
#include "host/MTransformationMatrix.h"

#include <cmath>

namespace {
const MStatus kNotCamera(MS::kInvalidParameter, "object is not a camera");

// Below this length a direction counts as zero (or two directions as parallel).
constexpr double kTiny = 1e-12;
}  // namespace

MFnCamera::MFnCamera(const MObject& camera, MStatus* status)
{
    setStatus(status, setObject(camera));
}
MFnCamera::MFnCamera(const MDagPath& camera, MStatus* status)
{
    setStatus(status, setObject(camera));
}

// Finishes what a base setObject began, with `found` as its result, and swaps a transform for its
// camera shape.
MStatus MFnCamera::attachCamera(MStatus found)
{
    if (!found)
        return found;
    MDagPath path;
    if (!getPath(path))
        return kNotCamera;
    // A camera's transform stands for its camera shape.
    if (path.node().isHostKind(MFn::kTransform) && !path.extendToShape()) {
        MFnDagNode::setObject(MObject());
        return kNotCamera;
    }
    if (!path.node().isHostKind(MFn::kCamera)) {
        MFnDagNode::setObject(MObject());
        return kNotCamera;
    }
    // The base version must be named here, since a plain setObject(path) would pick this class's
    // own and recurse without end.
    return MFnDagNode::setObject(path);
}

MStatus MFnCamera::setObject(const MObject& camera)
{
    return attachCamera(MFnDagNode::setObject(camera));
}
MStatus MFnCamera::setObject(const MDagPath& camera)
{
    return attachCamera(MFnDagNode::setObject(camera));
}

MMatrix MFnCamera::worldMatrix(MSpace::Space space, MStatus* status) const
{
    MDagPath path;
    const MStatus st = getPath(path);
    // A failed lookup also yields the default matrix, so callers need the status to tell it from
    // real object-space axes.
    setStatus(status, st ? MStatus(MS::kSuccess) : kNotCamera);
    if (!st || space != MSpace::kWorld)
        return MMatrix();
    return path.inclusiveMatrix();
}

MPoint MFnCamera::eyePoint(MSpace::Space space, MStatus* status) const
{
    return MPoint(0, 0, 0) * worldMatrix(space, status);
}

MVector MFnCamera::viewDirection(MSpace::Space space, MStatus* status) const
{
    return (MVector(0, 0, -1) * worldMatrix(space, status)).normal();
}

MVector MFnCamera::upDirection(MSpace::Space space, MStatus* status) const
{
    return (MVector(0, 1, 0) * worldMatrix(space, status)).normal();
}

MVector MFnCamera::rightDirection(MSpace::Space space, MStatus* status) const
{
    return (MVector(1, 0, 0) * worldMatrix(space, status)).normal();
}

MStatus MFnCamera::set(const MPoint& eye, const MVector& viewDirection, const MVector& up)
{
    MDagPath path;
    if (!getPath(path))
        return kNotCamera;
    // Written as a negated test so that a NaN length is refused too.
    if (!(viewDirection.length() > kTiny))
        return MStatus(MS::kInvalidParameter, "zero view direction");
    // The camera's axes in the world: z against the view, x to the right, y up.
    const MVector z = -viewDirection.normal();
    MVector x = up ^ z;
    if (!(x.length() > kTiny))
        x = MVector(0, 1, 0) ^ z;
    // With view (0,-1,0) and up (0,1,0), z is (0,1,0) and both products so far are zero; +Z then
    // gives x = (-1,0,0) and y = (0,0,1).
    if (!(x.length() > kTiny))
        x = MVector(0, 0, 1) ^ z;
    x.normalize();
    const MVector y = z ^ x;
    const double rows[4][4] = {{x.x, x.y, x.z, 0}, {y.x, y.y, y.z, 0}, {z.x, z.y, z.z, 0}, {0, 0, 0, 1}};
    const MQuaternion q = MTransformationMatrix(MMatrix(rows)).rotation();

    // The path ends at the shape, so one pop reaches the transform that carries it.
    path.pop();
    MFnTransform xf(path);
    MStatus st = xf.setRotation(q, MSpace::kWorld);
    if (!st)
        return st;
    return xf.setTranslation(MVector(eye.x, eye.y, eye.z), MSpace::kWorld);
}
