// The rigid-body node's re-evaluation of every trigger (after a scene is
// opened or commands rewired it): a missing body is made, its parameters are
// pushed before its centre of mass is moved, and a lead fragment also
// re-evaluates its fracture body's triggers.

#include "src/bodies/rigidBodyNode.h"

void rigidBodyNode::refresh()
{
    pullPlugs({&inCollisionShape, &ca_rigidBody, &ca_rigidBodyParam, &ca_centerMass, &ca_activeState, &ca_forceFields,
               &ca_index, &ca_rigidBodyDeform, &solver});
    refreshFractureTriggers();
}
