// The constraint records of usedConstraints given to the queued pairs before
// they are corrected.
//
// Each queued pair in contact takes, in list order, every record of a
// fragment of a fracture body it touches and the first record of either of
// its bodies, where its walk stops. Rather than walking the list for every
// pair (on a settled pile a pair passes tens of records before its own, and
// each step reads a node, a record and a body), the list is read once, only
// as far as the pairs need it, into arrays in list order and a table from
// each ordinary body to the place of its first record. A pair whose first
// record comes before every fragment record read takes just that record, as
// its walk would; once a fragment record has been read, the pairs whose
// records are not known to come before it walk the arrays as they would have
// walked the list.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/bodies/HardBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/PointerPlaces.h"

namespace {
using PairNode = NodeList<ContactPair*>::Node;
using ConstraintNode = NodeList<ContactConstraint*>::Node;

constexpr size_t kNone = PointerPlaces<HardBody>::kNone;

// The part of usedConstraints read so far, in list order, with the table of
// first places. Kept from call to call, one per thread so that worlds
// stepped on different threads do not share it; a call starts it afresh.
class RecordReading {
public:
    // Starts a reading of `used`; false when its storage cannot be had.
    bool start(const NodeList<ContactConstraint*>& used)
    {
        records.clear();
        bodies.clear();
        owners.clear();
        next = used.sentinel->next;
        firstOwnerPlace = kNone;
        try {
            records.reserve(size_t(used.count));
            bodies.reserve(size_t(used.count));
            owners.reserve(size_t(used.count));
        } catch (const std::bad_alloc&) {
            return false;
        }
        return firstPlaces.reset(size_t(used.count));
    }

    // The place of the first record of `a` or `b` that is no fragment's,
    // reading on until one is found, a fragment record is read or the list
    // ends; kNone when none has been read.
    size_t firstOf(const HardBody* a, const HardBody* b)
    {
        for (;;) {
            const size_t place = std::min(firstPlaces.find(a), firstPlaces.find(b));
            if (place != kNone || !next || firstOwnerPlace != kNone)
                return place;
            readOne();
        }
    }

    // Reads the rest of the list.
    void readAll()
    {
        while (next)
            readOne();
    }

    size_t firstOwner() const { return firstOwnerPlace; }

    std::vector<ContactConstraint*> records;
    std::vector<const HardBody*> bodies;
    std::vector<const FractureBody*> owners;

private:
    void readOne()
    {
        ContactConstraint* record = next->value;
        next = next->next;
        const HardBody* body = record->body;
        const FractureBody* owner = body ? body->getParent() : nullptr;
        const size_t place = records.size();
        // Within the capacity reserved for the whole list.
        records.push_back(record);
        bodies.push_back(body);
        owners.push_back(owner);
        if (owner) {
            if (firstOwnerPlace == kNone)
                firstOwnerPlace = place;
            return;
        }
        if (body)
            firstPlaces.insert(body, place);
    }

    const ConstraintNode* next = nullptr;
    size_t firstOwnerPlace = kNone;
    PointerPlaces<HardBody> firstPlaces;
};

RecordReading& recordReading()
{
    thread_local RecordReading reading;
    return reading;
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
    RecordReading& reading = recordReading();
    if (!reading.start(usedConstraints)) {
        attachFromList(*this);
        return;
    }
    for (PairNode* node = newPairs.sentinel->next; node; node = node->next) {
        ContactPair* pair = node->value;
        if (!pair->bodyA->isInContact() && !pair->bodyB->isInContact())
            continue;
        pair->constraints.clear();
        pair->constraintCount = 0;
        auto attach = [&](size_t k) {
            ContactConstraint* record = reading.records[k];
            if (pair->constraints.push(record)) {
                record->stamp = pairStamp;
                ++pair->constraintCount;
            }
        };
        const size_t first = reading.firstOf(pair->bodyA, pair->bodyB);
        if (first != kNone && (reading.firstOwner() == kNone || first < reading.firstOwner())) {
            attach(first);
            continue;
        }
        if (reading.firstOwner() == kNone)
            continue;  // the whole list was read: no record of either body
        reading.readAll();
        const FractureBody* ownerA = pair->bodyA->getParent();
        const FractureBody* ownerB = pair->bodyB->getParent();
        for (size_t k = 0; k < reading.records.size(); ++k) {
            const HardBody* body = reading.bodies[k];
            if (!body)
                continue;
            if (const FractureBody* owner = reading.owners[k]) {
                if (owner == ownerA || owner == ownerB)
                    attach(k);
            } else if (body == pair->bodyA || body == pair->bodyB) {
                attach(k);
                break;
            }
        }
    }
}
