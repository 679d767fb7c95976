#pragma once
// The active candidates of a threaded detection held in list order with
// their nodes (CollisionManagerThreadsDetect.cpp): from the movers' pass to
// the floating groups the list only loses the bodies that the shared reach
// loops reach, which move to the contact front, so that the passes read the
// bodies left here and move the reached ones by their nodes rather than walk
// the list each time.

#include <cassert>
#include <vector>

#include "engine/collision/CollisionManager.h"
#include "geometry/math/NodeList.h"

class HardBody;

namespace threadedDetection {

struct HeldCandidates {
    using Node = NodeList<HardBody*>::Node;

    std::vector<HardBody*> bodies;
    std::vector<Node*> nodes;
    bool held = false;

    // Holds the bodies of `list` in its order, with their nodes.
    void hold(NodeList<HardBody*>& list)
    {
        bodies.clear();
        nodes.clear();
        for (Node* node = list.sentinel->next; node; node = node->next) {
            bodies.push_back(node->value);
            nodes.push_back(node);
        }
        held = true;
    }

    // The bodies of `list` in its order: those held (the list's own, which
    // has changed only through moveToFront since), or else copied into
    // `snapshot`.
    const std::vector<HardBody*>& of(const NodeList<HardBody*>& list, std::vector<HardBody*>& snapshot) const
    {
#ifndef NDEBUG
        if (held) {
            size_t i = 0;
            for (const Node* node = list.sentinel->next; node; node = node->next, ++i)
                assert(i < bodies.size() && bodies[i] == node->value && nodes[i] == node);
            assert(i == bodies.size());
        }
#endif
        if (held)
            return bodies;
        snapshot.clear();
        for (const Node* node = list.sentinel->next; node; node = node->next)
            snapshot.push_back(node->value);
        return snapshot;
    }

    // The held nodes asked for all at once, ahead of a walk of the list
    // that would otherwise wait for each node in turn.
    void askForNodes() const
    {
        for (const Node* node : nodes)
            __builtin_prefetch(node);
    }

    // The bodies held at the places marked in `reached` (one mark a body
    // held) move from `list` to the manager's contact front in list order,
    // as CollisionManager::moveToContactFront moves them one by one, and are
    // held no longer.
    void moveToFront(CollisionManager& m, NodeList<HardBody*>& list, const std::vector<char>& reached)
    {
        assert(held && reached.size() == bodies.size());
        // Should a move fail, the list is walked again from then on.
        held = false;
        size_t kept = 0;
        for (size_t i = 0; i < bodies.size(); ++i) {
            if (reached[i]) {
                m.moveToContactFront(list, nodes[i]);
                continue;
            }
            bodies[kept] = bodies[i];
            nodes[kept] = nodes[i];
            ++kept;
        }
        bodies.resize(kept);
        nodes.resize(kept);
        held = true;
    }
};

}  // namespace threadedDetection
