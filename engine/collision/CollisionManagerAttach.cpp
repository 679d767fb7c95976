// The constraint records of usedConstraints given to the queued pairs before
// they are corrected.
//
// Each queued pair in contact takes, in list order, every record of a
// fragment of a fracture body it touches and the first record of either of
// its bodies, where its walk stops. The list is walked once into arrays of
// records, bodies and owning fracture bodies, and each pair then walks the
// arrays: the records, their bodies and the bodies' owners are read once per
// call rather than once per pair (on a settled pile a pair looks at tens of
// records before it finds its own). With no fragment record in the list, a
// pair's walk is a search of the body array for the first of its two bodies.

#include <cstddef>
#include <new>
#include <vector>

#include "engine/bodies/HardBody.h"
#include "engine/collision/CollisionManager.h"

namespace {
using PairNode = NodeList<ContactPair*>::Node;
using ConstraintNode = NodeList<ContactConstraint*>::Node;

// The arrays of one walk of usedConstraints, in list order; a record without
// a body is kept with a null body, which no pair matches.
struct RecordArrays {
    std::vector<ContactConstraint*> records;
    std::vector<const HardBody*> bodies;
    std::vector<const FractureBody*> owners;
    bool anyOwner = false;
};

// Kept from call to call, one per thread so that worlds stepped on different
// threads do not share it.
RecordArrays& recordArrays()
{
    thread_local RecordArrays arrays;
    return arrays;
}

// Fills `arrays` from `used`; false when the arrays cannot grow to its length.
bool gatherRecords(const NodeList<ContactConstraint*>& used, RecordArrays& arrays)
{
    arrays.records.clear();
    arrays.bodies.clear();
    arrays.owners.clear();
    arrays.anyOwner = false;
    try {
        arrays.records.reserve(size_t(used.count));
        arrays.bodies.reserve(size_t(used.count));
        arrays.owners.reserve(size_t(used.count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (const ConstraintNode* c = used.sentinel->next; c; c = c->next) {
        ContactConstraint* record = c->value;
        const HardBody* body = record->body;
        const FractureBody* owner = body ? body->getParent() : nullptr;
        arrays.records.push_back(record);
        arrays.bodies.push_back(body);
        arrays.owners.push_back(owner);
        arrays.anyOwner = arrays.anyOwner || owner != nullptr;
    }
    return true;
}

// Index of the first body of `bodies` that is `a` or `b`; bodies.size() if none.
size_t firstOf(const std::vector<const HardBody*>& bodies, const HardBody* a, const HardBody* b)
{
    const HardBody* const* at = bodies.data();
    const size_t count = bodies.size();
    size_t k = 0;
    while (k < count && at[k] != a && at[k] != b)
        ++k;
    return k;
}

// The same walk made on the list itself, for each pair (when the arrays
// cannot be had).
void attachFromList(CollisionManager& m)
{
    for (PairNode* node = m.newPairs.sentinel->next; node; node = node->next) {
        ContactPair* pair = node->value;
        if (!pair->bodyA->isInContact() && !pair->bodyB->isInContact())
            continue;
        pair->constraints.clear();
        pair->constraintCount = 0;
        for (ConstraintNode* c = m.usedConstraints.sentinel->next; c; c = c->next) {
            ContactConstraint* record = c->value;
            HardBody* body = record->body;
            if (!body)
                continue;
            bool attach = false;
            bool last = false;
            if (FractureBody* owner = body->getParent()) {
                attach = owner == pair->bodyA->getParent() || owner == pair->bodyB->getParent();
            } else if (body == pair->bodyA || body == pair->bodyB) {
                attach = true;
                last = true;
            }
            if (attach && pair->constraints.push(record)) {
                record->stamp = m.pairStamp;
                ++pair->constraintCount;
            }
            if (last)
                break;
        }
    }
}
}  // namespace

void CollisionManager::attachConstraints()
{
    RecordArrays& arrays = recordArrays();
    if (!gatherRecords(usedConstraints, arrays)) {
        attachFromList(*this);
        return;
    }
    const size_t count = arrays.records.size();
    for (PairNode* node = newPairs.sentinel->next; node; node = node->next) {
        ContactPair* pair = node->value;
        if (!pair->bodyA->isInContact() && !pair->bodyB->isInContact())
            continue;
        pair->constraints.clear();
        pair->constraintCount = 0;
        auto attach = [&](size_t k) {
            ContactConstraint* record = arrays.records[k];
            if (pair->constraints.push(record)) {
                record->stamp = pairStamp;
                ++pair->constraintCount;
            }
        };
        if (!arrays.anyOwner) {
            const size_t k = firstOf(arrays.bodies, pair->bodyA, pair->bodyB);
            if (k < count)
                attach(k);
            continue;
        }
        const FractureBody* ownerA = pair->bodyA->getParent();
        const FractureBody* ownerB = pair->bodyB->getParent();
        for (size_t k = 0; k < count; ++k) {
            const HardBody* body = arrays.bodies[k];
            if (!body)
                continue;
            if (const FractureBody* owner = arrays.owners[k]) {
                if (owner == ownerA || owner == ownerB)
                    attach(k);
            } else if (body == pair->bodyA || body == pair->bodyB) {
                attach(k);
                break;
            }
        }
    }
}
