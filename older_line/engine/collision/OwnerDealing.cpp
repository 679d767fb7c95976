#include "engine/collision/OwnerDealing.h"

#include <algorithm>

#include "engine/bodies/HardBody.h"
#include "engine/collision/ContactPair.h"
#include "engine/fracture/FractureBody.h"

namespace ownerDealing {

int dealPair(const PairFacts& facts, int workers, int& turn)
{
    if (workers < 1 || facts.carriesRecords)
        return Deferred;
    if (facts.ownerA >= 0 && facts.ownerB >= 0 && facts.ownerA != facts.ownerB)
        return Deferred;
    if (facts.ownerA >= 0 || facts.ownerB >= 0)
        return std::max(facts.ownerA, facts.ownerB);
    if (facts.firstIsFragment)
        return Deferred;
    const int k = turn % workers;
    ++turn;
    return k;
}

HardBody* holderOf(HardBody* body)
{
    return body->parent ? static_cast<HardBody*>(body->parent) : body;
}

namespace {
bool writable(const HardBody* body)
{
    return !body->isStatic() || body->isFirstHit(false);
}
}  // namespace

bool needsOwner(const HardBody* body)
{
    return writable(body) || (body->parent && writable(body->parent));
}

int ownerOf(HardBody* body)
{
    if (!needsOwner(body))
        return -1;
    HardBody* holder = holderOf(body);
    return holder->isProcessed() ? holder->getProcessedThreadID() : -1;
}

void markOwner(HardBody* body, int k)
{
    if (!needsOwner(body))
        return;
    HardBody* holder = holderOf(body);
    holder->enableProcessedThread(k);
    holder->enableProcessed();
}

void clearMarks(const NodeList<ContactPair*>& pairs)
{
    for (auto* node = pairs.sentinel->next; node; node = node->next) {
        for (HardBody* body : {node->value->bodyA, node->value->bodyB}) {
            if (!body)
                continue;
            body->resetProcessed();
            holderOf(body)->resetProcessed();
        }
    }
}

PairFacts factsOf(const ContactPair* pair)
{
    PairFacts facts;
    facts.ownerA = ownerOf(pair->bodyA);
    facts.ownerB = ownerOf(pair->bodyB);
    facts.firstIsFragment = pair->bodyA->parent != nullptr;
    facts.carriesRecords = pair->constraintCount != 0;
    return facts;
}

}  // namespace ownerDealing
