#pragma once

#include <cstdint>
#include <vector>

#include "geometry/math/NodeList.h"

class HardBody;

// Operations on the world's body lists. Moving a body between two lists
// relinks its node instead of releasing one node and taking another, so a
// move never allocates and can never fail half-way (a body that could not be
// re-listed would be lost to the world and never deleted).
namespace BodyListOps {
using BodyList = NodeList<HardBody*>;
using Node = BodyList::Node;

// The body's world index (info.index); unsigned, so an unassigned index
// (all bits set) sorts last.
uint32_t indexOf(const HardBody* body);

Node* find(const BodyList& list, const HardBody* body);
bool contains(const BodyList& list, const HardBody* body);

// Unlinks the node into the list's pool (count - 1).
void release(BodyList& list, Node* node);
// Unlinks the first node holding the body into the pool; false when absent.
bool remove(BodyList& list, const HardBody* body);

// Bodies to take out of a list together, with the storage the removal
// works in (kept, so that a warm batch allocates nothing).
struct RemovalBatch {
    std::vector<HardBody*> bodies;
    std::vector<uint32_t> byBody;
    std::vector<Node*> nodes;
};
// The same as remove(list, body) for each body of the batch in turn, done in
// one walk of the list: each body takes out the first node holding it that
// an earlier one has not taken, and the nodes go to the pool in the batch's
// order. Leaves batch.bodies as it was.
void removeEach(BodyList& list, RemovalBatch& batch);

// Takes the node out of the chain without pooling it (count - 1); the caller
// must link it into some list at once.
Node* detach(BodyList& list, Node* node);
void linkFront(BodyList& list, Node* node);
// Links a detached node after the last body whose index is less than or equal
// to its own (at the front when there is none), so an ascending list stays
// ascending and equal indices keep their order of arrival.
void linkInIndexOrder(BodyList& list, Node* node);
// Detached nodes to link into a list together, in their order of arrival,
// with the storage the linking works in (kept, so that a warm batch
// allocates nothing).
struct LinkBatch {
    struct Joining {
        Node* node;
        Node* after;   // the last listed node of index <= the node's (or the sentinel)
        uint32_t gap;  // joining nodes with the same `after` share a gap
    };
    std::vector<Node*> nodes;
    std::vector<Joining> joining;
    std::vector<uint32_t> byIndex;
    std::vector<Node*> gapEnds;
};
// The same as linkInIndexOrder(list, node) for each node of the batch in
// turn, done in one walk back from the end of the list, however the list is
// ordered: each node joins the gap after the last node of the list as it was
// whose index is not above its own (nothing the batch links comes between
// the nodes of the list and a later walk's stop there), and walks back only
// over the batch's nodes already in that gap. Leaves batch.nodes as it was.
// When the batch's storage cannot grow, links each node in turn.
void linkEachInIndexOrder(BodyList& list, LinkBatch& batch);
// Moves the node of `from` to the front of `to`.
void moveToFront(BodyList& from, Node* node, BodyList& to);
// Moves the node of `from` into `to` in index order.
void moveInIndexOrder(BodyList& from, Node* node, BodyList& to);

// Nodes a list allocates at once when its pool is empty (the one taken and
// the rest pooled; see takeNode in BodyListOps.cpp).
inline constexpr int kNodeBatch = 64;

// New entries: a node from the list's pool, or a new one. False, and the list
// unchanged, when no node can be allocated.
bool pushFront(BodyList& list, HardBody* body);
bool insertInIndexOrder(BodyList& list, HardBody* body);

// Stable re-ordering by ascending index, in place (no allocation).
void sortByIndex(BodyList& list);
bool isInIndexOrder(const BodyList& list);
}  // namespace BodyListOps
