#pragma once
// The collision manager of a simulated scene's world and its pairs in
// contact.

#include "engine/bodies/HardBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/ContactPair.h"
#include "engine/world/PrivateWorld.h"
#include "examples/zyksim/SimScenes.h"

namespace support {

inline CollisionManager& collisionManagerOf(const SimScene& scene)
{
    return *static_cast<PrivateWorld*>(scene.world())->getCollisionManager();
}

// The pair of a and b, either way, among the manager's pairs in contact
// after the last collision management; null when there is none.
inline const ContactPair* pairInContact(const CollisionManager& manager, const HardBody* a, const HardBody* b)
{
    for (const auto* node = manager.contactPairs.sentinel->next; node; node = node->next) {
        const ContactPair* pair = node->value;
        if ((pair->bodyA == a && pair->bodyB == b) || (pair->bodyA == b && pair->bodyB == a))
            return pair;
    }
    return nullptr;
}

}  // namespace support
