/*
 * Sets up, empties and copies contact records whose arrays have fixed room. Construction zeroes
 * the contact vectors and empties the constraint list, and a report copy takes only the contacts
 * in use, so slots past its count keep older data.
 */
#include "engine/collision/ContactPair.h"

#include "engine/collision/NodeListPool.h"

ContactPair::ContactPair()
{
    cachedDirection = Mgc::MgcVector3(0.0, 0.0, 0.0);
    initContacts();
    constraints.clear();
}

// Only vectors are reset: depths, feature ids, dropped marks and the count keep their values.
void ContactPair::initContacts()
{
    const Mgc::MgcVector3 zero(0.0, 0.0, 0.0);
    for (uint32_t i = 0; i < MaxContacts; ++i) {
        localPointA[i] = zero;
        normal[i] = zero;
        staticVelocity[i] = zero;
        relativeVelocity[i] = zero;
        feature[i].spare = zero;
        localPointB[i] = zero;
        frictionDir[i] = zero;
        leverA[i] = zero;
        leverB[i] = zero;
        impulses[i] = zero;
    }
}

void ContactPair::release()
{
    bodyA = nullptr;
    bodyB = nullptr;
    cachedNodeA = nullptr;
    cachedNodeB = nullptr;
    constraints.clear();
    deleteFreeNodes(constraints);
    constraintCount = 0;
}

void ContactPair::copyFrom(const ContactPair& source)
{
    bodyA = source.bodyA;
    bodyB = source.bodyB;
    cachedNodeA = source.cachedNodeA;
    cachedNodeB = source.cachedNodeB;
    energy = source.energy;
    constraints.clear();
    state = source.state;
    keptCount = source.keptCount;
    // Capped so the loop stays inside the arrays: a source count of 30 would copy 24.
    count = source.count < MaxContacts ? source.count : MaxContacts;
    for (uint32_t i = 0; i < count; ++i) {
        localPointA[i] = source.localPointA[i];
        localPointB[i] = source.localPointB[i];
        normal[i] = source.normal[i];
        depth[i] = source.depth[i];
    }
}
