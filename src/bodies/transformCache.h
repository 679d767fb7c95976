#pragma once
// The frame cache of one rigid body: one position and one orientation
// quaternion (w, x, y, z) per simulated frame, appended while caching is on and
// replayed into the body's transform. This build holds the bookkeeping only;
// the arrays and their growth come with the rigid body's pose write-back.

#include <cstdint>

namespace Mgc { class MgcVector3; }

struct transformCache {
    uint32_t count = 0;    // frames stored, entries 0 .. count - 1
    uint32_t capacity = 0; // entries the arrays hold
    Mgc::MgcVector3* positions = nullptr;
    double* orientations = nullptr; // four per entry
};
