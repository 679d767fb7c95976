#include "host/MTransformationMatrix.h"

#include <cmath>

const MTransformationMatrix MTransformationMatrix::identity;

namespace {

// The rotation whose row k is the unit vector u, turning the k axis onto u
// the short way (Rodrigues' formula, transposed for row vectors); a half
// turn about the next axis when u points against the k axis.
MMatrix rotationTakingAxisTo(int k, const MVector& u)
{
    MVector axis;
    axis[k] = 1.0;
    const double c = axis * u;
    MMatrix rot;
    if (c <= -1.0 + 1e-12) {
        rot(k, k) = -1.0;
        rot((k + 2) % 3, (k + 2) % 3) = -1.0;
        return rot;
    }
    const MVector v = axis ^ u;
    // Column-vector form: R = I + [v]x + [v]x^2 / (1 + c); stored transposed.
    const double cross[3][3] = {{0.0, -v.z, v.y}, {v.z, 0.0, -v.x}, {-v.y, v.x, 0.0}};
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) {
            double square = 0.0;
            for (int i = 0; i < 3; ++i)
                square += cross[r][i] * cross[i][col];
            rot(col, r) = (r == col ? 1.0 : 0.0) + cross[r][col] + square / (1.0 + c);
        }
    return rot;
}

}  // namespace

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
    int flat = 0;
    for (int r = 0; r < 3; ++r)
        flat += m_scale[r] == 0.0 ? 1 : 0;
    if (flat == 3)
        return;
    MMatrix rot;
    if (flat == 0) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                rot(r, c) = rows[r][c] / m_scale[r];
    } else if (flat == 1) {
        // The flattened axis carries no direction: the frame is completed
        // from the other two (row k = row k+1 x row k+2 in a rotation).
        int k = 0;
        while (m_scale[k] != 0.0)
            ++k;
        const int i = (k + 1) % 3;
        const int j = (k + 2) % 3;
        const MVector ui = rows[i] / m_scale[i];
        const MVector uj = rows[j] / m_scale[j];
        const MVector uk = (ui ^ uj).normal();
        for (int c = 0; c < 3; ++c) {
            rot(i, c) = ui[c];
            rot(j, c) = uj[c];
            rot(k, c) = uk[c];
        }
    } else {
        // One axis left (a line): the rotation that turns it the short way.
        int k = 0;
        while (m_scale[k] == 0.0)
            ++k;
        rot = rotationTakingAxisTo(k, rows[k] / m_scale[k]);
    }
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
