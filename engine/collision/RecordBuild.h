#pragma once
// The build of the constraint records of a collision manager's queued pairs
// (CollisionManager::buildContactConstraints), which a threaded detection
// makes in two runs: the records the free list holds ready beside the
// workers that work out the corrections, the others after them
// (CollisionManagerDetect.cpp).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "engine/bodies/HardBody.h"
#include "engine/collision/BuiltRecords.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/ContactPair.h"
#include "geometry/math/NodeList.h"

// visit(pair, body) for each body of the new pairs that
// buildContactConstraints gives a record, in its order: both bodies of each
// pair but those at the first pair's lower contact stage. visit returns
// false to stop; returns false when it stopped.
template <class Visit>
bool forEachRecordBody(const NodeList<ContactPair*>& newPairs, Visit visit)
{
    if (newPairs.count == 0)
        return true;
    const ContactPair* first = newPairs.sentinel->next->value;
    const int32_t lowest = std::min(first->bodyA->getContactStage(), first->bodyB->getContactStage());
    for (const NodeList<ContactPair*>::Node* node = newPairs.sentinel->next; node; node = node->next) {
        ContactPair* pair = node->value;
        for (HardBody* body : {pair->bodyA, pair->bodyB}) {
            if (body->getContactStage() != lowest && !visit(pair, body))
                return false;
        }
    }
    return true;
}

// buildContactConstraints in runs: each builds the records of the visits
// of forEachRecordBody up to a count of visits in all, going on from where
// the last one ended, until the build stops at a record it cannot have.
class RecordBuild {
public:
    explicit RecordBuild(CollisionManager& manager)
        : m(manager), byBody(builtRecordsOfThread()),
          tabled(byBody.reset(2 * size_t(std::max(manager.newPairs.count, 0))))
    {
    }

    // The records of the visits before `end` not built yet.
    void run(int32_t end)
    {
        if (over)
            return;
        int32_t visit = 0;
        bool stopped = false;
        over = forEachRecordBody(m.newPairs, [&](ContactPair* pair, HardBody* body) {
            if (visit == end)
                return false;
            if (visit++ < done)
                return true;
            ++done;
            stopped = !build(pair, body);
            return !stopped;
        });
        over = over || stopped;
    }

    // Records kept.
    int built = 0;

private:
    bool build(ContactPair* pair, HardBody* body);

    CollisionManager& m;
    // The records built so far by body; without the table's room, each
    // body's is looked for among the first `built` nodes of the list.
    BuiltRecords& byBody;
    const bool tabled;
    int32_t done = 0;
    // Every visit made, or the build stopped.
    bool over = false;
};
