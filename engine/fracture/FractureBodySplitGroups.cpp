// The split of a fracture body after joints broke: fragments left without a
// holding joint go loose at once, the connected groups of the joints that
// hold become child fracture bodies once anything came apart, the rest goes
// loose and the body leaves the world's moving set. The older line splits in
// another order (older_line/engine/fracture/FractureBodySplitGroups.cpp).

#include "engine/fracture/FractureBody.h"

#include "engine/bodies/PrivateHardBody.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureSplitSteps.h"

#include <initializer_list>

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

void FractureBody::splitIntoGroups()
{
    JointList pushing;  // deactivated joints that carry break energy
    JointList group;    // the connected group being collected
    collectPushingJoints(pushing);
    // A body held by static fragments stays in place through them: each part
    // holding one is static from its own fragments, a loose one stays static.
    bool heldByStaticFragments = false;
    for (auto* node = jointBodies.sentinel->next; node && !heldByStaticFragments; node = node->next) {
        heldByStaticFragments = node->value->isStatic();
    }

    // Fragments without an active joint are cut loose.
    for (auto* node = deactivatedJoints.sentinel->next; node; node = node->next) {
        DynamicStress* j = node->value;
        for (PrivateHardBody* end : {j->getCNode(), j->getPNode()}) {
            if (end && end->isJoined() && !end->hasActiveJoint()) {
                fracture_split::cutLoose(end);
                jointBodies.remove(end);
                fracture_split::requireListed(disconnectedBodies.push(end));
            }
        }
    }
    // Loose bodies take the compound's motion and the push of their joint.
    for (auto* node = disconnectedBodies.sentinel->next; node; node = node->next) {
        giveReleaseMotion(node->value, pushing);
    }

    // Connected groups of the remaining active joints.
    while (activeJoints.count > 0) {
        collectConnectedGroup(group);
        if (activeJoints.count == 0 && disconnectedBodies.count == 0 && splitCount == 0) {
            // The group is the whole body: it stays whole.
            for (auto* g = group.sentinel->next; g; g = g->next) {
                fracture_split::requireListed(activeJoints.push(g->value));
            }
            group.clear();
            break;
        }
        FractureBody* child = splitOffChild(group, pushing);
        // The child's pose relative to this body's.
        child->matrixPivotCm = child->dyn.rotation.TransposeTimes(dyn.rotation);
        child->transPivotCm = child->dyn.rotation.Transpose() * (dyn.position - child->dyn.position);
    }

    // Fallen apart: every remaining fragment goes loose.
    if (disconnectedBodies.count > 0 || childFBodies.count > 0) {
        while (auto* node = jointBodies.sentinel->next) {
            HardBody* b = node->value;
            fracture_split::cutLoose(b);
            releaseToLoose(b, pushing);
        }
        // A static body held by nothing but its own Static flag keeps its
        // heaviest part in place.
        if (isStatic() && !isFirstHit(false) && !heldByStaticFragments && childFBodies.count > 0) {
            FractureBody* heaviest = nullptr;
            for (auto* node = childFBodies.sentinel->next; node; node = node->next) {
                if (!heaviest || 1.0 / node->value->dyn.invMass > 1.0 / heaviest->dyn.invMass) {
                    heaviest = node->value;
                }
            }
            heaviest->enableStatic();
            heaviest->disableFirstHit();
        }
        deActivate();
    }

    retireDeactivatedJoints();
}
