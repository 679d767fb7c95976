#pragma once
// Pair records taken from a collision manager's own pool for the detection
// tests, and the pairs of a list in list order.

#include <cstdint>
#include <vector>

#include "engine/collision/CollisionManager.h"
#include "geometry/math/MgcVector3.h"

namespace support {

// A pair record from the manager's pool (thread 0) naming two bodies, in
// contact (state 1) with `contacts` points 1 mm deep along +y.
inline ContactPair* makePair(CollisionManager& manager, HardBody* a, HardBody* b, uint32_t contacts = 0)
{
    ContactPair* pair = manager.allocPair(0);
    pair->bodyA = a;
    pair->bodyB = b;
    pair->count = contacts;
    pair->state = 1;
    for (uint32_t i = 0; i < contacts; ++i) {
        pair->localPointA[i] = Mgc::MgcVector3(0.1 * i, -0.5, 0.0);
        pair->localPointB[i] = Mgc::MgcVector3(0.1 * i, 0.5, 0.0);
        pair->normal[i] = Mgc::MgcVector3(0.0, 1.0, 0.0);
        pair->depth[i] = -0.001;
    }
    return pair;
}

inline std::vector<ContactPair*> listed(const NodeList<ContactPair*>& list)
{
    std::vector<ContactPair*> out;
    for (auto* node = list.sentinel->next; node; node = node->next)
        out.push_back(node->value);
    return out;
}

}  // namespace support
