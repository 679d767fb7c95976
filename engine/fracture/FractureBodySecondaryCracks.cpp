// Secondary cracks: after a strong impact the joints between the halves of
// the fracture body's box tree are weakened. Here a joint keeps the smaller
// of its own tolerance and the new one; the older line
// (older_line/engine/fracture/FractureBodySecondaryCracks.cpp) sets the new
// one and weakens less across halves.

#include "engine/fracture/FractureBody.h"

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
    return setSecondaryTolerances(kCrossHalfShare, true);
}
