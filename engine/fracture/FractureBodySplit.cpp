// What a fracture body is made of: initialisation from its fragments, the box
// tree over them, the split into loose fragments and child fracture bodies
// after joints broke, and secondary cracks along the tree's halves.

#include "engine/fracture/FractureBody.h"

#include "engine/bodies/PrivateHardBody.h"
#include "engine/collision/BoxTree.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureSplitSteps.h"
#include "engine/fracture/FractureSplitUndo.h"
#include "geometry/math/Constants.h"
#include "geometry/math/TraceMessage.h"
#include "geometry/mesh/BoxMesh.h"
#include "geometry/queries/Containment.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <vector>

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace fracture_split {

// A null b matches a joint that lacks an end, so callers that may hold a missing end test it for
// null first, as collectConnectedGroup does.
bool hasEnd(const DynamicStress* j, const HardBody* b)
{
    return j->getCNode() == b || j->getPNode() == b;
}

// The body's own list of joints is emptied here, but the fracture body's lists are left as they
// are: moving b from jointBodies to disconnectedBodies is the caller's step.
void cutLoose(HardBody* b)
{
    if (PrivateHardBody* f = asFragment(b)) {
        f->clearJoints();
    }
    b->disableJoined();
    b->parent = nullptr;
}

void requireListed(bool inserted)
{
    if (!inserted) {
        throw std::bad_alloc();
    }
}

}  // namespace fracture_split

// Derives the body's box, pose, averaged coefficients and motion from the fragments in
// jointBodies. The order matters: the box and the sums are taken in world space around the centre
// of mass c, then the pose is set, then the inertia, and the velocities and the local box follow
// from those. An empty body is deactivated and false comes back.
bool FractureBody::initFromJointBodies()
{
    if (jointBodies.count == 0) {
        deActivate();
        return false;
    }
    const int32_t n = jointBodies.count;
    // Eight box corners per fragment, stored one fragment after another: with 3 fragments there
    // are 24 points and the third one fills 16 to 23.
    std::vector<MgcVector3> corners(size_t(n) * 8);
    // A table that does not cover exactly the current fragments is refilled.
    bool fillTable = massRatios == nullptr || massRatioCount != n;
    for (auto* node = jointBodies.sentinel->next; node && !fillTable; node = node->next) {
        double ratio = 0.0;
        fillTable = !getMassRatio(node->value, ratio);
    }

    MgcVector3 c;
    computeCenterOfMass(c);
    if (fillTable) {
        fillMassRatios();
    }

    int32_t i = 0;
    for (auto* node = jointBodies.sentinel->next; node; node = node->next, ++i) {
        const ZYKbox& box = node->value->computeBbox();
        computeBoxCorners(box, &corners[size_t(i) * 8]);
    }
    bbox = containOrientedBox(unsigned(corners.size()), corners.data());
    info.localCentre = bbox.center;
    // The box's extents are half lengths, so they are doubled here and the radius is half the full
    // diagonal. Half lengths 1, 2, 2 give extents 2, 4, 4 with length 6, so halfSize and radius
    // are 3.
    info.extents = MgcVector3(2.0 * bbox.extents[0], 2.0 * bbox.extents[1], 2.0 * bbox.extents[2]);
    info.setRotation(bbox.axes);
    info.scale = MgcVector3(1.0, 1.0, 1.0);
    info.halfSize = info.extents.Length() / 2.0;
    info.radius = info.halfSize;

    restitutionCoeff = 0.0;
    frictionCoeff = 0.0;
    airDampingCoeff = 0.0;
    airDampingCoeff2 = 0.0;
    dyn.angularMomentum = MgcVector3(0.0, 0.0, 0.0);
    MgcVector3 momentum;
    const MgcMatrix3 R = RBDynamics::identity();
    for (auto* node = jointBodies.sentinel->next; node; node = node->next) {
        HardBody* b = node->value;
        // The compound's frame seen from the fragment: its rotation, then its centre c. For an
        // unrotated fragment at (2, 0, 0) and c at the origin, transPivotCm is (-2, 0, 0).
        b->matrixPivotCm = b->dyn.rotation.TransposeTimes(R);
        b->transPivotCm = b->dyn.rotation.Transpose() * (c - b->dyn.position);
        restitutionCoeff += b->restitutionCoeff;
        frictionCoeff += b->frictionCoeff;
        airDampingCoeff += b->airDampingCoeff;
        airDampingCoeff2 += b->airDampingCoeff2;
        // The mass is the reciprocal of invMass, so a fragment must come with a non-zero invMass.
        const double m = 1.0 / b->dyn.invMass;
        momentum += b->dyn.velocity * m;
        // Angular momentum about c: the part from the fragment's travel past c plus its own spin.
        // Mass 2 at offset (1, 0, 0) with velocity (0, 3, 0) adds (0, 0, 6) to its spin.
        dyn.angularMomentum += (b->dyn.position - c).Cross(b->dyn.velocity) * m + b->dyn.angularMomentum;
    }
    // Plain means over the fragments, not weighted by mass: friction 0.2 and 0.6 give 0.4 whatever
    // the fragments weigh.
    restitutionCoeff /= double(n);
    frictionCoeff /= double(n);
    airDampingCoeff /= double(n);
    airDampingCoeff2 /= double(n);

    setOrientation(R);
    setPosition(c);

    // The inertia must be ready before the velocities: M and invWorldInertia, read just below,
    // turn the summed momenta into the velocities of one rigid body.
    computeInertia();
    const double M = 1.0 / dyn.invMass;
    dyn.velocity = momentum / M;
    dyn.angularVelocity = dyn.invWorldInertia * dyn.angularMomentum;
    setAngularVelocity(dyn.angularVelocity);
    dyn.forces = MgcVector3(0.0, 0.0, 0.0);
    dyn.torques = MgcVector3(0.0, 0.0, 0.0);
    lastDyn = dyn;

    // Until now the box was held in world space. It is brought into the body's frame here, which
    // needs the position and rotation set above: box centre (5, 0, 0) with c at (4, 0, 0) becomes
    // (1, 0, 0).
    info.localCentre = dyn.rotation.Transpose() * (info.localCentre - dyn.position);
    info.setRotation(dyn.rotation.TransposeTimes(info.localFrame));

    // A set first-hit flag makes the body static whatever its fragments are. Without it, one
    // static fragment is enough to make the whole body static.
    if (isFirstHit(false)) {
        enableStatic();
    } else {
        bool anyStatic = false;
        for (auto* node = jointBodies.sentinel->next; node; node = node->next) {
            anyStatic = anyStatic || node->value->isStatic();
        }
        if (anyStatic) {
            enableStatic();
        } else {
            disableStatic();
        }
    }
    activate();
    traceMessage(this, "init %s mass %g", info.name, M);
    return true;
}

// The mass ratios are dropped before initFromJointBodies, which checks the table against the
// fragments and refills it. The tree's result is not passed on: the value returned tells only
// whether the body has fragments.
bool FractureBody::rebuild()
{
    freeMassRatios();
    buildTreeMesh();
    return initFromJointBodies();
}

// Replaces the old tree. Afterwards treeMesh is either a fully built tree or null, as both failure
// paths leave it null, so later code can test the pointer alone.
bool FractureBody::buildTreeMesh()
{
    if (treeMesh) {
        treeMesh->release();
        delete treeMesh;
        treeMesh = nullptr;
    }
    treeMesh = new (std::nothrow) Binary_Tree<BVbox>();
    if (!treeMesh) {
        return false;
    }
    if (!treeMesh->build(jointBodies)) {
        treeMesh->release();
        delete treeMesh;
        treeMesh = nullptr;
        return false;
    }
    treeMesh->transform(treeMesh->root, MgcVector3(0.0, 0.0, 0.0), RBDynamics::identity(), MgcVector3(1.0, 1.0, 1.0));
    return true;
}

// The level is read, not changed, and group numbering starts at 1. Without a tree nothing is
// labelled.
void FractureBody::assignTreeGroups(unsigned* level)
{
    if (!treeMesh || !treeMesh->root || !level) {
        return;
    }
    int32_t group = 1;
    treeMesh->assignLeafGroups(treeMesh->root, int32_t(*level), group);
}

// Gives the active joints that have a child end a tolerance from the global threshold, scaled by
// acrossShare where the ends' bodyId differ. With threshold 500 and share 0.01 a joint across gets
// a cap of 5: under keepLower a tolerance of 8 drops to 5 and one of 3 stays, while without
// keepLower 3 rises to 5. Returns the cap of the last joint that got this far, or 0 if none did.
double FractureBody::setSecondaryTolerances(double acrossShare, bool keepLower)
{
    double cap = 0.0;
    for (auto* node = activeJoints.sentinel->next; node; node = node->next) {
        DynamicStress* j = node->value;
        if (!j->isActive() || !j->getCNode()) {
            continue;
        }
        PrivateHardBody* a = j->getCNode();
        PrivateHardBody* b = j->getPNode();
        if (a->isStatic() || (b && b->isStatic())) {
            // With tolerance zero, a force-breakable joint on a static fragment gives way to any
            // non-zero force in breakOverloadedJoints.
            j->set_break_tolerance(0.0);
            continue;
        }
        cap = globalStressThreshold;
        // A joint without a parent end has no second half to compare, so it keeps the full
        // threshold as its cap.
        if (b && a->info.bodyId != b->info.bodyId) {
            cap *= acrossShare;
        }
        if (!keepLower || cap < j->get_break_tolerance()) {
            j->set_break_tolerance(cap);
        }
    }
    return cap;
}

// The tree is built anew so that it matches the current fragments. Depth 0 means there are no
// halves to tell apart, and then no labels are given.
bool FractureBody::labelTreeGroups()
{
    buildTreeMesh();
    if (!treeMesh || treeMesh->depth == 0) {
        return false;
    }
    unsigned level = 1;
    assignTreeGroups(&level);
    return true;
}

// Runs one split as a transaction. True means that the pass finished, not that something came
// apart: a body still held together as one group returns true as well.
bool FractureBody::splitConnectedGroups()
{
    if (deactivatedJoints.count == 0) {
        return false;
    }
    // Joints that crack propagation broke since the last pass over the list
    // (their active bit cleared, still in activeJoints: the host's frame
    // break propagates a crack and splits at once) are broken joints too.
    // Left where they are they would join groups, be held again by a child
    // and give a fragment already cut loose a second place in that child.
    removeDeactivatedJointsFromActiveList();
    // A split finishes or leaves the body as it was: memory that runs out
    // half-way (a list node, a child body, a child's tables) puts back the
    // state recorded here, and the split is tried again at the next step.
    FractureSplitUndo undo;
    // The record has its own try block: when it fails the body is still unchanged, and restoring
    // from a half-made record would lose list entries.
    try {
        undo.record(*this);
    } catch (const std::bad_alloc&) {
        return false;
    }
    try {
        splitIntoGroups();
    } catch (const std::bad_alloc&) {
        // The undo also refills deactivatedJoints, so the next call gets past the empty-list test
        // and tries again.
        undo.restore(*this);
        traceMessage(this, "split of %s undone: out of memory", info.name);
        return false;
    }
    return true;
}

// The list must come in empty, since insertion starts right behind its sentinel. It has to be
// taken before retireDeactivatedJoints empties the source list.
void FractureBody::collectPushingJoints(JointList& pushing) const
{
    // In the deactivated list's order (pushes reverse, so append).
    JointList::Node* tail = pushing.sentinel;
    for (auto* node = deactivatedJoints.sentinel->next; node; node = node->next) {
        if (node->value->getBreakEnergy() > zyk::kTolerance) {
            fracture_split::requireListed(pushing.insertAfter(node->value, tail));
            tail = tail->next;
        }
    }
}

DynamicStress* fracture_split::firstJointEndingAt(const FractureBody::JointList& joints, const HardBody* b)
{
    for (auto* node = joints.sentinel->next; node; node = node->next) {
        if (fracture_split::hasEnd(node->value, b)) {
            return node->value;
        }
    }
    return nullptr;
}

// Gives a part the velocity its place had in the rigid compound, v + w x r, then adds the pushes.
// With v (1, 0, 0), w (0, 0, 2) and offset (3, 0, 0) the part leaves at (1, 6, 0). Setting the
// velocity after the pushes would overwrite what they gave.
void FractureBody::giveReleaseMotion(HardBody* b, const JointList& pushing)
{
    if (b->isStatic()) {
        return;
    }
    b->setVelocity(dyn.velocity + dyn.angularVelocity.Cross(b->dyn.position - dyn.position));
    b->setAngularVelocity(dyn.angularVelocity);
    // Every pushing joint pushes both its ends, equally and oppositely: a
    // body taking only the first of its joints' pushes while its neighbours
    // took theirs would leave the parts with momentum of their own.
    for (auto* node = pushing.sentinel->next; node; node = node->next) {
        if (fracture_split::hasEnd(node->value, b)) {
            b->ApplyBreakEnergy(node->value);
        }
    }
}

// Taking b out of jointBodies is also what ends the caller's loop, which keeps reading the head of
// that list. If the push throws, b is in neither list until the undo puts it back.
void FractureBody::releaseToLoose(HardBody* b, const JointList& pushing)
{
    jointBodies.remove(b);
    fracture_split::requireListed(disconnectedBodies.push(b));
    giveReleaseMotion(b, pushing);
}

// Moves the first active joint and whatever connects to it through shared fragments from
// activeJoints to the group. activeJoints must hold a joint and the group must be empty. Sweeps
// repeat until one moves nothing: for joints A-B, C-D, B-C the first sweep takes B-C, and the
// second finds C-D through C.
void FractureBody::collectConnectedGroup(JointList& group)
{
    JointList::Node* tail = group.sentinel;
    auto moveToGroup = [&](JointList::Node* node) {
        DynamicStress* j = node->value;
        activeJoints.remove(j);
        fracture_split::requireListed(group.insertAfter(j, tail));
        tail = tail->next;
    };
    moveToGroup(activeJoints.sentinel->next);
    bool moved = true;
    while (moved) {
        moved = false;
        for (auto* node = activeJoints.sentinel->next; node;) {
            // The successor is read first because moveToGroup removes this node from the list.
            auto* next = node->next;
            DynamicStress* t = node->value;
            bool touches = false;
            for (auto* g = group.sentinel->next; g && !touches; g = g->next) {
                // Missing ends are skipped: hasEnd would match them with the missing end of
                // another joint and tie unrelated groups together.
                touches = (t->getPNode() && fracture_split::hasEnd(g->value, t->getPNode())) ||
                          (t->getCNode() && fracture_split::hasEnd(g->value, t->getCNode()));
            }
            if (touches) {
                moveToGroup(node);
                moved = true;
            }
            node = next;
        }
    }
}

// Turns a connected group into a child body with this body's motion, and leaves the group empty
// for the next one. The unique_ptr holds the child until childFBodies has it. An allocation
// failure before that destroys the child here, a later one leaves it to the undo, which deletes
// it.
FractureBody* FractureBody::splitOffChild(JointList& group, const JointList& pushing)
{
    std::unique_ptr<FractureBody> made(new FractureBody());
    FractureBody* child = made.get();
    for (auto* g = group.sentinel->next; g; g = g->next) {
        DynamicStress* j = g->value;
        for (PrivateHardBody* end : {j->getPNode(), j->getCNode()}) {
            // The parent test lets a fragment shared by several joints of the group be moved once,
            // so that joints already entered for it are not cleared by the next joint.
            if (end && end->parent == this) {
                jointBodies.remove(end);
                end->clearJoints();
            }
        }
        fracture_split::requireListed(child->addJoint(j));
        // The joint goes on the parent's releasedJoints as well, since the joints stay owned by
        // this body and not by the child.
        fracture_split::requireListed(releasedJoints.push(j));
    }
    group.clear();

    // Name: parent name, "_" and splitCount + 1; "splitted" when that
    // would not fit in 255 characters.
    char suffix[16];
    const int digits = std::snprintf(suffix, sizeof(suffix), "%d", splitCount + 1);
    const size_t parentLength = std::strlen(info.name);
    // The buffer starts zeroed, which ends the name. Parent "wall" with splitCount 2 gives
    // "wall_3". With a one-digit suffix a parent name of 253 characters still fits, as 253 + 1 + 1
    // = 255, and one of 254 does not.
    if (parentLength < size_t(255 - digits)) {
        char childName[HardBodyInfo::kNameCapacity] = {};
        std::memcpy(childName, info.name, parentLength);
        childName[parentLength] = '_';
        std::memcpy(childName + parentLength + 1, suffix, size_t(digits));
        child->info.setName(childName);
    } else {
        child->info.setName("splitted");
    }
    child->info.index = info.index;
    fracture_split::requireListed(childFBodies.push(child));
    made.release();
    child->initFromJointBodies();

    const MgcVector3& x = dyn.position;
    const MgcVector3& w = dyn.angularVelocity;
    // This replaces the velocities initFromJointBodies summed from the fragments, and it must
    // follow that call because it reads the child's new centre.
    child->setVelocity(dyn.velocity + w.Cross(child->dyn.position - x));
    child->setAngularVelocity(w);
    child->propagationType = propagationType == PROP_CONTINUOUS ? 0 : (propagationType == PROP_LOCAL ? 1 : 2);
    child->globalStressThreshold = globalStressThreshold;
    child->randomThreshold = randomThreshold;
    child->secImpactsCount = secImpactsCount;
    child->secImpactsMass = secImpactsMass;
    if (isSecImpacts()) {
        child->enableSecImpacts();
    }
    // The push of every pushing joint with one end in the child (a joint
    // with both ends inside pushes the child both ways: not at all).
    for (auto* node = pushing.sentinel->next; node; node = node->next) {
        DynamicStress* j = node->value;
        if (child->hasJointBody(j->getCNode()) != child->hasJointBody(j->getPNode())) {
            child->ApplyBreakEnergy(j);
        }
    }
    // Counted after the name is made, so the next child gets the next number. A non-zero count
    // also tells splitIntoGroups that the body has come apart before.
    ++splitCount;
    traceMessage(this, "child %s with %u fragments", child->info.name, child->getNJointBodies());
    return child;
}

// Runs at the end of a split, after the steps that still walk deactivatedJoints. The head is read
// anew each time because its node is removed, and the emptied list makes the next
// splitConnectedGroups return at once.
void FractureBody::retireDeactivatedJoints()
{
    while (auto* node = deactivatedJoints.sentinel->next) {
        DynamicStress* j = node->value;
        deactivatedJoints.remove(j);
        fracture_split::requireListed(releasedJoints.push(j));
        fracture_split::requireListed(brokenJoints.push(j));
        ++brokenJointCount;
    }
    pendingBreakCount = 0;
}

// Joins loose bodies back on when a fragment still in the body has the same groupID. A body that
// connectBody refuses is passed over, and the search ends after a full walk that joined nothing.
void FractureBody::reconnectDisconnectedBodies()
{
    bool joinedOne = true;
    while (joinedOne) {
        joinedOne = false;
        for (auto* node = disconnectedBodies.sentinel->next; node && !joinedOne; node = node->next) {
            HardBody* d = node->value;
            bool sameGroup = false;
            for (auto* f = jointBodies.sentinel->next; f && !sameGroup; f = f->next) {
                sameGroup = f->value->groupID == d->groupID;
            }
            // connectBody changes the lists: start again from the first body.
            joinedOne = sameGroup && connectBody(d, kHardBodyMaxEnergy);
        }
    }
}

#if !ZYK_OLDER_LINE
// Breaks overloaded joints here and in the child bodies, then splits this body. Children made by
// that last split are not visited in this call.
void FractureBody::breakOverloadedJoints()
{
    // Joints are gathered first and broken afterwards, so that activeJoints is not changed while
    // it is walked.
    std::vector<DynamicStress*> overloaded;
    for (auto* node = activeJoints.sentinel->next; node; node = node->next) {
        DynamicStress* j = node->value;
        // The tolerance is compared with the squared force: force (3, 4, 0) counts as 25 and
        // breaks a joint of tolerance 24, but not one of 25.
        if (j->isBreakableByForce() && j->getExternalForce().SquaredLength() > j->get_break_tolerance()) {
            overloaded.push_back(j);
        }
    }
    for (DynamicStress* j : overloaded) {
        deActivateJoint(j);
    }
    for (auto* node = childFBodies.sentinel->next; node; node = node->next) {
        if (node->value && node->value != this) {
            node->value->breakOverloadedJoints();
        }
    }
    splitByExternalBrokenJoints();
}
#endif
