// Secondary cracks in the older line: every active joint gets a new break
// tolerance by the tree halves of its ends, whatever its own tolerance was.

#include "engine/fracture/FractureBody.h"

#include "engine/bodies/PrivateHardBody.h"
#include "engine/fracture/DynamicStress.h"

namespace {

// Share of the global threshold a joint between the two halves of the tree
// gets.
constexpr double kCrossHalfShare = 0.1;

}  // namespace

void FractureBody::applySecondaryCracks()
{
    if (!labelTreeGroups()) {
        return;
    }
    for (auto* node = activeJoints.sentinel->next; node; node = node->next) {
        DynamicStress* j = node->value;
        if (!j->isActive() || !j->getCNode()) {
            continue;
        }
        PrivateHardBody* a = j->getCNode();
        PrivateHardBody* b = j->getPNode();
        if (a->isStatic() || (b && b->isStatic())) {
            j->set_break_tolerance(0.0);
            continue;
        }
        const bool acrossHalves = b && a->info.bodyId != b->info.bodyId;
        j->set_break_tolerance(acrossHalves ? globalStressThreshold * kCrossHalfShare : globalStressThreshold);
    }
}
