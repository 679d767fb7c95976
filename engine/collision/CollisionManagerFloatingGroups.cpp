// Floating groups: the moving bodies that no pass reached from something
// resting. Their pairs are found last (active against active, fragment
// against fragment, active against fragment), nothing is corrected while
// they are found; once all are found, the pairs of two whole bodies are
// corrected (the upper body moves), and the groups they form are then
// ordered by energy, the most energetic body of each group first.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <vector>

#include "engine/bodies/HardBody.h"
#include "engine/collision/BroadPhase.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/CollisionManagerNearTests.h"
#include "engine/collision/NodeListPool.h"
#include "geometry/math/Constants.h"

namespace {
using BodyNode = NodeList<HardBody*>::Node;
using PairNode = NodeList<ContactPair*>::Node;

// Lowest single-precision value: the start of the search for the most
// energetic body.
const double LowestEnergy = -zyk::kFloatMax;
// Two energies closer than this count as equal.
const double EnergyTolerance = 1e-5;

// The energies of the bodies of the pairs still to be grouped, in list order:
// nothing changes a body's motion while the groups are formed, so each is
// worked out once rather than at every search for a root.
struct PairEnergies {
    const ContactPair* pair;
    double a;  // of bodyA
    double b;  // of bodyB
};

// Kept from one ordering to the next so that the list is not allocated each
// time (one per thread: detections of several worlds may run at once).
std::vector<PairEnergies>& pairEnergiesScratch()
{
    thread_local std::vector<PairEnergies> energies;
    return energies;
}

// The search for the root of the next group, body by body: the most
// energetic body, the lower one of two whose energies are within the
// tolerance of each other, whichever is the larger.
inline void considerRoot(HardBody* body, double energy, HardBody*& root, double& rootEnergy)
{
    bool better = energy > rootEnergy;
    if (root && std::fabs(energy - rootEnergy) <= EnergyTolerance)
        better = root->getDyn().position.y > body->getDyn().position.y;
    if (better) {
        root = body;
        rootEnergy = energy;
    }
}
}  // namespace

inline bool CollisionManager::floatingHit(HardBody* x, HardBody* y, int32_t finalStage)
{
    if (testBodyPair(x, y) == 0)
        return false;
    return joinFloating(x, y, finalStage);
}

inline bool CollisionManager::joinFloating(HardBody* x, HardBody* y, int32_t finalStage)
{
    x->setContactStage(finalStage);
    y->setContactStage(finalStage);
    x->enableInContact();
    y->enableInContact();
    return true;
}

bool CollisionManager::findFloatingPairs(int32_t finalStage)
{
    bool anyHit = false;
    numberAgainForFloating();
    testLaterBodies(activeCandidates, [&](HardBody* x, HardBody* y) { anyHit |= joinFloating(x, y, finalStage); });
    // Nothing moves a body while the floating pairs are found, so the links
    // found now, on the actives' numbering, serve the last loop.
    const bool linked = linkFragmentsToActives();
    numberForSearch(fragmentCandidates);
    for (BodyNode* xn = fragmentCandidates.sentinel->next; xn; xn = xn->next) {
        HardBody* x = xn->value;
        testNearBodies(x, xn->next, OutsideFractureBodyOf(x),
                       [&](HardBody* y) { anyHit |= joinFloating(x, y, finalStage); });
    }
    anyHit |= testActivesAgainstFragments(finalStage, linked);
    return anyHit;
}

// Many actives (a fracture body falling among many bodies): each fragment is
// searched for among the actives, rather than the fragment list walked whole
// (when short) for every active, and the tests then run in the loop's own
// order, active by active: they find the same pairs as the walk, as the
// boxes searched are those of the tests. Few actives: each active is
// searched for among the fragments when these are many, else walks them.
// The threaded detection makes the same choice, so that both test the same
// pairs. Should the links not fit in memory, the walk finds the same pairs.
bool CollisionManager::linkFragmentsToActives()
{
    BroadPhase* broad = searchGrid();
    if (!broad || !broad->searchesNumbered() || fragmentCandidates.count == 0)
        return false;
    try {
        // Found fragment by fragment, each fragment's actives in list order;
        // then chained by active from the last link down, so that each
        // active's chain runs in fragment order.
        floatingLinks.clear();
        for (BodyNode* yn = fragmentCandidates.sentinel->next; yn; yn = yn->next) {
            HardBody* y = yn->value;
            forEachNearPlace(broad, y, 0, activeCandidates.count, [&](int32_t r) {
                floatingLinks.push_back({r, -1, y});
            });
        }
        floatingChains.assign(size_t(activeCandidates.count), -1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int32_t k = int32_t(floatingLinks.size()) - 1; k >= 0; --k) {
        FloatingLink& link = floatingLinks[size_t(k)];
        link.next = floatingChains[size_t(link.active)];
        floatingChains[size_t(link.active)] = k;
    }
    return true;
}

bool CollisionManager::testActivesAgainstFragments(int32_t finalStage, bool linked)
{
    bool anyHit = false;
    if (linked) {
        int32_t r = 0;
        for (BodyNode* xn = activeCandidates.sentinel->next; xn; xn = xn->next, ++r) {
            for (int32_t k = floatingChains[size_t(r)]; k >= 0; k = floatingLinks[size_t(k)].next)
                anyHit |= floatingHit(xn->value, floatingLinks[size_t(k)].fragment, finalStage);
        }
        floatingLinks.clear();
        return anyHit;
    }
    // The fragments are numbered (the loop within them). Without fragments
    // no active has a body to be tested with.
    if (!fragmentCandidates.sentinel->next)
        return false;
    for (BodyNode* xn = activeCandidates.sentinel->next; xn; xn = xn->next) {
        HardBody* x = xn->value;
        testNearBodies(
            x, fragmentCandidates.sentinel->next, [](HardBody*) { return true; },
            [&](HardBody* y) { anyHit |= joinFloating(x, y, finalStage); });
    }
    return anyHit;
}

namespace {
// Two bodies that fall together sunk into each other have no approach along
// the normal, so the impulses alone would leave them sunk until one of them
// touched something resting. A floating pair of two whole bodies is
// corrected as a stack would be: the upper body is moved out of the lower
// one, which holds, so that no correction pushes a body down into what lies
// under it. A fragment's pair is left alone: moving a fragment moves its
// whole fracture body.
void correctFloatingPair(CollisionManager& manager, ContactPair* pair, int32_t finalStage)
{
    HardBody* a = pair->bodyA;
    HardBody* b = pair->bodyB;
    if (a->getParent() || b->getParent())
        return;
    HardBody* upper = a->getDyn().position.y >= b->getDyn().position.y ? a : b;
    upper->setContactStage(finalStage + 1);
    manager.correctFoundPair(pair);
    upper->setContactStage(finalStage);
}
}  // namespace

void CollisionManager::orderFloatingPairs(int32_t finalStage)
{
    floatingStage = finalStage;
    // The floating pairs are the newest in foundPairs.
    newPairs.clear();
    for (PairNode* node = foundPairs.sentinel->next; node;) {
        ContactPair* pair = node->value;
        if (pair->bodyA->getContactStage() < finalStage || pair->bodyB->getContactStage() < finalStage)
            break;
        if (constraintCoupling) {
            correctFloatingPair(*this, pair, finalStage);
            node = removeNode(foundPairs, node);
            pair->stamp = pairStamp;
            ++pairStamp;
            newPairs.push(pair);
        } else {
            correctFoundPair(pair);
            node = node->next;
        }
    }
    if (newPairs.count > 0) {
        int32_t stage = finalStage;
        orderPairsByEnergy(newPairs, foundPairs, stage);
    }
}

void CollisionManager::orderPairsByEnergy(NodeList<ContactPair*>& pairs, NodeList<ContactPair*>& ordered,
                                          int32_t& stage)
{
    for (PairNode* node = pairs.sentinel->next; node; node = node->next) {
        for (HardBody* body : {node->value->bodyA, node->value->bodyB}) {
            body->setContactStage(-1);
            body->disableInContact();
        }
    }

    // Each pair's energies, asked of its bodies in the order the first
    // search would ask them. Without room for them, every search asks them
    // again (the same values).
    std::vector<PairEnergies>& energies = pairEnergiesScratch();
    bool energiesKept = true;
    try {
        energies.resize(size_t(pairs.count));
    } catch (const std::bad_alloc&) {
        energiesKept = false;
    }
    if (energiesKept) {
        size_t k = 0;
        for (PairNode* node = pairs.sentinel->next; node; node = node->next, ++k) {
            ContactPair* pair = node->value;
            const double a = pair->bodyA->computeEnergy();
            energies[k] = {pair, a, pair->bodyB->computeEnergy()};
        }
    }

    while (pairs.count > 0) {
        // The root of the next group.
        HardBody* root = nullptr;
        double rootEnergy = LowestEnergy;
        if (energiesKept) {
            // The pairs still listed are those of `energies` in its order
            // less the ones grouped since; those are dropped on the way.
            size_t from = 0;
            size_t kept = 0;
            for (PairNode* node = pairs.sentinel->next; node; node = node->next) {
                ContactPair* pair = node->value;
                while (energies[from].pair != pair)
                    ++from;
                const PairEnergies e = energies[from++];
                energies[kept++] = e;
                considerRoot(pair->bodyA, e.a, root, rootEnergy);
                considerRoot(pair->bodyB, e.b, root, rootEnergy);
            }
            energies.resize(kept);
        } else {
            for (PairNode* node = pairs.sentinel->next; node; node = node->next) {
                for (HardBody* body : {node->value->bodyA, node->value->bodyB})
                    considerRoot(body, body->computeEnergy(), root, rootEnergy);
            }
        }
        if (!root)
            return;
        root->enableInContact();
        root->setContactStage(stage);

        // Grow the group from the root, one pair at a time.
        while (pairs.count > 0) {
            PairNode* node = pairs.sentinel->next;
            while (node && !node->value->bodyA->isInContact() && !node->value->bodyB->isInContact())
                node = node->next;
            if (!node)
                break;
            ContactPair* pair = node->value;
            removeNode(pairs, node);
            ordered.push(pair);
            HardBody* a = pair->bodyA;
            HardBody* b = pair->bodyB;
            if (a->isInContact() != b->isInContact()) {
                HardBody* reached = a->isInContact() ? a : b;
                HardBody* other = a->isInContact() ? b : a;
                other->setContactStage(std::max(other->getContactStage(), reached->getContactStage() + 1));
            }
            a->enableInContact();
            b->enableInContact();
            ++stage;
        }
    }
}
