// Secondary cracks: after a strong impact the joints between the halves of
// the fracture body's box tree are weakened. Here a joint keeps the smaller
// of its own tolerance and the new one; the older line
// (older_line/engine/fracture/FractureBodySecondaryCracks.cpp) sets the new
// one and weakens less across halves.

#include "engine/fracture/FractureBody.h"

#include "engine/bodies/PrivateHardBody.h"
#include "engine/fracture/DynamicStress.h"

namespace {

// Joints between the two halves of the tree hold at most this share of the
// global threshold.
constexpr double kCrossHalfShare = 0.01;

}  // namespace

double FractureBody::applySecondaryCracks()
{
    if (!labelTreeGroups()) {
        return 0.0;
    }
    double cap = 0.0;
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
        cap = globalStressThreshold;
        if (b && a->info.bodyId != b->info.bodyId) {
            cap *= kCrossHalfShare;
        }
        if (cap < j->get_break_tolerance()) {
            j->set_break_tolerance(cap);
        }
    }
    return cap;
}
