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

// Index of the joint of the stress node at `position` of its list: the
// position itself. The stress nodes were listed in the engine body's joint
// order when the body was built, so the rebuilt joints keep that order and
// the reopened body lists its joints and fragments as the saved one did.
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
