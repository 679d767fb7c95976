// Joint mechanics: binding a joint to its bodies, its world point and
// direction, and the impulse it has to carry to hold its ends together.
//
// The impulse solves the impulse-velocity relation of the ends at the joint
// point. For a body b and a lever arm r,
//   K_b(r) = m_b^-1 1 - [r]x I_b^-1 [r]x
// is the velocity change of the point at r per unit impulse there. The small
// systems (3 unknowns, 6 with torsion) are scaled by the mass and solved by
// LSQR in the joint workspace of the thread index.

#include "engine/fracture/DynamicStress.h"

#include "engine/bodies/PrivateHardBody.h"
#include "engine/solver/JointWorkspace.h"
#include "geometry/math/Constants.h"

#include <cmath>
#include <initializer_list>
#include <memory>

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {

// Registered workspaces are borrowed and must outlive their use here; the fallback ones are owned
// and live until program exit.
JointWorkspace* registeredWorkspaces[DynamicStress::kThreadSlots] = {};
std::unique_ptr<JointWorkspace> fallbackWorkspaces[DynamicStress::kThreadSlots];

// Tests each component, not the length. A NaN component fails the test, so such a vector counts as
// not small.
bool belowTolerance(const MgcVector3& v)
{
    return std::fabs(v.x) < zyk::kTolerance && std::fabs(v.y) < zyk::kTolerance && std::fabs(v.z) < zyk::kTolerance;
}

// Writes the 3 x 3 block M at (row, col) of A.
void putBlock(DenseMatrix* A, int row, int col, const MgcMatrix3& M)
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            A->at(row + r, col + c) = M(r, c);
        }
    }
}

// Reads the solution as J in x[0..2] and, for n == 6, T in x[3..5]. Rows that are not written keep
// what MgcMatrix3 default-constructs.
MgcMatrix3 resultFrom(const DenseVector* x, int n)
{
    MgcMatrix3 result;
    for (int k = 0; k < 3; ++k) {
        result(0, k) = (*x)[k];
    }
    if (n == 6) {
        for (int k = 0; k < 3; ++k) {
            result(1, k) = (*x)[3 + k];
        }
    }
    return result;
}

}  // namespace

// Passing null unregisters the entry, after which getJointWorkspace serves the fallback again. A
// fallback made earlier is kept, not freed, while another workspace is registered.
void DynamicStress::setJointWorkspace(int i, JointWorkspace* ws)
{
    if (i >= 0 && i < kThreadSlots) {
        registeredWorkspaces[i] = ws;
    }
}

JointWorkspace* DynamicStress::getJointWorkspace(int i)
{
    if (i < 0 || i >= kThreadSlots) {
        return nullptr;
    }
    if (registeredWorkspaces[i]) {
        return registeredWorkspaces[i];
    }
    // No lock is taken, so the first use of an index must not run on two threads at once.
    // Different indices touch different slots.
    if (!fallbackWorkspaces[i]) {
        fallbackWorkspaces[i] = std::make_unique<JointWorkspace>();
    }
    return fallbackWorkspaces[i].get();
}

bool DynamicStress::attach(const MgcVector3& p, int count, PrivateHardBody* first, PrivateHardBody* second)
{
    // Checked before any field is written, which is what leaves a refused joint unchanged. Beyond
    // the sign test count has no effect: the two pointers decide how many ends there are.
    if ((!first && !second) || count < 0) {
        return false;
    }
    if (first && second) {
        pNode = first;
        cNode = second;
        // The transpose inverts the rotation, so rotation * pAnchor + position gives p back. With
        // an unrotated body at (10, 0, 0) and p = (12, 0, 0) the anchor is (2, 0, 0).
        pAnchor = first->dyn.rotation.Transpose() * (p - first->dyn.position);
        first->enableJoined();
        second->enableJoined();
    } else {
        cNode = first ? first : second;
        pNode = nullptr;
        pAnchor = p;
        cNode->enableJoined();
    }
    cAnchor = cNode->dyn.rotation.Transpose() * (p - cNode->dyn.position);
    activate();
    return true;
}

// Changes the two anchors only; the ends, their Joined state and the joint's flags stay as attach
// left them.
bool DynamicStress::setAnchors(const MgcVector3& p)
{
    if (!cNode) {
        return false;
    }
    pAnchor = pNode ? pNode->dyn.rotation.Transpose() * (p - pNode->dyn.position) : p;
    cAnchor = cNode->dyn.rotation.Transpose() * (p - cNode->dyn.position);
    return true;
}

MgcVector3 DynamicStress::getWorldPosition() const
{
    if (!cNode) {
        return pNode ? pNode->dyn.rotation * pAnchor + pNode->dyn.position : pAnchor;
    }
    const MgcVector3 a = pNode ? pNode->dyn.rotation * pAnchor + pNode->dyn.position : pAnchor;
    const MgcVector3 c = cNode->dyn.rotation * cAnchor + cNode->dyn.position;
    // The two anchors coincide right after attach and can drift apart as the bodies move. Anchors
    // at x = 1.0 and x = 1.2 give 1.1, so both ends use one common point.
    return (a + c) / 2.0;
}

MgcVector3 DynamicStress::getDirection() const
{
    if (!cNode || !pNode) {
        return MgcVector3(0.0, 0.0, 0.0);
    }
    MgcVector3 d = pNode->dyn.position - cNode->dyn.position;
    d.Unitize(MgcVector3::UNITIZE_TOLERANCE);
    return d;
}

// Solves K_o(r) J = uo - uOther at the joint point, with both sides multiplied by o's mass. For
// mass 2, r = 0 and a velocity difference of 3 the right-hand side is 6 and J = 6; applying -J
// changes o's velocity by -3, which closes the gap.
MgcMatrix3 DynamicStress::computeForceThread(const PrivateHardBody* o, int i) const
{
    MgcMatrix3 result;
    if (!o || !cNode || (o != cNode && o != pNode)) {
        return result;
    }
    JointWorkspace* ws = getJointWorkspace(i);
    if (!ws) {
        return result;
    }
    const int n = isTorsionEnabled() ? 6 : 3;
    DenseMatrix* A = nullptr;
    DenseVector* b = nullptr;
    DenseVector* x = nullptr;
    if (!ws->prepare(n, A, b, x)) {
        return result;
    }

    const PrivateHardBody* other = o == cNode ? pNode : cNode;
    const RBDynamics& so = o->threadDyn[i];
    // The mass comes from the live state while inertia and motion come from copy i. It only scales
    // the equations, so it does not change the J they define, but invMass must not be zero.
    const double m = 1.0 / o->dyn.invMass;
    const MgcVector3 P = getWorldPosition();
    const MgcVector3 r = P - so.position;

    const MgcVector3 uo = so.velocity + so.angularVelocity.Cross(P - so.position);
    MgcVector3 uOther;
    MgcVector3 wOther;
    if (other) {
        const RBDynamics& s2 = other->threadDyn[i];
        uOther = s2.velocity + s2.angularVelocity.Cross(P - s2.position);
        wOther = s2.angularVelocity;
    }
    const MgcVector3 linear = (uo - uOther) * m;
    const MgcVector3 angular = so.angularVelocity - wOther;
    // Nothing to correct, so no solve. The linear part is already multiplied by the mass here, the
    // angular part is not.
    if (belowTolerance(linear) && (n == 3 || belowTolerance(angular))) {
        return result;
    }
    for (int k = 0; k < 3; ++k) {
        (*b)[k] = linear[k];
    }
    if (n == 6) {
        const MgcVector3 scaled = angular * m;
        for (int k = 0; k < 3; ++k) {
            (*b)[3 + k] = scaled[k];
        }
    }

    A->setIdentity(1.0);
    const MgcMatrix3 skew = Mgc::SkewSymmetric(r);
    const MgcMatrix3 mInvI = so.invWorldInertia * m;
    // m K_o(r) = 1 - [r]x (m I^-1) [r]x
    const MgcMatrix3 identity(1, 0, 0, 0, 1, 0, 0, 0, 1);
    putBlock(A, 0, 0, identity - (skew * mInvI) * skew);
    if (n == 6) {
        // A spin w moves the joint point by w x r = -[r]x w, hence the minus here; the block below
        // it is the spin caused by r x J and has none.
        putBlock(A, 0, 3, -(skew * mInvI));
        putBlock(A, 3, 0, mInvI * skew);
        putBlock(A, 3, 3, mInvI);
    }
    if (!ws->solve(A, b, x)) {
        return result;
    }
    return resultFrom(x, n);
}

// A joint to a fixed world point has no pNode and gets no impulse here. With a static pNode only
// cNode is solved for, wholly on copy 0 and without the break energy. Otherwise the velocities are
// live but the levers and inertias are those of copy 0, so that copy has to be current.
MgcMatrix3 DynamicStress::computeForce() const
{
    if (!cNode || !pNode) {
        return MgcMatrix3();
    }
    if (pNode->isStatic()) {
        return computeForceThread(cNode, 0);
    }
    return solveTwoSided(0, pNode->dyn, cNode->dyn, breakEnergy);
}

MgcMatrix3 DynamicStress::computeForcePair(int i) const
{
    if (!cNode || !pNode || i < 0 || i >= kThreadSlots) {
        return MgcMatrix3();
    }
    if (pNode->isStatic()) {
        return computeForceThread(cNode, i);
    }
    return solveTwoSided(i, pNode->threadDyn[i], cNode->threadDyn[i], 0.0);
}

// Solves (K_C + K_P) J = uC - uP, scaled by s = mP mC. For masses 2 and 3, levers of zero and a
// difference of 1, s is 6, the diagonal 5 and J = 1.2. applyImpulses with k = 1 then changes cNode
// by -0.4 and pNode by +0.6, which together remove the difference.
MgcMatrix3 DynamicStress::solveTwoSided(int i, const RBDynamics& pl, const RBDynamics& cl, double energy) const
{
    MgcMatrix3 result;
    JointWorkspace* ws = getJointWorkspace(i);
    const int n = isTorsionEnabled() ? 6 : 3;
    DenseMatrix* A = nullptr;
    DenseVector* b = nullptr;
    DenseVector* x = nullptr;
    if (!ws || !ws->prepare(n, A, b, x)) {
        return result;
    }

    const double mP = 1.0 / pNode->dyn.invMass;
    const double mC = 1.0 / cNode->dyn.invMass;
    const double s = mP * mC;
    const MgcVector3 P = getWorldPosition();
    const RBDynamics& p0 = pNode->threadDyn[i];
    const RBDynamics& c0 = cNode->threadDyn[i];
    const MgcVector3 rP = P - p0.position;
    const MgcVector3 rC = P - c0.position;

    // The break energy adds a separating velocity E d to each end.
    const MgcVector3 d = getDirection();
    // Since d points from cNode to pNode, the two terms together put -2 E d into uC - uP. Ends at
    // rest with E = 0.5 and d = (1, 0, 0) give (-1, 0, 0).
    const MgcVector3 uP = pl.velocity + pl.angularVelocity.Cross(P - pl.position) + d * energy;
    const MgcVector3 uC = cl.velocity + cl.angularVelocity.Cross(P - cl.position) - d * energy;
    const MgcVector3 linear = (uC - uP) * s;
    // Taken from the copies even when pl and cl are the live states, unlike the linear error
    // above.
    const MgcVector3 angular = c0.angularVelocity - p0.angularVelocity;
    if (belowTolerance(linear) && (n == 3 || belowTolerance(angular))) {
        return result;
    }
    for (int k = 0; k < 3; ++k) {
        (*b)[k] = linear[k];
    }
    if (n == 6) {
        const MgcVector3 scaled = angular * s;
        for (int k = 0; k < 3; ++k) {
            (*b)[3 + k] = scaled[k];
        }
    }

    A->setIdentity(1.0);
    const MgcMatrix3 skewC = Mgc::SkewSymmetric(rC);
    const MgcMatrix3 skewP = Mgc::SkewSymmetric(rP);
    const MgcMatrix3 sInvIC = c0.invWorldInertia * s;
    const MgcMatrix3 sInvIP = p0.invWorldInertia * s;
    // Equals mP + mC, as s cancels one mass in each term.
    const double massTerm = s * (cNode->dyn.invMass + pNode->dyn.invMass);
    const MgcMatrix3 diagonal(massTerm, 0, 0, 0, massTerm, 0, 0, 0, massTerm);
    putBlock(A, 0, 0, diagonal - (skewC * sInvIC) * skewC - (skewP * sInvIP) * skewP);
    if (n == 6) {
        putBlock(A, 0, 3, -(skewC * sInvIC + skewP * sInvIP));
        putBlock(A, 3, 0, sInvIC * skewC + sInvIP * skewP);
        putBlock(A, 3, 3, sInvIC + sInvIP);
    }
    if (!ws->solve(A, b, x)) {
        return result;
    }
    return resultFrom(x, n);
}

// The signs match solveTwoSided: cNode gets the negative and pNode the positive. P is taken from
// the live state, so changing the copies does not move it between the two calls.
void DynamicStress::applyImpulses(const MgcMatrix3& imp, double k, int i) const
{
    if (i < 0 || i >= kThreadSlots) {
        return;
    }
    const MgcVector3 P = getWorldPosition();
    const MgcVector3 J = MgcVector3(imp[0]) * k;
    const MgcVector3 T = MgcVector3(imp[1]) * k;
    // The tolerance applies after scaling by k, and to J and T separately, so a negligible J does
    // not suppress T.
    if (J.Length() > zyk::kTolerance) {
        if (cNode) {
            cNode->applyImpulseThread(-J, P, i);
        }
        if (pNode) {
            pNode->applyImpulseThread(J, P, i);
        }
    }
    if (T.Length() > zyk::kTolerance) {
        if (cNode) {
            RBDynamics& c = cNode->threadDyn[i];
            // The momentum is changed first and the spin derived from it, so the two stay
            // consistent in the copy.
            c.angularMomentum -= T;
            c.angularVelocity = c.invWorldInertia * c.angularMomentum;
        }
        if (pNode) {
            RBDynamics& p = pNode->threadDyn[i];
            p.angularMomentum += T;
            p.angularVelocity = p.invWorldInertia * p.angularMomentum;
        }
    }
}

// Here o takes the negative whichever end it is, unlike pNode in applyImpulses. That fits
// computeForceThread, whose result is already signed for the end it was asked about.
void DynamicStress::applyImpulseToBody(const MgcMatrix3& imp, PrivateHardBody* o, double k, int i) const
{
    if (!o || i < 0 || i >= kThreadSlots) {
        return;
    }
    const MgcVector3 P = getWorldPosition();
    const MgcVector3 J = MgcVector3(imp[0]) * k;
    const MgcVector3 T = MgcVector3(imp[1]) * k;
    if (J.Length() > zyk::kTolerance) {
        o->applyImpulseThread(-J, P, i);
    }
    if (T.Length() > zyk::kTolerance) {
        RBDynamics& s = o->threadDyn[i];
        s.angularMomentum -= T;
        s.angularVelocity = s.invWorldInertia * s.angularMomentum;
    }
}
