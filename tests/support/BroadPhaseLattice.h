#pragma once
// Unit cubes on a 6 x 3 x 6 lattice 1.1 m apart, and every search of a
// broad phase for each of them, for the tests that compare broad phases
// built or kept in different ways.

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/collision/BroadPhase.h"
#include "support/DetectScene.h"

namespace support {

// Adds the lattice's cubes to the scene; the cubes in list order.
inline std::vector<HardBody*> addCubeLattice(DetectScene& scene)
{
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 6; ++k)
                scene.cube(Mgc::MgcVector3(1.1 * i, 0.6 + 1.1 * j, 1.1 * k));
        }
    }
    std::vector<HardBody*> bodies;
    for (auto* node = scene.dynamicBodies.sentinel->next; node; node = node->next)
        bodies.push_back(node->value);
    return bodies;
}

// Moves a cube of that lattice, when it is one of those that move around
// `middle`: a cube within 2 m of it moves out of its grid box by (0.3, 0,
// 0.2), and stays in the middle cube's list; a cube three places from it
// along x comes 1.2 m nearer, out of its grid box and into the middle
// cube's list, which drops its list once too many such have joined. True
// when the cube moved.
inline bool moveAroundLatticeMiddle(HardBody* body, const HardBody* middle)
{
    const Mgc::MgcVector3 apart = body->getDyn().position - middle->getDyn().position;
    if (body == middle)
        return false;
    if (apart.Length() <= 2.0) {
        body->translate(Mgc::MgcVector3(0.3, 0.0, 0.2));
        return true;
    }
    if (std::fabs(apart.x) > 3.0) {
        body->translate(Mgc::MgcVector3(apart.x > 0.0 ? -1.2 : 1.2, 0.0, 0.0));
        return true;
    }
    return false;
}

// The bodies found by searches for each body from a few places on.
inline std::vector<std::vector<HardBody*>> searchEveryBody(const BroadPhase& broad,
                                                           const std::vector<HardBody*>& bodies)
{
    std::vector<std::vector<HardBody*>> all;
    std::vector<BroadPhase::Near> out;
    for (HardBody* body : bodies) {
        for (int32_t from : {0, 20, 70}) {
            broad.searchInto(body, from, out);
            all.emplace_back();
            for (const BroadPhase::Near& n : out)
                all.back().push_back(n.body);
        }
    }
    return all;
}

}  // namespace support
