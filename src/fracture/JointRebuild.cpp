/*
 * Makes a stress node's engine joint again from the node's saved attributes and two engine bodies.
 * The joint is created, named, indexed and attached first; only when that succeeds is it bound to
 * the node, given the node's properties and its tree groups recorded.
 */
#include "src/fracture/JointRebuild.h"

#include "engine/bodies/PrivateHardBody.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "engine/world/EngineFacade.h"
#include "host/MFnDependencyNode.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/fracture/SceneStress.h"

rigidBodyNode* fragmentNamed(const std::vector<rigidBodyNode*>& fragments, const MString& name)
{
    for (rigidBodyNode* fragment : fragments)
        if (MFnDependencyNode(fragment->thisMObject()).name() == name)
            return fragment;
    return nullptr;
}

unsigned reloadIndex(size_t position)
{
    return static_cast<unsigned>(position);
}

DynamicStress* rebuildStressJoint(SceneStress& stress, FractureBodyNode& owner, HardBody* firstEnd, HardBody* secondEnd,
                                  size_t position)
{
    PrivateHardBody* first = firstEnd ? asFragment(firstEnd) : nullptr;
    PrivateHardBody* second = secondEnd ? asFragment(secondEnd) : nullptr;
    DynamicStress* joint = createDynamicStress();
    if (!joint)
        return nullptr;
    float p[3];
    stress.getPosition(p);
    const Mgc::MgcVector3 point(p[0], p[1], p[2]);
    // The engine name holds at most 255 characters; a longer one is cut.
    joint->setName(stress.getName().asChar());
    joint->setIndex(reloadIndex(position));
    // The first body given becomes the joint's second end.
    if (!first || !second || !joint->attach(point, 1, second, first)) {
        // The joint has not been handed to the engine body, so a failed one is freed here.
        joint->reset();
        delete joint;
        return nullptr;
    }
    // Both pointers must be set before reapplyProperties, whose setters mirror through them; with
    // a null joint, strength, break energy and torsion would reach only the attributes.
    stress.ownerNode = &owner;
    stress.joint = joint;
    stress.reapplyProperties();
    owner.recordStressGroups(&stress);
    return joint;
}
