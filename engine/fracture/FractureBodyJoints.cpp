// Joint bookkeeping of a fracture body: the ordered active list, activation
// and deactivation, gathering broken-joint reports from the children, and
// releasing the joints and children the body owns.

#include "engine/fracture/FractureBody.h"

#include "engine/bodies/PrivateHardBody.h"
#include "engine/fracture/DynamicStress.h"

#include <initializer_list>
#include <utility>

namespace {

// Unlinks the node from its list and returns it to the list's pool; the
// node before it is returned so that a walk can go on from there.
template <class T>
typename NodeList<T>::Node* unlinkNode(NodeList<T>& list, typename NodeList<T>::Node* node)
{
    auto* before = node->prev;
    before->next = node->next;
    if (node->next) {
        node->next->prev = before;
    } else {
        list.sentinel->prev = before;
    }
    node->next = list.freeList;
    node->prev = nullptr;
    if (list.freeList) {
        list.freeList->prev = node;
    }
    list.freeList = node;
    --list.count;
    return before;
}

// Makes b a fragment of the body: into jointBodies (once), out of
// disconnectedBodies.
bool enlistFragment(FractureBody& body, HardBody* b)
{
    if (!b || body.jointBodies.contains(b)) {
        return true;
    }
    if (!body.jointBodies.push(b)) {
        return false;
    }
    body.disconnectedBodies.remove(b);
    return true;
}

// The parts that took the joint out forget it: held again by the top body,
// it is no joint a part removed.
void forgetRemovalBelow(FractureBody& body, DynamicStress* j)
{
    for (auto* node = body.childFBodies.sentinel->next; node; node = node->next) {
        if (node->value && node->value != &body) {
            node->value->removedJoints.remove(j);
            forgetRemovalBelow(*node->value, j);
        }
    }
}

}  // namespace

bool FractureBody::insertByIndex(DynamicStress* j)
{
    JointList::Node* after = activeJoints.sentinel;
    for (auto* node = activeJoints.sentinel->next; node; node = node->next) {
        if (node->value->getIndex() > j->getIndex()) {
            break;
        }
        after = node;
    }
    return activeJoints.insertAfter(j, after);
}

bool FractureBody::addJoint(DynamicStress* j)
{
    if (!j || !j->getCNode() || !j->getPNode()) {
        return true;
    }
    if (activeJoints.contains(j) || deactivatedJoints.contains(j) || releasedJoints.contains(j)) {
        return true;
    }
    // The world holds a body that split through its parts until the reset:
    // a joint handed to it now waits with the joints the split released
    // (the reset takes them all back). Attached at once, its ends would be
    // fragments of this body and of the parts or loose bodies holding them.
    if (holdsSplitParts()) {
        if (!releasedJoints.push(j)) {
            return false;
        }
        removedJoints.remove(j);
        forgetRemovalBelow(*this, j);
        return true;
    }
    if (!insertByIndex(j)) {
        return false;
    }
    // A joint taken out by removeJoint and added again is held once more:
    // it leaves removedJoints, or clearLists would free it twice.
    removedJoints.remove(j);
    if (!enlistFragment(*this, j->getCNode()) || !enlistFragment(*this, j->getPNode()) || !j->getCNode()->addJoint(j) ||
        !j->getPNode()->addJoint(j)) {
        return false;
    }
    j->getCNode()->parent = this;
    j->getPNode()->parent = this;
    j->activate();
    return true;
}

void FractureBody::collectJointBodies(const JointList& joints)
{
    for (auto* node = joints.sentinel->next; node; node = node->next) {
        DynamicStress* j = node->value;
        if (!j) {
            continue;
        }
        enlistFragment(*this, j->getCNode());
        enlistFragment(*this, j->getPNode());
        for (PrivateHardBody* end : {j->getCNode(), j->getPNode()}) {
            if (end) {
                end->addJoint(j);
                end->parent = this;
            }
        }
    }
}

bool FractureBody::deActivateJoint(DynamicStress* j)
{
    if (!j) {
        return false;
    }
    for (auto* node = activeJoints.sentinel->next; node; node = node->next) {
        if (node->value == j) {
            // Listed as broken first: a joint must never be in no list (the
            // lists own it), so without a node it stays active.
            if (!deactivatedJoints.push(j)) {
                return false;
            }
            unlinkNode(activeJoints, node);
            ++pendingBreakCount;
            j->deActivate();
            return true;
        }
    }
    for (fBodyIter = childFBodies.sentinel->next; fBodyIter; fBodyIter = fBodyIter->next) {
        if (fBodyIter->value && fBodyIter->value->deActivateJoint(j)) {
            return true;
        }
    }
    return false;
}

bool FractureBody::activateJoint(DynamicStress* j)
{
    for (auto* node = deactivatedJoints.sentinel->next; node; node = node->next) {
        if (node->value == j) {
            unlinkNode(deactivatedJoints, node);
            activeJoints.push(j);
            if (pendingBreakCount > 0) {
                --pendingBreakCount;
            }
            j->activate();
            return true;
        }
    }
    return false;
}

void FractureBody::removeDeactivatedJointsFromActiveList()
{
    // A joint that cannot be listed as broken (no node) stays here, counted
    // as pending, and is moved by a later call.
    uint32_t waiting = 0;
    for (auto* node = activeJoints.sentinel->next; node; node = node->next) {
        DynamicStress* j = node->value;
        if (j->isActive()) {
            continue;
        }
        if (deactivatedJoints.push(j)) {
            node = unlinkNode(activeJoints, node);
        } else {
            ++waiting;
        }
    }
    pendingBreakCount = uint32_t(deactivatedJoints.count) + waiting;
}

void FractureBody::splitByExternalBrokenJoints()
{
    if (isSplitReady()) {
        splitConnectedGroups();
    }
    for (fBodyIter = childFBodies.sentinel->next; fBodyIter; fBodyIter = fBodyIter->next) {
        FractureBody* child = fBodyIter->value;
        if (child && child->isSplitReady()) {
            child->splitConnectedGroups();
        }
    }
}

void FractureBody::gatherBrokenJoints()
{
    for (fBodyIter = childFBodies.sentinel->next; fBodyIter; fBodyIter = fBodyIter->next) {
        FractureBody* child = fBodyIter->value;
        if (!child || child == this) {
            continue;
        }
        child->gatherBrokenJoints();
        for (auto* node = child->brokenJoints.sentinel->next; node; node = node->next) {
            if (brokenJoints.push(node->value)) {
                ++brokenJointCount;
            }
        }
        child->brokenJoints.clear();
        child->brokenJointCount = 0;
    }
}

void FractureBody::ClearBrokenJointsList()
{
    brokenJoints.clear();
    brokenJointCount = 0;
}

void FractureBody::deleteChildBodies()
{
    while (auto* node = childFBodies.sentinel->next) {
        FractureBody* child = node->value;
        unlinkNode(childFBodies, node);
        if (child && child != this) {
            // Grandchildren belong to this tree of bodies too; their joints
            // are also held by the top body's lists, so only bodies go here.
            child->deleteChildBodies();
            delete child;
        }
    }
    fBodyIter = nullptr;
}

void FractureBody::detachFragments()
{
    for (auto* node = jointBodies.sentinel->next; node; node = node->next) {
        if (PrivateHardBody* b = asFragment(node->value)) {
            b->clearJoints();
        }
        node->value->parent = nullptr;
    }
    for (auto* node = childFBodies.sentinel->next; node; node = node->next) {
        if (node->value && node->value != this) {
            node->value->detachFragments();
        }
    }
}

void FractureBody::clearLists()
{
    // The children's fragments list joints freed below (every joint is also
    // in this body's lists): they are detached with this body's own.
    detachFragments();
    for (JointList* owned : {&deactivatedJoints, &releasedJoints, &activeJoints, &removedJoints}) {
        for (auto* node = owned->sentinel->next; node; node = node->next) {
            delete node->value;
        }
        // Swapping with a fresh list empties it and frees its pool.
        JointList empty;
        std::swap(owned->count, empty.count);
        std::swap(owned->sentinel, empty.sentinel);
        std::swap(owned->freeList, empty.freeList);
    }
    {
        JointList empty;
        std::swap(brokenJoints.count, empty.count);
        std::swap(brokenJoints.sentinel, empty.sentinel);
        std::swap(brokenJoints.freeList, empty.freeList);
    }
    jointIter = nullptr;
    brokenJointCount = 0;
    pendingBreakCount = 0;
    deleteChildBodies();
}

DynamicStress* FractureBody::getFirstBodyJoint(HardBody* b)
{
    PrivateHardBody* f = asFragment(b);
    if (!f || !f->joints.sentinel->next) {
        return nullptr;
    }
    f->jointCursor = f->joints.sentinel->next;
    f->jointIterating = 1;
    return f->jointCursor->value;
}

DynamicStress* FractureBody::getNextBodyJoint(HardBody* b)
{
    PrivateHardBody* f = asFragment(b);
    if (!f) {
        return nullptr;
    }
    if (f->jointCursor) {
        f->jointCursor = f->jointCursor->next;
    }
    if (!f->jointCursor) {
        f->jointIterating = 0;
        return nullptr;
    }
    return f->jointCursor->value;
}

DynamicStress* FractureBody::findBodyJoint(HardBody* b, HardBody* other) const
{
    PrivateHardBody* f = asFragment(b);
    if (!f) {
        return nullptr;
    }
    for (auto* node = f->joints.sentinel->next; node; node = node->next) {
        DynamicStress* j = node->value;
        if (j && (j->getCNode() == other || j->getPNode() == other)) {
            return j;
        }
    }
    return nullptr;
}

DynamicStress* FractureBody::findJointInList(const JointList& list, const HardBody* b) const
{
    for (auto* node = list.sentinel->next; node; node = node->next) {
        DynamicStress* j = node->value;
        if (j && (j->getCNode() == b || j->getPNode() == b)) {
            return j;
        }
    }
    return nullptr;
}

DynamicStress* FractureBody::findJoint(const HardBody* b) const
{
    if (DynamicStress* j = findJointInList(activeJoints, b)) {
        return j;
    }
    if (DynamicStress* j = findJointInList(deactivatedJoints, b)) {
        return j;
    }
    return findJointInList(releasedJoints, b);
}
