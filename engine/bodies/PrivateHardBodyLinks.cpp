// The members of PrivateHardBody that look through a body's links to the
// fracture-body layer: its parent fracture body and the stress joints that
// hold it. The fracture-body layer is optional at build time: without it no
// body can have a parent or a joint, and these members see none.

#include "engine/bodies/PrivateHardBody.h"

#if __has_include("engine/fracture/FractureBody.h")
#include "engine/fracture/FractureBody.h"
#define ZYK_BODIES_HAVE_FRACTURE_BODY 1
#else
#define ZYK_BODIES_HAVE_FRACTURE_BODY 0
#endif

#if __has_include("engine/fracture/DynamicStress.h")
#include "engine/fracture/DynamicStress.h"
#define ZYK_BODIES_HAVE_DYNAMIC_STRESS 1
#else
#define ZYK_BODIES_HAVE_DYNAMIC_STRESS 0
#endif

bool PrivateHardBody::isFirstHit(bool askParent) const
{
    if (flags & FirstHit) {
        return true;
    }
#if ZYK_BODIES_HAVE_FRACTURE_BODY
    if (askParent && parent) {
        return parent->isFirstHit(false);
    }
#else
    (void)askParent;
#endif
    return false;
}

void PrivateHardBody::ApplyBreakEnergy(DynamicStress* joint)
{
#if ZYK_BODIES_HAVE_DYNAMIC_STRESS
    if (!joint) {
        return;
    }
    const bool isCNode = joint->getCNode() == this;
    applyBreakPush(joint->getDirection(), joint->getBreakEnergy(), isCNode);
#else
    (void)joint;
#endif
}

bool PrivateHardBody::hasActiveJoint() const
{
    return countActiveJoints() > 0;
}

int PrivateHardBody::countActiveJoints() const
{
    int active = 0;
#if ZYK_BODIES_HAVE_DYNAMIC_STRESS
    for (const auto* node = joints.sentinel->next; node; node = node->next) {
        if (node->value && node->value->isActive()) {
            ++active;
        }
    }
#endif
    return active;
}
