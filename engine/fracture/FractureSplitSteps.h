#pragma once
// Small steps of a fracture body's split shared by both lines' split orders
// (FractureBodySplitGroups.cpp and its older twin).

#include "engine/fracture/FractureBody.h"

class DynamicStress;
class HardBody;

namespace fracture_split {

// True when b is one of the joint's two ends.
bool hasEnd(const DynamicStress* j, const HardBody* b);
// The first joint of the list that ends at b, or null.
DynamicStress* firstJointEndingAt(const FractureBody::JointList& joints, const HardBody* b);
// The fragment loses every joint, its joined flag and its parent.
void cutLoose(HardBody* b);
// A list insertion the split cannot do without: its failure throws
// std::bad_alloc, which abandons the split (it is then undone).
void requireListed(bool inserted);

}  // namespace fracture_split
