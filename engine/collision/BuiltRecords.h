#pragma once
// The list nodes of the constraint records one call of
// buildContactConstraints has built so far, by body. The call keeps at most
// one record per body (a second one takes the first in), and its records
// are the first nodes of usedConstraints, so the node this gives for a body
// is the one a walk of those first nodes would find.

#include <cstddef>
#include <new>
#include <vector>

#include "engine/collision/PointerPlaces.h"
#include "geometry/math/NodeList.h"

class ContactConstraint;
class HardBody;

class BuiltRecords {
public:
    using Node = NodeList<ContactConstraint*>::Node;

    // Empties the table for up to `most` bodies; false when the room
    // cannot be had.
    bool reset(size_t most)
    {
        nodes.clear();
        try {
            nodes.reserve(most);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return places.reset(most);
    }

    // The node of the body's record; null when it has none.
    Node* find(const HardBody* body) const
    {
        const size_t place = places.find(body);
        return place == PointerPlaces<HardBody>::kNone ? nullptr : nodes[place];
    }

    // Names `node` (null: none) as the node of the body's record.
    void set(const HardBody* body, Node* node)
    {
        const size_t place = places.insert(body, nodes.size());
        if (place == nodes.size())
            nodes.push_back(node);  // within the room of the reset
        else
            nodes[place] = node;
    }

private:
    PointerPlaces<HardBody> places;
    std::vector<Node*> nodes;
};

// The table of the calling thread, kept from call to call so that it
// allocates only when a call has more bodies than any before.
inline BuiltRecords& builtRecordsOfThread()
{
    thread_local BuiltRecords records;
    return records;
}
