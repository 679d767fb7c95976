#pragma once
// Engine joints made again for saved stress nodes after a scene is opened,
// shared by the fracture-body node (its own stress nodes) and its clusters
// (theirs): the fragments a stress node names, the index a joint takes from
// the stress node's place in its list, and the new joint itself.

#include "host/MString.h"

#include <cstddef>
#include <vector>

class DynamicStress;
class FractureBodyNode;
class HardBody;
class SceneStress;
class rigidBodyNode;

// The first fragment whose node is named `name`, or null.
rigidBodyNode* fragmentNamed(const std::vector<rigidBodyNode*>& fragments, const MString& name);

// Index of the joint of the stress node at `position` of its list: the first
// two swap, so that adding the joints in the order 1, 0, 2, 3, ... hands them
// to the engine body in index order.
unsigned reloadIndex(size_t position);

// A new joint at the stress node's saved position between the two engine
// bodies, `firstEnd` becoming its first end (the fragment named by
// body1Name); named after the stress node (cut to what a joint holds),
// indexed by `position`, bound to the stress node and the owner and given the
// stress node's saved properties and the ends' tree groups. Not yet handed to
// the engine body. Null, and the stress node unchanged, when an end is
// missing or the engine cannot make the joint.
DynamicStress* rebuildStressJoint(SceneStress& stress, FractureBodyNode& owner, HardBody* firstEnd, HardBody* secondEnd,
                                  size_t position);
