#pragma once

#include "host/MEulerRotation.h"
#include "host/MMatrix.h"
#include "host/MQuaternion.h"
#include "host/MSpace.h"
#include "host/MStatus.h"
#include "host/MVector.h"

// A transformation kept as its parts: scale S, rotation R and translation T,
// composed in row-vector form as S * R * T (scale first). No shear, no pivots:
// spaces are accepted for the API's sake and all mean the same here.
class MTransformationMatrix {
public:
    MTransformationMatrix() = default;
    // Decomposes an affine matrix without shear: the scale of each axis is
    // the length of its row (negated on x for a mirroring matrix), the
    // rotation the normalised rows. An axis scaled to 0 keeps the rotation of
    // the others: two axes left complete the frame, one axis left gives the
    // rotation that turns it the short way, none leaves the identity.
    explicit MTransformationMatrix(const MMatrix& m);

    MMatrix asMatrix() const;
    MMatrix asMatrixInverse() const;
    MMatrix asRotateMatrix() const { return m_rotation.asMatrix(); }
    MMatrix asScaleMatrix() const;

    MVector getTranslation(MSpace::Space space = MSpace::kTransform, MStatus* status = nullptr) const;
    MStatus setTranslation(const MVector& t, MSpace::Space space = MSpace::kTransform);
    MStatus addTranslation(const MVector& t, MSpace::Space space = MSpace::kTransform);

    MQuaternion rotation() const { return m_rotation; }
    MStatus getRotationQuaternion(double& x, double& y, double& z, double& w,
                                  MSpace::Space space = MSpace::kTransform) const;
    MStatus setRotationQuaternion(double x, double y, double z, double w, MSpace::Space space = MSpace::kTransform);
    MEulerRotation eulerRotation() const { return m_rotation.asEulerRotation(); }
    MTransformationMatrix& rotateTo(const MQuaternion& q);
    MTransformationMatrix& rotateTo(const MEulerRotation& e) { return rotateTo(e.asQuaternion()); }
    MTransformationMatrix& rotateBy(const MQuaternion& q, MSpace::Space space = MSpace::kTransform);

    MStatus getScale(double scale[3], MSpace::Space space = MSpace::kTransform) const;
    MStatus setScale(const double scale[3], MSpace::Space space = MSpace::kTransform);

    bool isEquivalent(const MTransformationMatrix& o, double tolerance = 1.0e-10) const
    {
        return asMatrix().isEquivalent(o.asMatrix(), tolerance);
    }

    static const MTransformationMatrix identity;

private:
    MVector m_translation;
    MQuaternion m_rotation;
    double m_scale[3] = {1.0, 1.0, 1.0};
};
