/*
 * Defines the transform node's attributes and builds its local matrix from them. Getters and
 * setters go through two helpers that handle a triple one child plug at a time, so values are read
 * in the context the caller passes. The matrix is computed anew on each call from translate,
 * rotate, scale and pivot, and nodes that are not transforms yield the identity.
 */
#include "host/core/TransformNode.h"

#include "host/MEulerRotation.h"
#include "host/MFnMessageAttribute.h"
#include "host/MFnNumericAttribute.h"
#include "host/MPlug.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/NodeRecord.h"

namespace zykhost {

MObject TransformNode::translate, TransformNode::rotate, TransformNode::scale, TransformNode::rotatePivot,
    TransformNode::visibility, TransformNode::specifiedManipLocation;

void* TransformNode::creator()
{
    return new TransformNode();
}

MStatus TransformNode::initialize()
{
    static const char* const tl[3] = {"translateX", "translateY", "translateZ"};
    static const char* const ts[3] = {"tx", "ty", "tz"};
    static const char* const rl[3] = {"rotateX", "rotateY", "rotateZ"};
    static const char* const rs[3] = {"rx", "ry", "rz"};
    static const char* const sl[3] = {"scaleX", "scaleY", "scaleZ"};
    static const char* const ss[3] = {"sx", "sy", "sz"};
    static const char* const pl[3] = {"rotatePivotX", "rotatePivotY", "rotatePivotZ"};
    static const char* const ps[3] = {"rpx", "rpy", "rpz"};
    translate = makeDouble3("translate", "t", tl, ts);
    rotate = makeDouble3("rotate", "r", rl, rs);
    // Scale defaults to 1 on each axis; with 0 a fresh transform would collapse its contents to a
    // point.
    scale = makeDouble3("scale", "s", sl, ss, 1.0, 1.0, 1.0);
    rotatePivot = makeDouble3("rotatePivot", "rp", pl, ps);
    MFnNumericAttribute n;
    visibility = n.create("visibility", "v", MFnNumericData::kBoolean, 1.0);
    n.setKeyable(true);
    MFnMessageAttribute m;
    specifiedManipLocation = m.create("specifiedManipLocation", "sml");
    for (const MObject* a : {&translate, &rotate, &scale, &rotatePivot, &visibility, &specifiedManipLocation}) {
        const MStatus st = addAttribute(*a);
        if (!st)
            return st;
    }
    // Marks just the four attributes that localMatrix reads. An attribute newly used there belongs
    // in this list too.
    for (const MObject* a : {&translate, &rotate, &scale, &rotatePivot})
        markPlacementInput(*a);
    return MS::kSuccess;
}

namespace {

// Each component is read through its own child plug, so one axis can be driven while the others
// hold plain values.
MVector read3(const TransformNode& node, const MObject& attr, const MDGContext& ctx)
{
    MPlug plug(node.thisMObject(), attr);
    MVector v;
    for (unsigned int i = 0; i < 3; ++i)
        v[i] = plug.child(i).asDouble(ctx);
    return v;
}

MStatus write3(const TransformNode& node, const MObject& attr, const MVector& v)
{
    MPlug plug(node.thisMObject(), attr);
    for (unsigned int i = 0; i < 3; ++i) {
        // Stops at the first refusal and does not roll back: if Y fails, X already has its new
        // value and Z keeps the old one.
        const MStatus st = plug.child(i).setValue(v[i]);
        if (!st)
            return st;
    }
    return MS::kSuccess;
}

MMatrix translation(const MVector& t)
{
    // Starts from the identity. The offset goes in the last row because points are row vectors
    // multiplied from the left.
    MMatrix m;
    m(3, 0) = t.x;
    m(3, 1) = t.y;
    m(3, 2) = t.z;
    return m;
}

}  // namespace

MVector TransformNode::getTranslate(const MDGContext& ctx) const
{
    return read3(*this, translate, ctx);
}
MVector TransformNode::getRotate(const MDGContext& ctx) const
{
    return read3(*this, rotate, ctx);
}
MVector TransformNode::getScale(const MDGContext& ctx) const
{
    return read3(*this, scale, ctx);
}
MVector TransformNode::getPivot(const MDGContext& ctx) const
{
    return read3(*this, rotatePivot, ctx);
}
MStatus TransformNode::setTranslate(const MVector& t)
{
    return write3(*this, translate, t);
}
MStatus TransformNode::setRotate(const MVector& r)
{
    return write3(*this, rotate, r);
}
MStatus TransformNode::setScale(const MVector& s)
{
    return write3(*this, scale, s);
}
MStatus TransformNode::setPivot(const MVector& rp)
{
    return write3(*this, rotatePivot, rp);
}

MMatrix TransformNode::localMatrix(const MDGContext& ctx) const
{
    const MVector t = getTranslate(ctx), r = getRotate(ctx), s = getScale(ctx), rp = getPivot(ctx);
    MMatrix sm;
    for (int i = 0; i < 3; ++i)
        sm(i, i) = s[i];
    const MMatrix rm = MEulerRotation(r.x, r.y, r.z, MEulerRotation::kXYZ).asMatrix();
    // With row vectors the leftmost factor acts first. Take rp = (1,0,0), scale 2, no rotation and
    // t = (5,0,0): the point (2,0,0) moves to x = 1, scales to 2, then shifts by 6 to x = 8, while
    // the pivot itself lands on 6, which is rp + t.
    return translation(-rp) * sm * rm * translation(rp + t);
}

MMatrix localMatrixOf(const MObject& node, const MDGContext& ctx)
{
    auto rec = node.as<NodeRecord>();
    // A null handle, or a record with no user object, gets the identity, so callers can multiply
    // the result in without a check.
    if (!rec || !rec->user)
        return MMatrix();
    if (auto* xf = dynamic_cast<TransformNode*>(rec->user))
        return xf->localMatrix(ctx);
    return MMatrix();
}

}  // namespace zykhost
