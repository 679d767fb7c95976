#include "engine/collision/RecordBuild.h"

#include "engine/collision/ContactConstraint.h"
#include "engine/collision/NodeListPool.h"

namespace {
using ConstraintNode = NodeList<ContactConstraint*>::Node;
}  // namespace

int CollisionManager::buildContactConstraints()
{
    RecordBuild build(*this);
    build.run(INT32_MAX);
    return build.built;
}

bool RecordBuild::build(ContactPair* pair, HardBody* body)
{
    // Written only when it changes: beside the workers, the flag is set
    // already (buildConstraintsWorkingOutAhead, CollisionManagerDetect.cpp).
    if (!body->isInContact())
        body->enableInContact();
    ContactConstraint* record = m.allocContactConstraint();
    if (!record)
        return false;
    if (!record->initFromPair(pair, body)) {
        // Back to the free list, so that a record that cannot be built
        // is not lost until the next rewind.
        m.freeConstraints.push(record);
        return false;
    }
    // A record this build made earlier for the same body is merged into
    // the new one.
    ConstraintNode* earlier = nullptr;
    if (tabled) {
        earlier = byBody.find(body);
    } else {
        int looked = 0;
        for (ConstraintNode* c = m.usedConstraints.sentinel->next; c && looked < built; c = c->next, ++looked) {
            if (c->value->body == body) {
                earlier = c;
                break;
            }
        }
    }
    if (earlier) {
        ContactConstraint* older = earlier->value;
        if (record->count + older->count >= ContactConstraint::MaxContacts) {
            older->halve();
            record->halve();
        }
        record->append(*older);
        removeNode(m.usedConstraints, earlier);
        m.freeConstraints.push(older);
        --built;
        --m.constraintsInUse;
    }
    if (m.usedConstraints.push(record)) {
        ++built;
        ++m.constraintsInUse;
        if (tabled)
            byBody.set(body, m.usedConstraints.sentinel->next);
    } else {
        m.freeConstraints.push(record);
        if (tabled && earlier)
            byBody.set(body, nullptr);
    }
    return true;
}
