#include "host/MTransformationMatrix.h"

#include <cmath>

const MTransformationMatrix MTransformationMatrix::identity;

MTransformationMatrix::MTransformationMatrix(const MMatrix& m)
{
    m_translation = MVector(m(3, 0), m(3, 1), m(3, 2));
    MVector rows[3];
    for (int r = 0; r < 3; ++r) {
        rows[r] = MVector(m(r, 0), m(r, 1), m(r, 2));
        m_scale[r] = rows[r].length();
    }
    if (m.det3x3() < 0.0)
        m_scale[0] = -m_scale[0];
    if (m_scale[0] == 0.0 || m_scale[1] == 0.0 || m_scale[2] == 0.0)
        return;
    MMatrix rot;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rot(r, c) = rows[r][c] / m_scale[r];
    m_rotation = MQuaternion(rot).normal();
}

MMatrix MTransformationMatrix::asScaleMatrix() const
{
    MMatrix s;
    for (int i = 0; i < 3; ++i)
        s(i, i) = m_scale[i];
    return s;
}

MMatrix MTransformationMatrix::asMatrix() const
{
    MMatrix m = asScaleMatrix() * m_rotation.asMatrix();
    m(3, 0) = m_translation.x;
    m(3, 1) = m_translation.y;
    m(3, 2) = m_translation.z;
    return m;
}

MMatrix MTransformationMatrix::asMatrixInverse() const
{
    return asMatrix().inverse();
}

MVector MTransformationMatrix::getTranslation(MSpace::Space, MStatus* status) const
{
    setStatus(status, MS::kSuccess);
    return m_translation;
}

MStatus MTransformationMatrix::setTranslation(const MVector& t, MSpace::Space)
{
    m_translation = t;
    return MS::kSuccess;
}

MStatus MTransformationMatrix::addTranslation(const MVector& t, MSpace::Space)
{
    m_translation += t;
    return MS::kSuccess;
}

MStatus MTransformationMatrix::getRotationQuaternion(double& x, double& y, double& z, double& w, MSpace::Space) const
{
    x = m_rotation.x;
    y = m_rotation.y;
    z = m_rotation.z;
    w = m_rotation.w;
    return MS::kSuccess;
}

MStatus MTransformationMatrix::setRotationQuaternion(double x, double y, double z, double w, MSpace::Space)
{
    m_rotation = MQuaternion(x, y, z, w);
    return MS::kSuccess;
}

MTransformationMatrix& MTransformationMatrix::rotateTo(const MQuaternion& q)
{
    m_rotation = q;
    return *this;
}

MTransformationMatrix& MTransformationMatrix::rotateBy(const MQuaternion& q, MSpace::Space)
{
    m_rotation = m_rotation * q;
    return *this;
}

MStatus MTransformationMatrix::getScale(double scale[3], MSpace::Space) const
{
    for (int i = 0; i < 3; ++i)
        scale[i] = m_scale[i];
    return MS::kSuccess;
}

MStatus MTransformationMatrix::setScale(const double scale[3], MSpace::Space)
{
    for (int i = 0; i < 3; ++i)
        m_scale[i] = scale[i];
    return MS::kSuccess;
}
