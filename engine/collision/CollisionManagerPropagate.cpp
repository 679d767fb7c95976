// The crack-propagation driver, once per host substep after detection:
// cracker bodies and colliding bodies strike fracture bodies in order of
// energy, fracture bodies whose joints broke are split, the contacts of
// fragments are re-expressed on the bodies that hold the fragments and
// merged per pair of bodies, and the impact pass resolves every pair.
//
// The split comes before the re-expression. Re-expressed on a fracture body
// that then splits, a pair would name a body that the world parks right
// after this pass: the impact pass would push the parked compound instead of
// its parts, the striking impulse would be lost and the parts would enter
// the world with no contacts for the rest of the substep. Splitting first
// lets every fragment contact land on the body that now holds the fragment
// (a child fracture body, or the fragment itself once it is loose).

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "engine/bodies/HardBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/NodeListPool.h"
#include "engine/fracture/FractureBody.h"
#include "geometry/math/TraceMessage.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {
using PairList = NodeList<ContactPair*>;

// Unlinks the node into the list's pool and returns the node before it, from
// which a walk goes on.
PairList::Node* unlinkNode(PairList& list, PairList::Node* node)
{
    PairList::Node* before = node->prev;
    removeNode(list, node);
    return before;
}

// Appends at the end of the list (its back link names the last node).
bool append(PairList& list, ContactPair* pair)
{
    PairList::Node* last = list.sentinel->prev;
    return list.insertAfter(pair, last);
}

void reverseInPlace(PairList& list)
{
    PairList::Node* first = list.sentinel->next;
    PairList::Node* node = first;
    PairList::Node* previous = nullptr;
    while (node) {
        PairList::Node* next = node->next;
        node->next = previous;
        node->prev = next ? next : list.sentinel;
        previous = node;
        node = next;
    }
    if (previous) {
        list.sentinel->next = previous;
        previous->prev = list.sentinel;
        list.sentinel->prev = first;
    }
}

// The body that stands for b in the world: its fracture body when it is a
// fragment, else b itself.
HardBody* holderOf(HardBody* b)
{
    HardBody* holder = b->getParent();
    return holder ? holder : b;
}

// Detection stages fragments only: a fracture body takes part in it through
// its fragments. Once a pair names the body that holds its fragment, the
// resting passes compare that body's stage with its partner's to tell which
// of the two holds the other up, so the holder takes the lowest stage of its
// fragments in contact (the level it rests at; a floating group's stages
// all stand at or above the floating stage). Left at the stage detection
// reset it to, a moving fracture body would count as the lowest body of
// every pile it touches and push its neighbours without taking their push.
void stageHolders(const PairList& pairs)
{
    for (auto* node = pairs.sentinel->next; node; node = node->next) {
        for (HardBody* b : {node->value->bodyA, node->value->bodyB}) {
            if (HardBody* holder = b->getParent())
                holder->setContactStage(std::numeric_limits<int32_t>::max());
        }
    }
    for (auto* node = pairs.sentinel->next; node; node = node->next) {
        for (HardBody* b : {node->value->bodyA, node->value->bodyB}) {
            if (HardBody* holder = b->getParent()) {
                holder->setContactStage(std::min(holder->getContactStage(), b->getContactStage()));
                holder->enableInContact();
            }
        }
    }
}

}  // namespace

void CollisionManager::propagateCracks(int* mode, const MgcVector3& gravityDir, BodyList& dynamicBodies,
                                       BodyList& staticBodies, int* result)
{
    bool impacted = false;

    // Crackers crack whatever the energy.
    for (auto* node = crackerPairs.sentinel->next; node; node = node->next) {
        ContactPair* pair = node->value;
        if (pair && pair->bodyA && pair->bodyA->getParent()) {
            impactFractureBody(pair, 0, true);
            impacted = true;
        }
    }

    bool fragmentPairs = false;
    if (pairCount != 0) {
        fracturePairs.clear();
        for (auto* node = contactPairs.sentinel->next; node; node = node->next) {
            ContactPair* pair = node->value;
            if (!touchesFragment(pair) || !pair->bodyA || !pair->bodyB)
                continue;
            // Without a node for it the pair stays in contactPairs as it is.
            if (append(fracturePairs, pair))
                node = unlinkNode(contactPairs, node);
        }
        fragmentPairs = fracturePairs.count > 0;
    }

    if (fragmentPairs) {
        orderByImpactEnergy(newPairs);
        traceMessage(this, "impacts on fracture bodies: %d\n", newPairs.count);
        if (newPairs.count > 0) {
            impacted = true;
            for (auto* node = newPairs.sentinel->next; node; node = node->next)
                impactFractureBody(node->value, 0, false);
        }
    }

    if (impacted && splitCrackedBodies(dynamicBodies, staticBodies) && result)
        *result |= StaticBodyChanged;

    if (fragmentPairs)
        reexpressFracturePairs();

    collisionStep(dynamicBodies, mode, gravityDir, result);
    resolveCrackerPairs(dynamicBodies, staticBodies);
}

void CollisionManager::reexpressFracturePairs()
{
    stageHolders(fracturePairs);

    // Each contact point, held in the frame of the fragment that produced
    // it, moves into the frames of the bodies that now hold the two sides.
    for (auto* node = fracturePairs.sentinel->next; node; node = node->next) {
        ContactPair* pair = node->value;
        HardBody* oldA = pair->bodyA;
        HardBody* newA = holderOf(oldA);
        HardBody* newB = holderOf(pair->bodyB);
        pair->bodyA = newA;
        pair->bodyB = newB;
        const RBDynamics& fromA = oldA->getDyn();
        const RBDynamics& toA = newA->getDyn();
        const RBDynamics& toB = newB->getDyn();
        const MgcMatrix3 toAT = toA.rotation.Transpose();
        const MgcMatrix3 toBT = toB.rotation.Transpose();
        for (uint32_t k = 0; k < pair->count && k < ContactPair::MaxContacts; ++k) {
            const MgcVector3 w = fromA.rotation * pair->localPointA[k] + fromA.position;
            pair->localPointA[k] = toAT * (w - toA.position);
            pair->localPointB[k] = toBT * (w - toB.position);
            pair->leverA[k] = w - toA.position;
            pair->leverB[k] = w - toB.position;
        }
    }

    // Pairs that now join the same two bodies become one.
    newPairs.clear();
    for (auto* node = fracturePairs.sentinel->next; node; node = node->next) {
        ContactPair* first = node->value;
        if (first->bodyA == first->bodyB) {
            // Both sides ended up in one body: nothing left to resolve.
            node = unlinkNode(fracturePairs, node);
            freePair(first, 0);
            continue;
        }
        newPairs.push(first);
        for (auto* later = node->next; later;) {
            ContactPair* other = later->value;
            auto* next = later->next;
            const bool same = other->bodyA == first->bodyA && other->bodyB == first->bodyB;
            const bool swapped = other->bodyA == first->bodyB && other->bodyB == first->bodyA;
            if (same || swapped) {
                mergePairContacts(first, other, same ? 1.0f : -1.0f);
                unlinkNode(fracturePairs, later);
                freePair(other, 0);
            }
            later = next;
        }
    }

    // contactPairs: its remaining pairs in their order, then the merged ones.
    reverseInPlace(contactPairs);
    for (auto* node = newPairs.sentinel->next; node; node = node->next)
        contactPairs.push(node->value);
    reverseInPlace(contactPairs);
    newPairs.clear();
}
