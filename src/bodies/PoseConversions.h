#pragma once
// Conversions between the engine's poses (double precision, quaternions
// w, x, y, z) and the host's (matrices with row vectors, quaternions
// x, y, z, w), and the single-precision pose members of body nodes.

#include "geometry/math/MgcQuaternion.h"
#include "geometry/math/MgcVector3.h"
#include "host/MMatrix.h"
#include "host/MQuaternion.h"
#include "host/MTransformationMatrix.h"
#include "host/MVector.h"

inline MQuaternion hostQuaternion(const Mgc::Quaternion& q)
{
    return MQuaternion(q.x, q.y, q.z, q.w);
}
inline Mgc::Quaternion engineQuaternion(const MQuaternion& q)
{
    return Mgc::Quaternion(q.w, q.x, q.y, q.z);
}
inline MVector hostVector(const Mgc::MgcVector3& v)
{
    return MVector(v.x, v.y, v.z);
}
inline Mgc::MgcVector3 engineVector(const MVector& v)
{
    return Mgc::MgcVector3(v.x, v.y, v.z);
}

// Whether a scale flattens an axis (a scale of 0): such a pose or offset has
// no inverse.
inline bool flattensAnAxis(const double scale[3])
{
    return scale[0] == 0.0 || scale[1] == 0.0 || scale[2] == 0.0;
}

// The inverse of a pose (scale, then rotation, then translation). A pose
// whose scale flattens an axis (a scale of 0, a body made under a transform
// scaled to a flat card or a point) has no inverse; it gets the inverse of
// its rotation and translation followed by the pseudo-inverse of its scale
// (1/s on the axes kept, 0 on the flattened ones). An offset built with it,
// W x inverse, still gives back W when multiplied by the pose, so the body's
// transform follows the body instead of jumping by its own position.
inline MMatrix poseInverse(const MTransformationMatrix& pose)
{
    double s[3];
    pose.getScale(s, MSpace::kTransform);
    if (!flattensAnAxis(s))
        return pose.asMatrixInverse();
    MTransformationMatrix unscaled(pose);
    const double one[3] = {1.0, 1.0, 1.0};
    unscaled.setScale(one, MSpace::kTransform);
    MMatrix pseudo;
    for (int i = 0; i < 3; ++i)
        pseudo(i, i) = s[i] == 0.0 ? 0.0 : 1.0 / s[i];
    return unscaled.asMatrixInverse() * pseudo;
}

// The body pose B that an offset O carries to the world matrix W (W = O x B,
// row vectors), as its rotation and translation: inverse(O) x W. An offset
// that flattens an axis (a body under a transform scaled to a card, a line or
// a point) has no inverse; the flattened axis leaves the rotations whole
// (the frames are completed from the axes kept), so the body turns by
// inverse(R_O) x R_W and sits where O's translation, turned with it, meets
// W's: p = t_W - t_O x R_B. Offsets with every scale non-zero go through the
// inverse as before.
inline MTransformationMatrix poseUnderOffset(const MMatrix& offset, const MMatrix& world)
{
    const MTransformationMatrix o(offset);
    double s[3];
    o.getScale(s, MSpace::kTransform);
    if (!flattensAnAxis(s))
        return MTransformationMatrix(offset.inverse() * world);
    const MTransformationMatrix w(world);
    MTransformationMatrix pose;
    pose.rotateTo(o.rotation().inverse() * w.rotation());
    const MVector carried = o.getTranslation(MSpace::kTransform) * pose.asRotateMatrix();
    pose.setTranslation(w.getTranslation(MSpace::kTransform) - carried, MSpace::kTransform);
    return pose;
}

// The matrix that rotates by q, then translates to p.
inline MMatrix poseMatrix(const MVector& p, const MQuaternion& q)
{
    MTransformationMatrix m;
    m.rotateTo(q);
    m.setTranslation(p, MSpace::kTransform);
    return m.asMatrix();
}

// Single-precision members of a pose.
inline void storeVector(float (&out)[3], const MVector& v)
{
    out[0] = static_cast<float>(v.x);
    out[1] = static_cast<float>(v.y);
    out[2] = static_cast<float>(v.z);
}
inline void storeQuaternion(float (&out)[4], const MQuaternion& q)
{
    out[0] = static_cast<float>(q.x);
    out[1] = static_cast<float>(q.y);
    out[2] = static_cast<float>(q.z);
    out[3] = static_cast<float>(q.w);
}
inline MVector vectorOf(const float (&v)[3])
{
    return MVector(v[0], v[1], v[2]);
}
inline MQuaternion quaternionOf(const float (&q)[4])
{
    return MQuaternion(q[0], q[1], q[2], q[3]);
}

// Translation, rotation and scale of a world matrix into single-precision members.
inline void storeWorldPose(const MMatrix& world, float (&translation)[3], float (&rotation)[4], float (&scale)[3])
{
    const MTransformationMatrix parts(world);
    storeVector(translation, parts.getTranslation(MSpace::kTransform));
    storeQuaternion(rotation, parts.rotation());
    double s[3];
    parts.getScale(s, MSpace::kTransform);
    storeVector(scale, MVector(s));
}
