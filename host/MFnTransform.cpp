/*
 * Reads and writes the translation, rotation, scale, pivot and rest position of a transform node.
 * The methods reach the node through xform(), which gives null and an error status when nothing
 * suitable is attached, so each one checks it before doing anything else. The node stores rotation
 * as XYZ Euler angles, and the quaternion methods convert on the way in and out. Values in kWorld
 * are carried across with the matrices of the attached path, while other spaces are treated as the
 * node's own values.
 */
#include "host/MFnTransform.h"

#include "host/core/NodeRecord.h"
#include "host/core/TransformNode.h"

using zykhost::TransformNode;

namespace {
const MStatus kNotTransform(MS::kInvalidParameter, "object is not a transform");

// Goes through a matrix, which holds an orientation but no count of full turns: an angle of 370
// degrees cannot come back as 370. Code that must keep the exact angles has to avoid this
// conversion.
MVector eulerOf(const MQuaternion& q)
{
    const MEulerRotation e = MEulerRotation::decompose(q.asMatrix(), MEulerRotation::kXYZ);
    return {e.x, e.y, e.z};
}

MQuaternion quaternionOf(const MVector& r)
{
    return MEulerRotation(r.x, r.y, r.z, MEulerRotation::kXYZ).asQuaternion();
}

// The rotation part of a world matrix (scale taken off the rows).
MQuaternion rotationOf(const MMatrix& m)
{
    return MTransformationMatrix(m).rotation();
}
}  // namespace

MFnTransform::MFnTransform(const MObject& node, MStatus* status)
{
    setStatus(status, setObject(node));
}
MFnTransform::MFnTransform(const MDagPath& path, MStatus* status)
{
    setStatus(status, setObject(path));
}

MStatus MFnTransform::setObject(const MObject& node)
{
    // The kind is checked before the base class attaches the node. On a mismatch the old node is
    // dropped, so that later calls fail instead of quietly editing the node attached before.
    if (!node.isHostKind(MFn::kTransform)) {
        m_node.reset();
        return kNotTransform;
    }
    return MFnDagNode::setObject(node);
}

MStatus MFnTransform::setObject(const MDagPath& path)
{
    if (!path.node().isHostKind(MFn::kTransform)) {
        m_node.reset();
        return kNotTransform;
    }
    return MFnDagNode::setObject(path);
}

TransformNode* MFnTransform::xform(MStatus* status) const
{
    auto rec = record(status);
    // A record can exist without a TransformNode behind it, hence the cast. If record() itself
    // gives null, the status it was handed is left alone; kNotTransform is set only when the
    // record is there but the cast fails.
    auto* xf = rec ? dynamic_cast<TransformNode*>(rec->user) : nullptr;
    if (rec && !xf)
        setStatus(status, kNotTransform);
    return xf;
}

MMatrix MFnTransform::parentWorldMatrix() const
{
    return dagPath().exclusiveMatrix();
}

MTransformationMatrix MFnTransform::transformation(MStatus* status) const
{
    // This default value is also what the caller gets when no transform is attached, so only the
    // status tells the two apart.
    MTransformationMatrix tm;
    TransformNode* xf = xform(status);
    if (!xf)
        return tm;
    const MVector s = xf->getScale();
    const double sv[3] = {s.x, s.y, s.z};
    tm.setScale(sv);
    tm.rotateTo(quaternionOf(xf->getRotate()));
    tm.setTranslation(xf->getTranslate());
    return tm;
}

MStatus MFnTransform::set(const MTransformationMatrix& t)
{
    MStatus st;
    TransformNode* xf = xform(&st);
    if (!xf)
        return st;
    double s[3];
    t.getScale(s);
    // Scale, rotation and translation are written one after the other. The first failure ends the
    // call, and the parts written before it stay written.
    if (!(st = xf->setScale(MVector(s[0], s[1], s[2]))))
        return st;
    if (!(st = xf->setRotate(eulerOf(t.rotation()))))
        return st;
    return xf->setTranslate(t.getTranslation());
}

MVector MFnTransform::getTranslation(MSpace::Space space, MStatus* status) const
{
    TransformNode* xf = xform(status);
    if (!xf)
        return MVector();
    if (space != MSpace::kWorld)
        return xf->getTranslate();
    // The vectors are rows, so the world position is the last row of the matrix.
    const MMatrix w = dagPath().inclusiveMatrix();
    return MVector(w(3, 0), w(3, 1), w(3, 2));
}

MStatus MFnTransform::setTranslation(const MVector& t, MSpace::Space space)
{
    MStatus st;
    TransformNode* xf = xform(&st);
    if (!xf)
        return st;
    if (space != MSpace::kWorld)
        return xf->setTranslate(t);
    // The world position also contains the offset that rotation and scale cause about the pivot,
    // so it cannot simply be converted and stored as the translate value. Moving by the difference
    // leaves that offset alone: from world x 5 to 8 the step is 3, and under a parent scaled by 2
    // the stored value grows by 1.5.
    return translateBy(t - getTranslation(MSpace::kWorld), MSpace::kWorld);
}

MStatus MFnTransform::translateBy(const MVector& v, MSpace::Space space)
{
    MStatus st;
    TransformNode* xf = xform(&st);
    if (!xf)
        return st;
    // A world vector becomes a parent-space vector through the inverse of
    // the parent's world matrix (directions ignore its translation).
    const MVector local = space == MSpace::kWorld ? v * parentWorldMatrix().inverse() : v;
    // With a parent scaled by 2, a world step of (4, 0, 0) adds (2, 0, 0) here.
    return xf->setTranslate(xf->getTranslate() + local);
}

MStatus MFnTransform::getRotation(MQuaternion& q, MSpace::Space space) const
{
    MStatus st;
    TransformNode* xf = xform(&st);
    if (!xf)
        return st;
    // The product applies its left factor first: the node's own rotation, then the parent's.
    // setRotation() undoes it in the same order, and the two must stay in step.
    q = quaternionOf(xf->getRotate());
    if (space == MSpace::kWorld)
        q = q * rotationOf(parentWorldMatrix());
    return MS::kSuccess;
}

MStatus MFnTransform::setRotation(const MQuaternion& q, MSpace::Space space)
{
    MStatus st;
    TransformNode* xf = xform(&st);
    if (!xf)
        return st;
    // Normalized first so that the length of the given quaternion does not leak into the matrix
    // that eulerOf() decomposes.
    MQuaternion local = q.normal();
    // world = local, then parent: local = world * parent^-1.
    if (space == MSpace::kWorld)
        local = local * rotationOf(parentWorldMatrix()).inverse();
    return xf->setRotate(eulerOf(local));
}

MStatus MFnTransform::getRotation(MEulerRotation& e) const
{
    MStatus st;
    TransformNode* xf = xform(&st);
    if (!xf)
        return st;
    const MVector r = xf->getRotate();
    e = MEulerRotation(r.x, r.y, r.z, MEulerRotation::kXYZ);
    return MS::kSuccess;
}

MStatus MFnTransform::setRotation(const MEulerRotation& e)
{
    MStatus st;
    TransformNode* xf = xform(&st);
    if (!xf)
        return st;
    // Only another rotation order needs the conversion. XYZ angles are handed on as they are, so
    // 370 degrees is not folded to 10.
    if (e.order != MEulerRotation::kXYZ)
        return xf->setRotate(eulerOf(e.asQuaternion()));
    return xf->setRotate(MVector(e.x, e.y, e.z));
}

MStatus MFnTransform::rotateBy(const MQuaternion& q, MSpace::Space space)
{
    MQuaternion current;
    const MStatus st = getRotation(current, space);
    if (!st)
        return st;
    // The new rotation goes on the right and so acts after the current one, about the axes of the
    // chosen space. Swapping the factors would turn the node about its own rotated axes.
    return setRotation(current * q, space);
}

MStatus MFnTransform::getScale(double scale[3]) const
{
    MStatus st;
    TransformNode* xf = xform(&st);
    if (!xf)
        return st;
    xf->getScale().get(scale);
    return MS::kSuccess;
}

MStatus MFnTransform::setScale(const double scale[3])
{
    MStatus st;
    TransformNode* xf = xform(&st);
    if (!xf)
        return st;
    return xf->setScale(MVector(scale[0], scale[1], scale[2]));
}

MPoint MFnTransform::rotatePivot(MSpace::Space space, MStatus* status) const
{
    TransformNode* xf = xform(status);
    if (!xf)
        return MPoint();
    // For example, with a pivot at x 1, a translate of 2 and a parent moved by 10, the world pivot
    // is at x 13.
    const MVector rp = xf->getPivot();
    if (space != MSpace::kWorld)
        return MPoint(rp);
    // The pivot sits at rp + t in the parent's space.
    return MPoint(rp + xf->getTranslate()) * parentWorldMatrix();
}

MStatus MFnTransform::setRotatePivot(const MPoint& pivot, MSpace::Space space, bool balance)
{
    MStatus st;
    TransformNode* xf = xform(&st);
    if (!xf)
        return st;
    MPoint local = pivot;
    // The pivot is stored in the node's own space, so a world point has to go back through the
    // node's full world matrix and not just the parent's.
    if (space == MSpace::kWorld)
        local = pivot * dagPath().inclusiveMatrix().inverse();
    const MVector newPivot(local.x, local.y, local.z);
    if (balance) {
        // Keep the node where it is: the pivot moves, the geometry does not.
        const MMatrix before = xf->localMatrix();
        if (!(st = xf->setPivot(newPivot)))
            return st;
        const MMatrix after = xf->localMatrix();
        // The pivot affects only the last row of the local matrix, so restoring that row restores
        // the whole. With scale 2, translate 0 and the pivot moved from x 0 to 1, the row goes
        // from 0 to 0 + 1 - 2 = -1; the shift is 1, and translate 1 brings the row back to 0.
        const MVector shift(before(3, 0) - after(3, 0), before(3, 1) - after(3, 1), before(3, 2) - after(3, 2));
        return xf->setTranslate(xf->getTranslate() + shift);
    }
    // Without balancing the translate value stays, so a rotated or scaled node may jump.
    return xf->setPivot(newPivot);
}

MStatus MFnTransform::setRestPosition(const MTransformationMatrix& rest)
{
    MStatus st;
    TransformNode* xf = xform(&st);
    if (!xf)
        return st;
    xf->restPosition = rest;
    xf->hasRestPosition = true;
    return MS::kSuccess;
}

MTransformationMatrix MFnTransform::restPosition(MStatus* status) const
{
    TransformNode* xf = xform(status);
    return xf ? xf->restPosition : MTransformationMatrix();
}

MStatus MFnTransform::resetFromRestPosition()
{
    MStatus st;
    TransformNode* xf = xform(&st);
    if (!xf)
        return st;
    // Without a rest position set, the rest is the identity.
    return set(xf->restPosition);
}
