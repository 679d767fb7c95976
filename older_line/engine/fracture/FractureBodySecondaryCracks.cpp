// Secondary cracks in the older line: every active joint gets a new break
// tolerance by the tree halves of its ends, whatever its own tolerance was.

#include "engine/fracture/FractureBody.h"

namespace {

// Share of the global threshold a joint between the two halves of the tree
// gets.
constexpr double kCrossHalfShare = 0.1;

}  // namespace

void FractureBody::applySecondaryCracks()
{
    if (labelTreeGroups()) {
        setSecondaryTolerances(kCrossHalfShare, false);
    }
}
