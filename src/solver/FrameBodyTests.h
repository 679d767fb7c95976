#pragma once
// What the frame driver asks of a rigid-body node before moving it.

#include "engine/bodies/HardBody.h"
#include "engine/fracture/FractureBody.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/FractureBodyNode.h"

namespace solverframe {

// A body whose engine body, or the fracture body it belongs to, is static:
// the simulation does not move it.
inline bool isKinematicBody(rigidBodyNode& node)
{
    HardBody* body = node.hardBody();
    if (!body)
        return false;
    return body->isStatic() || (body->getParent() && body->getParent()->isStatic());
}

// A kinematic body that follows its keys: keyed passive, or a fragment of a
// fracture body whose group transform is animated.
inline bool followsKeys(rigidBodyNode& node)
{
    return node.passiveState() == 2 || (node.fractureNode && node.fractureNode->animatedGroup);
}

// Active bodies always have an engine body; the test keeps a node without
// one from being dereferenced.
inline bool hasStaticBody(rigidBodyNode& node)
{
    HardBody* body = node.hardBody();
    return body && body->isStatic();
}

}  // namespace solverframe
