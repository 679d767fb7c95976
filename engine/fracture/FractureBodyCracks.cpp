// Crack propagation through a fracture body's joint graph. Every test runs on
// the fragments' trial state copies (threadDyn), never on their live states:
// a joint works out the impulse that would hold its far end, and breaks when
// the velocity change that impulse means reaches its tolerance; otherwise the
// far end takes the impulse and the test spreads on.

#include "engine/fracture/FractureBody.h"

#include "engine/bodies/PrivateHardBody.h"
#include "engine/fracture/DynamicStress.h"
#include "geometry/math/Constants.h"

#include <initializer_list>
#include <vector>

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {

// Angular velocity changes count at a tenth of the angular impulse's effect.
constexpr double kAngularShare = 0.1;
// No incoming tolerance (the largest single-precision value).
constexpr double kNoTolerance = zyk::kFloatMax;

PrivateHardBody* otherEnd(const DynamicStress* j, const PrivateHardBody* b)
{
    return j->getCNode() == b ? j->getPNode() : j->getCNode();
}

bool anyJointHasEnd(const FractureBody::JointList& list, const HardBody* b)
{
    for (auto* node = list.sentinel->next; node; node = node->next) {
        if (node->value && (node->value->getCNode() == b || node->value->getPNode() == b)) {
            return true;
        }
    }
    return false;
}

// Takes the joint out of a fragment's own list; the fragment stays joined
// while it lists other joints.
void unlinkFromEnd(PrivateHardBody* end, DynamicStress* j)
{
    if (!end || !end->joints.contains(j)) {
        return;
    }
    end->joints.remove(j);
    end->jointCount = end->joints.count;
    end->jointCursor = nullptr;
    end->jointIterating = 0;
    if (end->joints.count == 0) {
        end->disableJoined();
    }
}

}  // namespace

void FractureBody::setPropagationType(int t)
{
    propagationType = t == 0 ? 0 : (t == 1 ? 1 : 2);
    for (auto* node = childFBodies.sentinel->next; node; node = node->next) {
        if (node->value && node->value != this) {
            node->value->setPropagationType(t);
        }
    }
}

void FractureBody::clearProcessed()
{
    for (auto* node = jointBodies.sentinel->next; node; node = node->next) {
        node->value->disableProcessed();
        if (PrivateHardBody* f = asFragment(node->value)) {
            f->threadDyn[0] = f->dyn;
        }
    }
    for (auto* node = activeJoints.sentinel->next; node; node = node->next) {
        node->value->disableProcessed();
    }
}

void FractureBody::clearMarksOfThread(int i)
{
    if (i < 0 || i >= kThreadSlots) {
        return;
    }
    for (auto* node = jointBodies.sentinel->next; node; node = node->next) {
        node->value->disableProcessedThread(i);
        if (PrivateHardBody* f = asFragment(node->value)) {
            f->threadDyn[i] = f->dyn;
        }
    }
    ++crackCount;
    for (auto* node = activeJoints.sentinel->next; node; node = node->next) {
        node->value->disableProcessedThread(i);
    }
}

namespace {

// The break test shared by both variants; `processed(o)` tells whether the
// far end was already visited by this propagation. Returns whether the joint
// was tested (reached the mechanics).
template <class Processed>
void testOneJoint(FractureBody& fb, PrivateHardBody* body, DynamicStress* joint, int i, double x, Processed processed)
{
    PrivateHardBody* o = otherEnd(joint, body);
    if (!o) {
        return;
    }
    const double tau2 = joint->get_break_tolerance() * joint->get_break_tolerance();
    bool breaks = false;
    if (o->isStatic()) {
        const MgcMatrix3 imp = joint->computeForceThread(body, i);
        const MgcVector3 dv = MgcVector3(imp[0]) * body->dyn.invMass;
        const MgcVector3 dw = (body->threadDyn[i].invWorldInertia * MgcVector3(imp[1])) * kAngularShare;
        breaks = dv.SquaredLength() >= tau2 || dw.SquaredLength() >= tau2;
    } else {
        const MgcMatrix3 imp = joint->computeForceThread(o, i);
        const MgcVector3 dv = MgcVector3(imp[0]) * o->dyn.invMass;
        const MgcVector3 dw = (o->threadDyn[i].invWorldInertia * MgcVector3(imp[1])) * kAngularShare;
        breaks = (x > tau2 && dv.SquaredLength() >= tau2) || dw.SquaredLength() >= tau2;
        if (breaks) {
            if (joint->getBreakEnergy() > zyk::kTolerance && !processed(o)) {
                joint->applyImpulses(imp, -joint->getBreakEnergy(), i);
            }
        } else if ((dv.SquaredLength() >= zyk::kTolerance || dw.SquaredLength() >= zyk::kTolerance) && !processed(o)) {
            joint->applyImpulseToBody(imp, o, 1.0, i);
        }
    }
    if (breaks) {
        joint->deActivate();
        ++fb.pendingBreakCount;
    }
}

}  // namespace

void FractureBody::testJointBreak(PrivateHardBody* body, DynamicStress* joint, double x)
{
    if (!body || !joint) {
        return;
    }
    if (!joint->isBreakableByForce() || !joint->isActive() || joint->isProcessed()) {
        return;
    }
    testOneJoint(*this, body, joint, 0, x, [](const PrivateHardBody* o) { return o->isProcessed(); });
    joint->enableProcessed();
}

void FractureBody::testJointBreakThread(PrivateHardBody* body, DynamicStress* joint, int i, double x)
{
    if (!body || !joint || i < 0 || i >= kThreadSlots) {
        return;
    }
    if (!joint->isBreakableByForce() || joint->isBreakableByFrame() || joint->isProcessedThread(i)) {
        return;
    }
    testOneJoint(*this, body, joint, i, x, [i](const PrivateHardBody* o) { return o->isProcessedThread(i); });
    joint->enableProcessedThread(i);
}

void FractureBody::propagateCrack(PrivateHardBody* body, double x)
{
    if (!body || body->isProcessed()) {
        return;
    }
    body->enableProcessed();
    if (body->jointIterating) {
        return;
    }
    body->jointIterating = 1;
    for (body->jointCursor = body->joints.sentinel->next; body->jointCursor;
         body->jointCursor = body->jointCursor->next) {
        testJointBreak(body, body->jointCursor->value, x);
    }
    if (propagationType != PROP_LOCAL) {
        // A local cursor: the recursion walks the neighbours' own cursors.
        for (auto* node = body->joints.sentinel->next; node; node = node->next) {
            DynamicStress* j = node->value;
            PrivateHardBody* o = j ? otherEnd(j, body) : nullptr;
            if (o && !o->isStatic()) {
                propagateCrack(o, j->get_break_tolerance() * j->get_break_tolerance());
            }
        }
    }
    body->jointCursor = nullptr;
    body->jointIterating = 0;
}

void FractureBody::propagateCracksOfThread(PrivateHardBody* body, int i, double x)
{
    if (!body || i < 0 || i >= kThreadSlots || body->isProcessedThread(i)) {
        return;
    }
    body->enableProcessedThread(i);
    for (auto* node = body->joints.sentinel->next; node && node->value; node = node->next) {
        testJointBreakThread(body, node->value, i, x);
    }
    if (propagationType == PROP_LOCAL || crackCount > maxCracks) {
        return;
    }
    for (auto* node = body->joints.sentinel->next; node && node->value; node = node->next) {
        DynamicStress* j = node->value;
        PrivateHardBody* o = otherEnd(j, body);
        if (o && !o->isStatic()) {
            propagateCracksOfThread(o, i, j->get_break_tolerance() * j->get_break_tolerance());
        }
    }
}

void FractureBody::breakJoint(DynamicStress* joint)
{
    if (!joint) {
        return;
    }
    saveDynamics();
    const MgcMatrix3 imp = joint->computeForce();
    joint->applyImpulses(imp, -1.0, 0);
    clearProcessed();
    propagateCrack(joint->getCNode(), kNoTolerance);
    propagateCrack(joint->getPNode(), kNoTolerance);
    restoreDynamics();
}

void FractureBody::removeJoint(DynamicStress* joint)
{
    if (!joint) {
        return;
    }
    bool held = true;
    if (deactivatedJoints.contains(joint)) {
        joint->deActivate();
        deactivatedJoints.remove(joint);
        if (pendingBreakCount > 0) {
            --pendingBreakCount;
        }
    } else if (releasedJoints.contains(joint)) {
        joint->deActivate();
        releasedJoints.remove(joint);
    } else if (activeJoints.contains(joint)) {
        joint->deActivate();
        activeJoints.remove(joint);
    } else {
        held = false;
    }
    // A joint this body held stays owned by it; any other stays its caller's.
    if (held && !removedJoints.contains(joint)) {
        removedJoints.push(joint);
    }
    // A joint handed to a part in a split is held by that part too: it
    // leaves the part, or the part would count it broken at its next split
    // and keep ends that no joint holds any more.
    for (auto* node = childFBodies.sentinel->next; node; node = node->next) {
        FractureBody* child = node->value;
        if (child && child != this && child->holdsJoint(joint)) {
            child->removeJoint(joint);
        }
    }
    // The joint leaves both ends too, so that nothing walks it any more.
    unlinkFromEnd(joint->getPNode(), joint);
    unlinkFromEnd(joint->getCNode(), joint);
    for (PrivateHardBody* end : {joint->getPNode(), joint->getCNode()}) {
        if (end && !anyJointHasEnd(activeJoints, end) && !anyJointHasEnd(deactivatedJoints, end) &&
            !anyJointHasEnd(releasedJoints, end)) {
            removeJointBody(end);
        }
    }
}

bool FractureBody::holdsJoint(const DynamicStress* joint) const
{
    auto listed = [joint](const JointList& list) {
        for (auto* node = list.sentinel->next; node; node = node->next) {
            if (node->value == joint) {
                return true;
            }
        }
        return false;
    };
    if (listed(activeJoints) || listed(deactivatedJoints) || listed(releasedJoints)) {
        return true;
    }
    for (auto* node = childFBodies.sentinel->next; node; node = node->next) {
        if (node->value && node->value != this && node->value->holdsJoint(joint)) {
            return true;
        }
    }
    return false;
}

void FractureBody::removeJointBody(HardBody* body)
{
    if (!body) {
        return;
    }
    auto detach = [](HardBody* b) {
        if (PrivateHardBody* f = asFragment(b)) {
            f->clearJoints();
        }
        b->disableJoined();
        b->parent = nullptr;
    };
    if (jointBodies.contains(body)) {
        body->deActivate();
        jointBodies.remove(body);
        for (JointList* list : {&activeJoints, &deactivatedJoints}) {
            while (DynamicStress* j = [&]() -> DynamicStress* {
                for (auto* node = list->sentinel->next; node; node = node->next) {
                    if (node->value->getCNode() == body || node->value->getPNode() == body) {
                        return node->value;
                    }
                }
                return nullptr;
            }()) {
                j->deActivate();
                removeJoint(j);
            }
        }
        detach(body);
    } else if (disconnectedBodies.contains(body)) {
        body->deActivate();
        disconnectedBodies.remove(body);
        detach(body);
    } else {
        for (auto* node = childFBodies.sentinel->next; node; node = node->next) {
            if (node->value && node->value != this) {
                node->value->removeJointBody(body);
            }
        }
        reclaimJointsRemovedBelow();
    }
    dropReleasedJointsOf(body);
}

void FractureBody::dropReleasedJointsOf(HardBody* body)
{
    // Not through removeJoint: the other end keeps its place (a loose body
    // stays in the world as it is) even when no other joint holds it.
    for (auto* node = releasedJoints.sentinel->next; node;) {
        DynamicStress* j = node->value;
        node = node->next;
        if (j->getCNode() != body && j->getPNode() != body) {
            continue;
        }
        if (!removedJoints.contains(j) && !removedJoints.push(j)) {
            continue;  // no node: it stays released (the lists own it)
        }
        releasedJoints.remove(j);
        j->deActivate();
        unlinkFromEnd(j->getPNode(), j);
        unlinkFromEnd(j->getCNode(), j);
    }
}

namespace {

void collectRemovedBelow(const FractureBody& body, std::vector<DynamicStress*>& removed)
{
    for (auto* node = body.childFBodies.sentinel->next; node; node = node->next) {
        const FractureBody* child = node->value;
        if (!child || child == &body) {
            continue;
        }
        for (auto* j = child->removedJoints.sentinel->next; j; j = j->next) {
            removed.push_back(j->value);
        }
        collectRemovedBelow(*child, removed);
    }
}

}  // namespace

void FractureBody::reclaimJointsRemovedBelow()
{
    std::vector<DynamicStress*> removed;
    collectRemovedBelow(*this, removed);
    for (DynamicStress* j : removed) {
        if (!releasedJoints.contains(j)) {
            continue;
        }
        // Without a node for the removed list the joint stays released (the
        // lists own it): a reset then holds it again, as before the removal.
        if (removedJoints.contains(j) || removedJoints.push(j)) {
            releasedJoints.remove(j);
        }
    }
}

void FractureBody::deActivateBodyJoints(HardBody* body)
{
    PrivateHardBody* f = asFragment(body);
    if (!f) {
        return;
    }
    // deActivateJoint never touches the fragment's own list, so the walk is safe.
    for (f->jointCursor = f->joints.sentinel->next; f->jointCursor; f->jointCursor = f->jointCursor->next) {
        deActivateJoint(f->jointCursor->value);
    }
}

namespace {

bool isOpen(const DynamicStress* j)
{
    return j && j->isActive() && !j->isProcessed();
}

}  // namespace

double FractureBody::meanOpenJointTolerance(const PrivateHardBody* body) const
{
    if (!body) {
        return 0.0;
    }
    double sum = 0.0;
    int open = 0;
    for (auto* node = body->joints.sentinel->next; node; node = node->next) {
        if (isOpen(node->value)) {
            sum += node->value->get_break_tolerance();
            ++open;
        }
    }
    // Without an open joint there is no mean; 0 rather than 0/0.
    return open > 0 ? sum / double(open) : 0.0;
}

void FractureBody::setOpenJointTolerances(PrivateHardBody* body, double tolerance, bool markProcessed)
{
    if (!body) {
        return;
    }
    for (auto* node = body->joints.sentinel->next; node; node = node->next) {
        DynamicStress* j = node->value;
        if (isOpen(j)) {
            j->set_break_tolerance(tolerance);
            if (markProcessed) {
                j->enableProcessed();
            }
        }
    }
}

void FractureBody::equaliseOpenJointTolerances(PrivateHardBody* body)
{
    if (!body) {
        return;
    }
    setOpenJointTolerances(body, meanOpenJointTolerance(body), true);
    body->enableProcessed();
}

void FractureBody::breakLastOpenJoints(PrivateHardBody* body)
{
    if (!body || body->isProcessed()) {
        return;
    }
    body->enableProcessed();
    DynamicStress* last = nullptr;
    for (auto* node = body->joints.sentinel->next; node; node = node->next) {
        DynamicStress* j = node->value;
        if (isOpen(j)) {
            j->enableProcessed();
            last = j;
        }
    }
    if (last) {
        last->deActivate();
        ++pendingBreakCount;
    }
    for (auto* node = body->joints.sentinel->next; node; node = node->next) {
        DynamicStress* j = node->value;
        PrivateHardBody* o = j ? otherEnd(j, body) : nullptr;
        if (o && !o->isStatic()) {
            breakLastOpenJoints(o);
        }
    }
}
