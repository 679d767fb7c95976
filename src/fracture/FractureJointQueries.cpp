/*
 * Sorts a fracture body's joints by where their ends lie relative to a set of engine bodies.
 * Fragment nodes are first turned into engine bodies; the set queries then walk each body's joint
 * list and look for the far end in a range of the set. Nothing is kept here between calls.
 */
#include "src/fracture/FractureJointQueries.h"

#include "engine/bodies/HardBody.h"
#include "engine/bodies/PrivateHardBody.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "src/bodies/rigidBodyNode.h"

#include <algorithm>

namespace {

// The joint's end that is not `body` (null for a joint to a fixed point).
const HardBody* otherEnd(const DynamicStress* joint, const HardBody* body)
{
    const HardBody* first = joint->getCNode();
    return first == body ? joint->getPNode() : first;
}

// A null body answers false, which keeps a joint to a fixed point out of jointsAmong and puts it
// into jointsLeaving.
bool holdsBody(const std::vector<HardBody*>& bodies, size_t begin, size_t end, const HardBody* body)
{
    return body && std::find(bodies.begin() + static_cast<std::ptrdiff_t>(begin),
                             bodies.begin() + static_cast<std::ptrdiff_t>(end),
                             body) != bodies.begin() + static_cast<std::ptrdiff_t>(end);
}

}  // namespace

std::vector<HardBody*> enginesOf(const std::vector<rigidBodyNode*>& fragments)
{
    std::vector<HardBody*> out;
    for (const rigidBodyNode* fragment : fragments)
        if (fragment && fragment->engineBody())
            out.push_back(fragment->engineBody());
    return out;
}

std::vector<DynamicStress*> jointsOf(FractureBody& owner, HardBody* body)
{
    std::vector<DynamicStress*> out;
    if (!body)
        return out;
    // The next call gets the body but not the current joint, so the walk's position is kept
    // outside this loop. Collecting the joints first lets callers work on them after the walk has
    // ended.
    for (DynamicStress* joint = owner.getFirstBodyJoint(body); joint; joint = owner.getNextBodyJoint(body))
        out.push_back(joint);
    return out;
}

std::vector<DynamicStress*> jointsAmong(FractureBody& owner, const std::vector<HardBody*>& bodies)
{
    std::vector<DynamicStress*> out;
    // With bodies A, B, C and a joint A-C, k = 0 finds C in [1, 3) and k = 2 searches the empty
    // [3, 3), so the joint is listed once. This needs a list without duplicates.
    for (size_t k = 0; k < bodies.size(); ++k)
        for (DynamicStress* joint : jointsOf(owner, bodies[k]))
            if (holdsBody(bodies, k + 1, bodies.size(), otherEnd(joint, bodies[k])))
                out.push_back(joint);
    return out;
}

std::vector<DynamicStress*> jointsLeaving(FractureBody& owner, const std::vector<HardBody*>& bodies)
{
    std::vector<DynamicStress*> out;
    for (size_t k = 0; k < bodies.size(); ++k)
        for (DynamicStress* joint : jointsOf(owner, bodies[k])) {
            const HardBody* other = otherEnd(joint, bodies[k]);
            if (!holdsBody(bodies, 0, k, other) && !holdsBody(bodies, k + 1, bodies.size(), other))
                out.push_back(joint);
        }
    return out;
}
