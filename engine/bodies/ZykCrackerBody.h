#pragma once
// Body kind 6: a capsule body that the host's cracker node drives as an
// impactor striking fracture bodies; the world keeps it in its crackers list.
// The older line has no cracker body: the class is absent from its library.

#include "engine/bodies/CapsuleBody.h"

#if !ZYK_OLDER_LINE

class ZykCrackerBody : public CapsuleBody {
public:
    ZykCrackerBody();
    ~ZykCrackerBody() override = default;
};

#endif
