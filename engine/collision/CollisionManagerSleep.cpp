// Sleeping and waking: bodies that have come to rest on something stop being
// integrated, and sleepers wake when an active body touching them still moves.

#include "engine/bodies/HardBody.h"
#include "engine/collision/CollisionManager.h"

namespace {
// Speeds that grew by this much (squared, since the start of the world's
// step) neither advance nor reset a body's count.
const double GrowthTolerance = 1e-5;
// Consecutive successful rest tests after which a body counts as resting.
const int32_t RestingCount = 5;
// Only pairs with more contacts than this (a face, not an edge or a corner)
// put bodies to sleep or wake them.
const uint32_t FewestSleepContacts = 3;
// Squared-speed thresholds: at rest on a static body, and at rest on a
// sleeping one.
const float RestOnStatic = 1.0f;
const float RestOnSleeper = 10.0f;

void stopAndSleep(HardBody* body)
{
    const Mgc::MgcVector3 zero(0.0, 0.0, 0.0);
    body->setAngularVelocity(zero);
    body->setVelocity(zero);
    body->deActivate();
}
}  // namespace

bool CollisionManager::isResting(HardBody* body, float threshold)
{
    if (!body)
        return false;
    const RBDynamics& now = body->getDyn();
    const RBDynamics& last = body->getLastDyn();
    const double linearGrowth = now.velocity.SquaredLength() - last.velocity.SquaredLength();
    const double angularGrowth = now.angularVelocity.SquaredLength() - last.angularVelocity.SquaredLength();
    if (!(linearGrowth < GrowthTolerance && angularGrowth < GrowthTolerance))
        return false;
    const double limit = static_cast<double>(threshold);
    if (now.velocity.SquaredLength() < limit && now.angularVelocity.SquaredLength() < limit) {
        body->countSleeping();
        return body->getsleepCount() >= RestingCount;
    }
    body->resetCountSleeping();
    return false;
}

void CollisionManager::updateDeactivation()
{
    for (auto* node = contactPairs.sentinel->next; node; node = node->next) {
        ContactPair* pair = node->value;
        if (pair->count < FewestSleepContacts)
            continue;
        HardBody* a = pair->bodyA;
        HardBody* b = pair->bodyB;
        if (!a || !b)
            continue;
        if (b->isStatic()) {
            if (a->isActive() && isResting(a, RestOnStatic))
                stopAndSleep(a);
        } else if (!b->isActive()) {
            if (!a->isActive())
                continue;
            if (!isResting(a, RestOnStatic))
                b->activate();
            else if (isResting(a, RestOnSleeper))
                stopAndSleep(a);
        } else if (!a->isActive()) {
            if (!isResting(b, RestOnStatic))
                a->activate();
            else if (isResting(b, RestOnSleeper))
                stopAndSleep(b);
        }
    }
}
