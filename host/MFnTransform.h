#pragma once

#include "host/MFnDagNode.h"
#include "host/MQuaternion.h"
#include "host/MSpace.h"
#include "host/MTransformationMatrix.h"
#include "host/MVector.h"

namespace zykhost {
class TransformNode;
}

// Function set over a transform node. kTransform values are the node's own
// (its parent's space); kWorld values go through the parent's world matrix
// (of the attached path, or the node's first path).
//
// The world rotation is the node's rotation followed by the parent's world
// rotation (the rotation part of the parent's world matrix); setting it
// solves for the node's own rotation, so it reads back as set. Rotation and
// scale act about the rotate pivot, which stays where it is.
class MFnTransform : public MFnDagNode {
public:
    MFnTransform() = default;
    explicit MFnTransform(const MObject& node, MStatus* status = nullptr);
    explicit MFnTransform(const MDagPath& path, MStatus* status = nullptr);

    MStatus setObject(const MObject& node);
    MStatus setObject(const MDagPath& path);

    // Translation, rotation and scale (the pivot is not part of it).
    MTransformationMatrix transformation(MStatus* status = nullptr) const;
    MStatus set(const MTransformationMatrix& transformation);

    MVector getTranslation(MSpace::Space space, MStatus* status = nullptr) const;
    MVector translation(MSpace::Space space, MStatus* status = nullptr) const { return getTranslation(space, status); }
    MStatus setTranslation(const MVector& t, MSpace::Space space);
    // Moves the node by `v` given in `space`; in kWorld its world position
    // moves by exactly v.
    MStatus translateBy(const MVector& v, MSpace::Space space);

    MStatus getRotation(MQuaternion& q, MSpace::Space space = MSpace::kTransform) const;
    MStatus setRotation(const MQuaternion& q, MSpace::Space space = MSpace::kTransform);
    MStatus getRotation(MEulerRotation& e) const;
    MStatus setRotation(const MEulerRotation& e);
    MStatus rotateBy(const MQuaternion& q, MSpace::Space space = MSpace::kTransform);

    MStatus getScale(double scale[3]) const;
    MStatus setScale(const double scale[3]);

    // The pivot in the node's own space (kTransform) or in the world.
    MPoint rotatePivot(MSpace::Space space, MStatus* status = nullptr) const;
    MStatus setRotatePivot(const MPoint& pivot, MSpace::Space space, bool balance = true);

    MStatus setRestPosition(const MTransformationMatrix& rest);
    MTransformationMatrix restPosition(MStatus* status = nullptr) const;
    MStatus resetFromRestPosition();

private:
    zykhost::TransformNode* xform(MStatus* status) const;
    MMatrix parentWorldMatrix() const;
};
