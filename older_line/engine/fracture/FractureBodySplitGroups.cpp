// The split of a fracture body in the older line. Every fragment's own joint
// list is emptied first (its joined flag stays); the connected groups of the
// joints that hold are handed to child fracture bodies, the last group only
// when the body really came apart; when no joint holds any longer the
// fragments left go loose; finally the body is initialised again from the
// fragments it still holds.
//
// Each fragment ends in exactly one place: this body's fragments, one child,
// or the loose bodies. The last group is therefore settled before the
// remaining fragments are released (released first, its fragments would
// also go loose while a child holds them), and a body whose holding joints
// still form one group is kept whole only when no fragment lies outside
// that group.

#include "engine/fracture/FractureBody.h"

#include "engine/bodies/PrivateHardBody.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureSplitSteps.h"

#include <initializer_list>

namespace {

// True when some fragment of the list is no end of a joint of the group.
bool fragmentOutsideGroup(const FractureBody::BodyList& fragments, const FractureBody::JointList& group)
{
    for (auto* node = fragments.sentinel->next; node; node = node->next) {
        if (!fracture_split::firstJointEndingAt(group, node->value)) {
            return true;
        }
    }
    return false;
}

}  // namespace

void FractureBody::splitIntoGroups()
{
    JointList pushing;  // deactivated joints that carry break energy
    JointList group;    // the connected group being collected
    collectPushingJoints(pushing);

    for (auto* node = jointBodies.sentinel->next; node; node = node->next) {
        if (PrivateHardBody* f = asFragment(node->value)) {
            const bool joined = f->isJoined();
            f->clearJoints();
            if (joined) {
                f->enableJoined();
            }
        }
    }

    // A static body that is not first-hit keeps every part it splits into static.
    const bool childrenStatic = isStatic() && !isFirstHit(false);
    auto makeChild = [&]() {
        FractureBody* child = splitOffChild(group, pushing);
        if (childrenStatic) {
            child->enableStatic();
            child->disableFirstHit();
        }
    };

    while (activeJoints.count > 0) {
        collectConnectedGroup(group);
        if (activeJoints.count == 0) {
            break;  // the last group, settled below
        }
        makeChild();
    }

    if (group.count > 0) {
        if (disconnectedBodies.count > 0 || childFBodies.count > 0 || fragmentOutsideGroup(jointBodies, group)) {
            makeChild();
        } else {
            // Nothing came apart: the joints hold the body together as before.
            while (auto* node = group.sentinel->next) {
                DynamicStress* j = node->value;
                group.remove(j);
                fracture_split::requireListed(insertByIndex(j));
                for (PrivateHardBody* end : {j->getCNode(), j->getPNode()}) {
                    if (!end) {
                        continue;
                    }
                    if (!hasJointBody(end)) {
                        fracture_split::requireListed(jointBodies.push(end));
                    }
                    fracture_split::requireListed(end->addJoint(j));
                    end->parent = this;
                }
            }
        }
    }

    if (activeJoints.count == 0) {
        while (auto* node = jointBodies.sentinel->next) {
            HardBody* b = node->value;
            b->parent = nullptr;
            releaseToLoose(b, pushing);
        }
    }

    retireDeactivatedJoints();
    initFromJointBodies();
}
