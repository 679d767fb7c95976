#pragma once

#include "host/MDGContext.h"
#include "host/MMatrix.h"
#include "host/MPxNode.h"
#include "host/MTransformationMatrix.h"
#include "host/MVector.h"

namespace zykhost {

// The host's transform node: translate t, rotate r (radians, order XYZ),
// scale s and one pivot rp about which it scales and rotates. In row-vector
// form the local matrix maps a point p to
//
//     p' = (p - rp) * S * R + rp + t,
//
// so the pivot stays where it is while the node rotates or scales, and the
// pivot's place in the parent space is rp + t. The rest position is a
// transformation (translation, rotation, scale) kept on the node.
class TransformNode : public MPxNode {
public:
    static MObject translate, rotate, scale, rotatePivot, visibility, specifiedManipLocation;
    static void* creator();
    static MStatus initialize();

    MVector getTranslate(const MDGContext& ctx = MDGContext::fsNormal) const;
    MVector getRotate(const MDGContext& ctx = MDGContext::fsNormal) const;
    MVector getScale(const MDGContext& ctx = MDGContext::fsNormal) const;
    MVector getPivot(const MDGContext& ctx = MDGContext::fsNormal) const;
    MStatus setTranslate(const MVector& t);
    MStatus setRotate(const MVector& radians);
    MStatus setScale(const MVector& s);
    MStatus setPivot(const MVector& rp);

    MMatrix localMatrix(const MDGContext& ctx = MDGContext::fsNormal) const;

    bool hasRestPosition = false;
    MTransformationMatrix restPosition;
};

// The local matrix of any DAG node: a transform's own, identity for others.
MMatrix localMatrixOf(const MObject& node, const MDGContext& ctx = MDGContext::fsNormal);

}  // namespace zykhost
