// Steps of the crack-propagation driver shared by both libraries: which
// pairs strike a fracture body, the energy they bring, their order of
// impact, and the split of fracture bodies whose joints broke. The driver
// itself is CollisionManagerPropagate.cpp.

#include <cstdint>
#include <initializer_list>

#include "engine/bodies/HardBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/fracture/FractureBody.h"
#include "geometry/math/Constants.h"

namespace {
// The energy of a pair with an animated static body: the largest
// single-precision value, so that such pairs strike first.
constexpr double MovingStaticEnergy = zyk::kFloatMax;
}  // namespace

bool CollisionManager::touchesFragment(const ContactPair* pair)
{
    return pair && ((pair->bodyA && pair->bodyA->getParent()) || (pair->bodyB && pair->bodyB->getParent()));
}

double CollisionManager::impactEnergy(ContactPair* pair)
{
    double energy = pair->bodyA->computeEnergy();
    if (!pair->bodyB->isStatic())
        energy += pair->bodyB->computeEnergy();
    else if (pair->bodyB->hasMoved())
        energy = MovingStaticEnergy;
    return energy;
}

void CollisionManager::orderByImpactEnergy(NodeList<ContactPair*>& ordered)
{
    // Strongest impact first; equal energies keep their order.
    ordered.clear();
    for (auto* node = fracturePairs.sentinel->next; node; node = node->next) {
        ContactPair* pair = node->value;
        pair->energy = impactEnergy(pair);
        NodeList<ContactPair*>::Node* after = ordered.sentinel;
        while (after->next && after->next->value->energy >= pair->energy)
            after = after->next;
        ordered.insertAfter(pair, after);
    }
}

bool CollisionManager::splitCrackedBodies(BodyList& dynamicBodies, BodyList& staticBodies)
{
    bool staticSplit = false;
    for (BodyList* list : {&dynamicBodies, &staticBodies}) {
        for (auto* node = list->sentinel->next; node; node = node->next) {
            HardBody* body = node->value;
            if (!body || body->getType() != eHBodyType::FractureBody)
                continue;
            auto* fracture = static_cast<FractureBody*>(body);
            if (!fracture->isSplitReady())
                continue;
            fracture->removeDeactivatedJointsFromActiveList();
            fracture->splitConnectedGroups();
            if (fracture->isStatic() && fracture->isSplitted())
                staticSplit = true;
        }
    }
    return staticSplit;
}
