// The resolution of one pair in contact. Static first-hit bodies are released
// by their first contact. A pair with a fragment on either side is resolved
// on the fracture bodies through a pair record of the calling thread's pool
// (the proxy): the contacts move into the frames of the fracture bodies, the
// impulses act on them, and the stored pair keeps naming the fragments.
#include <cmath>

#include "engine/bodies/HardBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/fracture/FractureBody.h"
#include "geometry/math/TraceMessage.h"

namespace {
void releaseFirstHit(HardBody* body)
{
    if (body->isStatic() && body->isFirstHit(false))
        body->disableStatic();
}

HardBody* holderOf(HardBody* body)
{
    return body->parent ? static_cast<HardBody*>(body->parent) : body;
}

// Gives the proxy back to its pool on every way out.
class ProxyRecord {
public:
    ProxyRecord(CollisionManager& manager_, int threadIndex_)
        : manager(manager_), threadIndex(threadIndex_), pair(manager_.allocPair(threadIndex_))
    {}
    ProxyRecord(const ProxyRecord&) = delete;
    ProxyRecord& operator=(const ProxyRecord&) = delete;
    ~ProxyRecord()
    {
        if (pair) {
            pair->constraints.clear();
            pair->constraintCount = 0;
            pair->bodyA = nullptr;
            pair->bodyB = nullptr;
            manager.freePair(pair, threadIndex);
        }
    }

    CollisionManager& manager;
    int threadIndex;
    ContactPair* pair;
};

// The pair's contacts, re-expressed on the proxy's bodies.
void fillProxy(ContactPair& proxy, const ContactPair& pair)
{
    proxy.state = pair.state;
    proxy.restitution = pair.restitution;
    proxy.friction = pair.friction;
    proxy.count = pair.count < ContactPair::MaxContacts ? pair.count : ContactPair::MaxContacts;
    proxy.keptCount = proxy.count;
    proxy.heldBody = 0;
    proxy.impulseFlag = 0;
    const RBDynamics& from = pair.bodyA->dyn;
    const RBDynamics& toA = proxy.bodyA->dyn;
    const RBDynamics& toB = proxy.bodyB->dyn;
    const Mgc::MgcMatrix3 toAT = toA.rotation.Transpose();
    const Mgc::MgcMatrix3 toBT = toB.rotation.Transpose();
    for (uint32_t i = 0; i < proxy.count; ++i) {
        const Mgc::MgcVector3 world = from.rotation * pair.localPointA[i] + from.position;
        proxy.normal[i] = pair.normal[i];
        proxy.frictionDir[i] = pair.frictionDir[i];
        proxy.staticVelocity[i] = pair.staticVelocity[i];
        proxy.depth[i] = pair.depth[i];
        proxy.feature[i] = pair.feature[i];
        proxy.dropped[i] = 0;
        proxy.localPointA[i] = toAT * (world - toA.position);
        proxy.localPointB[i] = toBT * (world - toB.position);
        proxy.leverA[i] = world - toA.position;
        proxy.leverB[i] = world - toB.position;
    }
    proxy.constraints.clear();
    proxy.constraintCount = 0;
    for (auto* node = pair.constraints.sentinel->next; node; node = node->next) {
        if (proxy.constraints.push(node->value))
            ++proxy.constraintCount;
    }
    proxy.constraintContacts = pair.constraintContacts;
}

void traceUnboundedEnergy(CollisionManager* manager, const ContactPair& pair, double before, double after,
                          double proxyBefore, double proxyAfter)
{
    const double percent = before != 0.0 ? 100.0 * after / before : 0.0;
    const double proxyPercent = proxyBefore != 0.0 ? 100.0 * proxyAfter / proxyBefore : 0.0;
    traceMessage(manager, "WARNING : pair %s %s \n", pair.bodyA->info.name, pair.bodyB->info.name);
    traceMessage(manager, " oldEnergy %.4f energy %.4f %.1f%%\n", before, after, percent);
    traceMessage(manager, " oldEnergyf %.4f energyf %.4f %.1f%%\n", proxyBefore, proxyAfter, proxyPercent);
}
}  // namespace

unsigned CollisionManager::resolvePairContact(ContactPair* pair, const int* mode, int threadIndex)
{
    if (!pair || !mode || !pair->bodyA || !pair->bodyB)
        return 0;
    const double energyBefore = pairKineticEnergy(pair);
    releaseFirstHit(pair->bodyA);
    releaseFirstHit(pair->bodyB);

    if (!pair->bodyA->parent && !pair->bodyB->parent) {
        resolveCheckedPair(pair, mode, threadIndex);
        if (!std::isfinite(energyBefore)) {
            const double after = pairKineticEnergy(pair);
            traceUnboundedEnergy(this, *pair, energyBefore, after, energyBefore, after);
        }
        return 0;
    }

    ProxyRecord proxy(*this, threadIndex);
    if (!proxy.pair) {
        // No pool serves this thread index: nothing can be resolved.
        pair->state = 0;
        return 0;
    }
    ContactPair& p = *proxy.pair;
    p.bodyA = holderOf(pair->bodyA);
    p.bodyB = holderOf(pair->bodyB);
    if (p.bodyA == p.bodyB) {
        // Two fragments of one fracture body push on nothing else.
        pair->state = 0;
        return 0;
    }
    releaseFirstHit(p.bodyA);
    if (p.bodyB->isStatic()) {
        if (p.bodyB->isFirstHit(false)) {
            p.bodyB->disableStatic();
        } else if (p.bodyA->isStatic()) {
            pair->state = 0;
            return 0;
        }
    }
    fillProxy(p, *pair);
    const double proxyBefore = pairKineticEnergy(&p);

    resolveCheckedPair(&p, mode, threadIndex);
    pair->state = p.state;

    if (!std::isfinite(energyBefore))
        traceUnboundedEnergy(this, *pair, energyBefore, pairKineticEnergy(pair), proxyBefore, pairKineticEnergy(&p));
    return 0;
}
