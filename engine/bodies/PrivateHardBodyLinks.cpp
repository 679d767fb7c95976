// The members of PrivateHardBody that look through a body's links to the
// fracture-body layer: its parent fracture body and the stress joints that
// hold it.

#include "engine/bodies/PrivateHardBody.h"

#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"

bool PrivateHardBody::isFirstHit(bool askParent) const
{
    if (flags & FirstHit) {
        return true;
    }
    if (askParent && parent) {
        return parent->isFirstHit(false);
    }
    return false;
}

void PrivateHardBody::ApplyBreakEnergy(DynamicStress* joint)
{
    if (!joint) {
        return;
    }
    const bool isCNode = joint->getCNode() == this;
    applyBreakPush(joint->getDirection(), joint->getBreakEnergy(), isCNode);
}

bool PrivateHardBody::hasActiveJoint() const
{
    for (const auto* node = joints.sentinel->next; node; node = node->next) {
        if (node->value && node->value->isActive()) {
            return true;
        }
    }
    return false;
}

int PrivateHardBody::countActiveJoints() const
{
    int active = 0;
    for (const auto* node = joints.sentinel->next; node; node = node->next) {
        if (node->value && node->value->isActive()) {
            ++active;
        }
    }
    return active;
}
