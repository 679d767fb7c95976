#pragma once

#include "engine/bodies/HardBody.h"
#include "engine/fracture/FractureBody.h"

// The body whose state a resolution of `body` writes: a fragment moves its
// outermost fracture body.
inline HardBody* movingBody(HardBody* body)
{
    while (body->getParent())
        body = body->getParent();
    return body;
}
