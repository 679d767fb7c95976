#pragma once
// One chain of cap edges on the cutting plane, made and released while the
// Clipper closes a cut. Edges are connect_edge records (the chords of the
// Clipper's edge table, and bridge, closing and diagonal records that the
// Clipper owns); the loop does not own them. In chain order each edge's
// vertex1 is the next edge's vertex0.

#include <cstdint>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "geometry/cutting/NodePoolAllocator.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/FaceAdjacency.h"

// Nodes are reused from cut to cut (NodePoolAllocator).
using CapEdgeList = std::list<connect_edge*, NodePoolAllocator<connect_edge*>>;

// The edge after `it` in a closed loop: the first one after the last.
inline CapEdgeList::iterator cyclicNext(CapEdgeList& list, CapEdgeList::iterator it)
{
    ++it;
    return it == list.end() ? list.begin() : it;
}

struct CapLoop {
    CapEdgeList edges;
    std::uint32_t numEdges = 0;
    std::uint8_t closed = 0;  // 1 when the last edge ends where the first begins

    // Splices the hole into this loop through two bridge edges at the
    // closest pair of edges, reversing the hole first when it runs the same
    // way. New bridge records go to `store`. The hole is left empty.
    void mergeHole(CapLoop& hole, const Mgc::MgcVector3& n, const Mgc::MgcVector3* positions,
                   std::vector<std::unique_ptr<connect_edge>>& store);
};

// The loops of one cut, their nodes reused like the edge lists'.
using CapLoopList = std::list<CapLoop, NodePoolAllocator<CapLoop>>;

// Exchanges the two ends of an edge together with their UV slots (all sets),
// so that each UV index stays with its vertex.
void reverseCapEdge(connect_edge& e);

// A new record with only its two vertex indices set, owned by `store`.
connect_edge* newCapEdge(std::uint32_t from, std::uint32_t to, std::vector<std::unique_ptr<connect_edge>>& store);

// True when a is closed and some edge of a intersects some edge of b.
bool loopsCross(const CapLoop& a, const CapLoop& b, const Mgc::MgcVector3& n, const Mgc::MgcVector3* positions);

// True when a is closed and the first corner of b lies inside a: on the inner
// side of every edge of a (the side of a's centroid at its first edge), or,
// for a loop that is not convex, inside by the crossing-number rule in the
// plane of n.
bool loopContainsLoop(const CapLoop& a, const CapLoop& b, const Mgc::MgcVector3& n, const Mgc::MgcVector3* positions);

// The cap edges waiting to be chained into loops (the pool), indexed by
// vertex: the chaining walks ask for the first pool edge, in pool order, at
// one vertex, and the pool is a list they would otherwise scan whole. Small
// pools (kScannedPool edges or fewer) are scanned.
//
// The pool only ever grows at its front, so pool order is the reverse order
// in which edges entered it. Each vertex keeps the entries of the edges that
// had it as an end when they entered, newest first; an edge that leaves the
// pool, or enters it again, leaves its old entries stale (skipped). An edge
// reversed while in the pool keeps its two ends, so its entries stay right.
class CapPoolIndex {
public:
    static constexpr std::uint32_t kScannedPool = 16;

    // Starts on `pool`, empty. Edges in [table, table + tableCount) are
    // looked up by position, any other (bridge records) in a short list;
    // the index is kept only when tableCount exceeds kScannedPool.
    void reset(CapEdgeList& pool, connect_edge* table, std::uint32_t tableCount);

    // e was just put at the front of the pool.
    void enter(connect_edge* e);

    // The first `count` edges of the pool were just put at its front, the
    // first of them last.
    void enterFront(std::size_t count);

    // Takes e out of the pool.
    void remove(connect_edge* e);

    // Offers the pool edges with an end at `vertex` to `take`, in pool order,
    // until it takes one (returns true): that edge, or nullptr.
    template <class Take>
    connect_edge* first(std::uint32_t vertex, Take&& take)
    {
        if (!indexed_) {
            for (auto it = pool_->begin(); it != pool_->end(); ++it) {
                connect_edge* e = *it;
                if ((e->vertex0 == vertex || e->vertex1 == vertex) && take(e)) {
                    found_ = e;
                    foundAt_ = it;
                    return e;
                }
            }
            return nullptr;
        }
        if (vertex >= heads_.size()) {
            return nullptr;
        }
        for (std::int32_t k = heads_[vertex]; k >= 0; k = entries_[static_cast<std::size_t>(k)].next) {
            const Entry& entry = entries_[static_cast<std::size_t>(k)];
            if (slotOf(entry.edge).stamp != entry.stamp) {
                continue;
            }
            if (take(entry.edge)) {
                return entry.edge;
            }
        }
        return nullptr;
    }

private:
    struct Slot {
        std::uint32_t stamp = 0;  // 0: not in the pool
        CapEdgeList::iterator at;
    };
    struct Entry {
        connect_edge* edge;
        std::uint32_t stamp;
        std::int32_t next;
    };

    Slot& slotOf(const connect_edge* e)
    {
        if (e >= table_ && e < table_ + tableCount_) {
            return slots_[static_cast<std::size_t>(e - table_)];
        }
        return otherSlot(e);
    }
    Slot& otherSlot(const connect_edge* e);
    void enterAt(connect_edge* e, CapEdgeList::iterator at);
    void file(std::uint32_t vertex, connect_edge* e, std::uint32_t stamp);

    CapEdgeList* pool_ = nullptr;
    bool indexed_ = false;
    connect_edge* found_ = nullptr;  // scanned pools: the last edge found, at foundAt_, while in the pool
    CapEdgeList::iterator foundAt_;
    connect_edge* table_ = nullptr;
    std::uint32_t tableCount_ = 0;
    std::vector<Slot> slots_;
    std::vector<std::pair<const connect_edge*, Slot>> others_;
    std::vector<std::int32_t> heads_;
    std::vector<std::uint32_t> touched_;
    std::vector<Entry> entries_;
    std::uint32_t lastStamp_ = 0;
};
