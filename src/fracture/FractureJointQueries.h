#pragma once
// Joints of a fracture body seen from a set of its fragments: a fragment's
// own joints, the joints among the set and the joints that leave it.

#include <vector>

class DynamicStress;
class FractureBody;
class HardBody;
class rigidBodyNode;

// The engine bodies of the fragments that have one, in order.
std::vector<HardBody*> enginesOf(const std::vector<rigidBodyNode*>& fragments);

// The joints on the body's own joint list, in list order.
std::vector<DynamicStress*> jointsOf(FractureBody& owner, HardBody* body);

// Every joint between two of the bodies, once: for body k, its joints whose
// other end is a body after k.
std::vector<DynamicStress*> jointsAmong(FractureBody& owner, const std::vector<HardBody*>& bodies);

// Every joint that leaves the bodies: for each body, its joints whose other
// end is none of the other bodies (a joint to a fixed point included).
std::vector<DynamicStress*> jointsLeaving(FractureBody& owner, const std::vector<HardBody*>& bodies);
