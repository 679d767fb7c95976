// Sleeping and waking: bodies that have come to rest on something stop being
// integrated, and sleepers wake when an active body touching them still moves.
// The older library's bodies never sleep: it has none of this.

#if !ZYK_OLDER_LINE

#include "engine/bodies/HardBody.h"
#include "engine/collision/CollisionManager.h"

using Mgc::MgcVector3;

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
    return testRest(body, threshold) == RestState::Resting;
}

CollisionManager::RestState CollisionManager::testRest(HardBody* body, float threshold)
{
    if (!body)
        return RestState::Moving;
    const RBDynamics& now = body->getDyn();
    const RBDynamics& last = body->getLastDyn();
    const double linearGrowth = now.velocity.SquaredLength() - last.velocity.SquaredLength();
    const double angularGrowth = now.angularVelocity.SquaredLength() - last.angularVelocity.SquaredLength();
    if (!(linearGrowth < GrowthTolerance && angularGrowth < GrowthTolerance))
        return RestState::Moving;
    const double limit = static_cast<double>(threshold);
    if (now.velocity.SquaredLength() < limit && now.angularVelocity.SquaredLength() < limit) {
        body->countSleeping();
        return body->getsleepCount() >= RestingCount ? RestState::Resting : RestState::Settling;
    }
    body->resetCountSleeping();
    return RestState::Moving;
}

CollisionManager::RestState CollisionManager::restStateOf(HardBody* body)
{
    if (body->restPass != sleepingPass) {
        body->restPass = sleepingPass;
        body->restState = uint8_t(testRest(body, RestOnStatic));
    }
    return RestState(body->restState);
}

void CollisionManager::updateDeactivation()
{
    // Every body is tested once per pass, before any decision, so that the
    // bodies of a stack count their rest together and fall asleep in the
    // same pass, from the bottom up (contactPairs lists them in stage
    // order). A sleeper is woken only by a body that moves: one that is slow
    // but not yet for long enough leaves it asleep. (With a count per pair
    // test and a wake by every body not yet counted, each level of a stack
    // counts only while the one below sleeps, so stacks of five or more
    // never sleep.)
    ++sleepingPass;
    for (auto* node = contactPairs.sentinel->next; node; node = node->next) {
        ContactPair* pair = node->value;
        if (pair->count < FewestSleepContacts || !pair->bodyA || !pair->bodyB)
            continue;
        for (HardBody* body : {pair->bodyA, pair->bodyB}) {
            if (body->isActive() && !body->isStatic())
                restStateOf(body);
        }
    }
    for (auto* node = contactPairs.sentinel->next; node; node = node->next) {
        ContactPair* pair = node->value;
        if (pair->count < FewestSleepContacts)
            continue;
        HardBody* a = pair->bodyA;
        HardBody* b = pair->bodyB;
        if (!a || !b)
            continue;
        if (b->isStatic()) {
            if (a->isActive() && restStateOf(a) == RestState::Resting)
                stopAndSleep(a);
            continue;
        }
        HardBody* mover = nullptr;
        HardBody* sleeper = nullptr;
        if (!b->isActive() && a->isActive()) {
            mover = a;
            sleeper = b;
        } else if (!a->isActive() && b->isActive()) {
            mover = b;
            sleeper = a;
        } else {
            continue;
        }
        const RestState state = restStateOf(mover);
        const MgcVector3& v = mover->getDyn().velocity;
        const MgcVector3& w = mover->getDyn().angularVelocity;
        const double limit = static_cast<double>(RestOnSleeper);
        if (state == RestState::Moving)
            sleeper->activate();
        else if (state == RestState::Resting && v.SquaredLength() < limit && w.SquaredLength() < limit)
            stopAndSleep(mover);
    }
}

#endif
