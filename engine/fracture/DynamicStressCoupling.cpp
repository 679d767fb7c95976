// Joint mechanics for solvers that treat a joint's three rows together with
// other rows (contacts, other joints): the joint's position error, impulses
// and position corrections on the live state, the two-body block of its rows
// and its coupling with the contact rows of one of its ends.
//
// The rows measure the pNode side's joint point minus the cNode side's; a
// joint impulse L acts as +L on pNode and -L on cNode. For a body b,
//   K_b(a, c) = m_b^-1 1 - [a]x I_b^-1 [c]x
// is the velocity change at lever a per unit impulse at lever c; K_b(a, c)
// transposed is K_b(c, a), so the coupling blocks come in transposed pairs.

#include "engine/fracture/DynamicStress.h"

#include "engine/bodies/PrivateHardBody.h"
#include "engine/solver/DenseMatrix.h"
#include "engine/solver/DenseVector.h"

#include <initializer_list>

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {

MgcMatrix3 pointCoupling(const RBDynamics& s, const MgcVector3& a, const MgcVector3& c)
{
    const double m = s.invMass;
    const MgcMatrix3 diagonal(m, 0, 0, 0, m, 0, 0, 0, m);
    return diagonal - (Mgc::SkewSymmetric(a) * s.invWorldInertia) * Mgc::SkewSymmetric(c);
}

bool movable(const PrivateHardBody* b)
{
    return b && !b->isStatic();
}

bool rowsFit(int row, int size)
{
    return row >= 0 && row + 3 <= size;
}

}  // namespace

bool DynamicStress::getPositionError(DenseVector& v, int row) const
{
    if (!cNode || !rowsFit(row, v.capacity)) {
        return false;
    }
    const MgcVector3 p = pNode ? pNode->dyn.rotation * pAnchor + pNode->dyn.position : pAnchor;
    const MgcVector3 c = cNode->dyn.rotation * cAnchor + cNode->dyn.position;
    const MgcVector3 error = p - c;
    for (int k = 0; k < 3; ++k) {
        v[row + k] = error[k];
    }
    return true;
}

void DynamicStress::applyLiveImpulses(const MgcVector3& J) const
{
    const MgcVector3 P = getWorldPosition();
    if (movable(pNode)) {
        pNode->applyImpulse(J, P);
    }
    if (movable(cNode)) {
        cNode->applyImpulse(-J, P);
    }
}

bool DynamicStress::correctPositions(const DenseVector& x, int row) const
{
    if (!rowsFit(row, x.capacity)) {
        return false;
    }
    const MgcVector3 D(x[row], x[row + 1], x[row + 2]);
    const MgcVector3 P = getWorldPosition();
    // Levers first: moving one end moves the joint's world point.
    struct End {
        PrivateHardBody* body;
        double sign;
        MgcVector3 lever;
    };
    End ends[2] = {{pNode, 1.0, MgcVector3()}, {cNode, -1.0, MgcVector3()}};
    for (End& e : ends) {
        if (movable(e.body)) {
            e.lever = P - e.body->dyn.position;
        }
    }
    for (const End& e : ends) {
        if (!movable(e.body)) {
            continue;
        }
        const MgcVector3 push = D * e.sign;
        e.body->translate(push * e.body->dyn.invMass);
        // Turned by the angle vector I^-1 (r x D) however small it is.
        const MgcVector3 turn = e.body->dyn.invWorldInertia * e.lever.Cross(push);
        const double angle = turn.Length();
        if (angle > 0.0) {
            Mgc::Quaternion q;
            q.FromAxisAngle(turn / angle, angle);
            Mgc::Quaternion turned = q * e.body->dyn.orientation;
            turned /= turned.Length();
            e.body->setOrientation(turned);
        }
    }
    return true;
}

MgcMatrix3 DynamicStress::twoBodyBlock(int i) const
{
    MgcMatrix3 block(0, 0, 0, 0, 0, 0, 0, 0, 0);
    if (i < 0 || i >= kThreadSlots) {
        return block;
    }
    const MgcVector3 P = getWorldPosition();
    for (const PrivateHardBody* end : {pNode, cNode}) {
        if (movable(end)) {
            const RBDynamics& s = end->threadDyn[i];
            const MgcVector3 r = P - s.position;
            block = block + pointCoupling(s, r, r);
        }
    }
    return block;
}

bool DynamicStress::writeContactCoupling(DenseMatrix& A, int jointRow, int contactRow, const PrivateHardBody* end,
                                         const MgcVector3* points, const MgcVector3* normals, int count, int i) const
{
    if (!end || (end != pNode && end != cNode) || count < 0 || (count > 0 && (!points || !normals)) || i < 0 ||
        i >= kThreadSlots) {
        return false;
    }
    const bool jointFits = rowsFit(jointRow, A.rows) && rowsFit(jointRow, A.cols);
    const bool contactsFit = contactRow >= 0 && contactRow + count <= A.rows && contactRow + count <= A.cols;
    if (!jointFits || !contactsFit) {
        return false;
    }
    const double sign = end == pNode ? 1.0 : -1.0;
    const RBDynamics& s = end->threadDyn[i];
    const MgcVector3 rJ = getWorldPosition() - s.position;
    for (int k = 0; k < count; ++k) {
        MgcVector3 column(0.0, 0.0, 0.0);
        if (!end->isStatic()) {
            column = pointCoupling(s, rJ, points[k] - s.position) * normals[k] * sign;
        }
        for (int a = 0; a < 3; ++a) {
            A.at(jointRow + a, contactRow + k) = column[a];
            A.at(contactRow + k, jointRow + a) = column[a];
        }
    }
    return true;
}
