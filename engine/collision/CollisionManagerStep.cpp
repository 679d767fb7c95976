// What the collision step needs besides the resolution itself (which is in
// CollisionManagerCollisionStep.cpp): the pairs' constraint records before
// the impact pass (once per host substep) or the resting pass (every
// internal step, without them); and the newer library's cracker pairs.
#include "engine/collision/CollisionManager.h"

#include "engine/bodies/HardBody.h"

namespace {
// A record stays attached to a pair when its body is one of the pair's, or a
// fragment of some fracture body.
bool concernsPair(const ContactConstraint* record, const ContactPair* pair)
{
    return record->body == pair->bodyA || record->body == pair->bodyB ||
           (record->body && record->body->parent != nullptr);
}

// Makes room before two records are merged: both are halved when their
// contacts would fill a record.
void halveForMerge(ContactConstraint* first, ContactConstraint* other)
{
    if (first->count + other->count >= ContactConstraint::MaxContacts) {
        first->halve();
        other->halve();
    }
}

// Gives a fragment's record to another fragment of the same fracture body:
// its own contact points are re-expressed in the new body's frame, so that
// they stay where they are in the world.
void moveOwnPointsTo(ContactConstraint* record, HardBody* body)
{
    const RBDynamics& from = record->body->dyn;
    const RBDynamics& to = body->dyn;
    if (record->ownLocalPoints) {
        for (uint32_t i = 0; i < record->count; ++i) {
            const Mgc::MgcVector3 world = from.rotation * record->ownLocalPoints[i] + from.position;
            record->ownLocalPoints[i] = to.rotation.Transpose() * (world - to.position);
        }
    }
    record->body = body;
}
}  // namespace

void CollisionManager::prepareStepConstraints(const int* mode, const Mgc::MgcVector3& gravityDir)
{
    for (auto* node = contactPairs.sentinel->next; node; node = node->next) {
        ContactPair* pair = node->value;
        if (*mode == RestingPass) {
            pair->constraints.clear();
            pair->constraintCount = 0;
        } else if (*mode == ImpactPass) {
            updateContactConstraints(pair, gravityDir);
        }
    }
}

void CollisionManager::updateContactConstraints(ContactPair* pair, const Mgc::MgcVector3& gravityDir)
{
    if (!pair || pair->constraintCount == 0)
        return;
    using Node = NodeList<ContactConstraint*>::Node;
    // Removing a node puts it into the list's pool; the walk reads the next
    // node first.
    for (Node* node = pair->constraints.sentinel->next; node;) {
        Node* next = node->next;
        if (!concernsPair(node->value, pair)) {
            pair->constraints.remove(node->value);
            --pair->constraintCount;
        }
        node = next;
    }

    Node* firstNode = pair->constraints.sentinel->next;
    if (firstNode && firstNode->next) {
        ContactConstraint* first = firstNode->value;
        for (Node* node = firstNode->next; node;) {
            Node* next = node->next;
            ContactConstraint* record = node->value;
            bool merge = false;
            if (record->body == first->body) {
                merge = true;
            } else if (record->body && first->body && record->body->parent &&
                       record->body->parent == first->body->parent) {
                merge = true;
            }
            if (merge) {
                halveForMerge(first, record);
                if (record->body != first->body)
                    moveOwnPointsTo(record, first->body);
                first->append(*record);
                pair->constraints.remove(record);
                --pair->constraintCount;
            }
            node = next;
        }
    }

    for (Node* node = pair->constraints.sentinel->next; node;) {
        Node* next = node->next;
        ContactConstraint* record = node->value;
        record->refresh();
        record->resolveOpposingNormals();
        record->keepAlong(gravityDir);
        if (record->count == 0) {
            pair->constraints.remove(record);
            --pair->constraintCount;
        }
        node = next;
    }
}

#if !ZYK_OLDER_LINE
void CollisionManager::resolveCrackerPairs(BodyList& dynamicBodies, BodyList& staticBodies)
{
    (void)dynamicBodies;
    (void)staticBodies;
    if (crackerPairs.count == 0)
        return;
    const int impact = ImpactPass;
    for (auto* node = crackerPairs.sentinel->next; node; node = node->next) {
        ContactPair* pair = node->value;
        pair->constraints.clear();
        pair->constraintCount = 0;
        if (pair->bodyA && pair->bodyA->parent)
            pair->state = 0;
        else
            resolvePairContact(pair, &impact, 0);
    }
}

void CollisionManager::settleRestingPairs()
{
    // Restarted after every deactivation; a deactivated body is never picked
    // again, so the walk ends.
    bool restart = true;
    while (restart) {
        restart = false;
        for (auto* node = contactPairs.sentinel->next; node && !restart; node = node->next) {
            ContactPair* pair = node->value;
            if (!pair->bodyA || !pair->bodyB)
                continue;
            HardBody* sides[2][2] = {{pair->bodyA, pair->bodyB}, {pair->bodyB, pair->bodyA}};
            for (auto& side : sides) {
                HardBody* body = side[0];
                HardBody* partner = side[1];
                if (!body->isActive() || body->isStatic())
                    continue;
                bool settle = false;
                if (partner->isStatic()) {
                    settle = isResting(body, 1.0f);
                } else if (!partner->isActive()) {
                    if (isResting(partner, 1.0f))
                        settle = isResting(body, 10.0f);
                    else
                        partner->activate();
                }
                if (settle) {
                    body->setVelocity(Mgc::MgcVector3(0.0, 0.0, 0.0));
                    body->setAngularVelocity(Mgc::MgcVector3(0.0, 0.0, 0.0));
                    body->deActivate();
                    restart = true;
                    break;
                }
            }
        }
    }
}
#endif
