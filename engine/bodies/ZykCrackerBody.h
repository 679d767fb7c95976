#pragma once
// Body kind 6: a capsule body that the host's cracker node drives as an
// impactor striking fracture bodies; the world keeps it in its crackers list.

#include "engine/bodies/CapsuleBody.h"

class ZykCrackerBody : public CapsuleBody {
public:
    ZykCrackerBody();
    ~ZykCrackerBody() override = default;
};
