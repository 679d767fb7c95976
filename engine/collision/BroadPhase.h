#pragma once
// Broad phase of the collision detection: a hashed uniform grid of world
// boxes that tells, for one body, which bodies of a list can possibly pass
// the narrow phase's first test against it, in the list's own order.
//
// The detection tests its candidate lists in a fixed order, and each test
// may move bodies (a penetration correction) and so decide what later tests
// find. The broad phase therefore never changes the order of the tests; it
// only leaves out tests that cannot succeed:
// - Two convex hulls are tested first by their bounding spheres, which pass
//   when |c_a - c_b|^2 - (r_a + r_b)^2 < 1e-5. The grid box of a hull is its
//   bounding sphere's box widened by a margin, so two hulls whose grid boxes
//   are apart cannot pass that test. Every other kind is always a candidate.
// - A body that a correction moves is put in the grid again at once
//   (`moved`), and a search in progress starts again from where it stood
//   (`version` changes), so that every test sees the boxes of the current
//   poses.
// A test that fails leaves nothing behind that a later test reads (its pair
// record goes back to the pool, the world shapes it refreshed are those of
// the pose), so leaving it out gives the same pairs, contacts and poses.
//
// The grid, the slot of every body and the search results reuse their
// storage from one detection to the next.

#include <climits>
#include <cstdint>
#include <vector>

#include "geometry/math/NodeList.h"

class HardBody;

class BroadPhase {
public:
    // A list of at most this many bodies is walked whole: a search visits
    // about a hundred grid entries, and a pair test that the bounding spheres
    // reject costs a few of them.
    static constexpr int32_t ShortList = 32;

    // A body of the numbered list that may touch the searched body, with its
    // place in the list.
    struct Near {
        int32_t order;
        HardBody* body;
    };

    // Starts a detection over the bodies of the given lists: every body the
    // detection can test must be in one of them.
    void build(const NodeList<HardBody*>* const* lists, int count);
    // Forgets every body (no search is valid until the next build).
    void clear();

    // Numbers the bodies of `list` in list order, for the searches that
    // follow; a body listed elsewhere is then no search result.
    void numberList(const NodeList<HardBody*>& list);
    // Place of the body in the numbered list; -1 when it is not there.
    int32_t orderOf(const HardBody* body) const;
    // True when the broad phase knows every body of the numbered list.
    bool numberedWhole() const { return whole; }

    // True when searches for `body` leave bodies out: a convex hull that is
    // not larger than the grid can hold. For any other body every body of the
    // list is a candidate.
    bool narrows(const HardBody* body) const;
    // The bodies of the numbered list at place `from` or later that may
    // touch `body` (a body for which narrows() is true), in list order. The
    // result stays valid until the next search.
    const std::vector<Near>& search(const HardBody* body, int32_t from);
    // The same results into `out`, changing nothing of the broad phase, so
    // that several threads may search at once while no box changes
    // (BroadPhaseSharedSearch.cpp).
    void searchInto(const HardBody* body, int32_t from, std::vector<Near>& out) const;
    // Bodies of the numbered list.
    int32_t numberedCount() const { return numberedBodies; }
    // True when the loops over the numbered list should search for `body`
    // rather than walk the list whole (a short list costs less to walk).
    bool searches(const HardBody* body) const { return whole && numberedBodies > ShortList && narrows(body); }

    // The body's pose changed (a correction): its box is computed again, and
    // those of the other fragments of its fracture body, which move with it.
    void moved(HardBody* body);
    // Changes whenever a box changed since the last build.
    uint64_t version() const { return changes; }

private:
    struct Box {
        double lo[3];
        double hi[3];
    };
    struct Slot {
        HardBody* body;
        Box box;
        int32_t order;
        uint32_t numbering;
        uint32_t searched;
        int32_t firstEntry;  // the slot's grid entries: [firstEntry, firstEntry + entryCount)
        int32_t entryCount;
        bool hasBox;   // a convex hull with a finite box
        bool gridded;  // in the grid; otherwise in `always`
    };
    // One cell's record of a slot, with the slot's box, so that a search
    // reads the slot only for boxes that meet. slot -1: put in the grid
    // again since (the entry is dead).
    struct Entry {
        Box box;
        int32_t slot;
        int32_t next;
    };

    void unplace(Slot& slot);
    int32_t slotOf(const HardBody* body) const;
    void addSlot(HardBody* body);
    static bool boxOf(const HardBody* body, Box& box);
    void place(int32_t slot);
    int32_t& cellHead(int64_t x, int64_t y, int64_t z);
    int32_t findCell(int64_t x, int64_t y, int64_t z) const;
    void growCells();
    void cellRange(const Box& box, int64_t lo[3], int64_t hi[3]) const;
    bool fitsGrid(const Box& box) const;

    std::vector<Slot> slots;
    // Body -> slot: open addressing on the body's address (-1 empty).
    std::vector<HardBody*> bodyKeys;
    std::vector<int32_t> bodySlots;
    // Cell -> first entry: open addressing on the cell's coordinates.
    std::vector<int64_t> cellKeys;
    std::vector<int32_t> cellHeads;  // -1: empty cell record
    int32_t cellsUsed = 0;
    std::vector<Entry> entries;
    std::vector<int32_t> always;
    std::vector<Near> found;
    std::vector<double> sizes;
    double cellSize = 1.0;
    uint32_t numbering = 0;
    uint32_t searchCount = 0;
    uint64_t changes = 0;
    bool whole = false;
    int32_t numberedBodies = 0;
};

// Calls visit(n) for the results n of the searches for `x` from place
// `from` on and below place `count` of the numbered list, in order; after a
// visit that changed a box the search starts again behind n.
template <class Visit>
void searchNear(BroadPhase& broad, const HardBody* x, int32_t from, int32_t count, Visit visit)
{
    for (;;) {
        const uint64_t version = broad.version();
        const std::vector<BroadPhase::Near>& near = broad.search(x, from);
        size_t i = 0;
        for (; i < near.size() && near[i].order < count; ++i) {
            const BroadPhase::Near n = near[i];
            visit(n);
            if (broad.version() != version) {
                from = n.order + 1;
                break;
            }
        }
        if (i >= near.size() || near[i].order >= count)
            return;
    }
}

// Calls visit(y) for the bodies y of the list that `broad` numbered last,
// from node `start` on and in list order, that may touch `x`. Every body
// from `start` on is visited when there is no broad phase (null) or it does
// not search for x (BroadPhase::searches). visit may correct pairs (and
// report the moves to `broad`): the search then goes on from the next body
// with the new boxes.
template <class Visit>
void forEachNearBody(BroadPhase* broad, const HardBody* x, const NodeList<HardBody*>::Node* start, Visit visit)
{
    if (!start)
        return;
    if (!broad || !broad->searches(x)) {
        for (; start; start = start->next)
            visit(start->value);
        return;
    }
    searchNear(*broad, x, broad->orderOf(start->value), INT32_MAX,
               [&visit](const BroadPhase::Near& n) { visit(n.body); });
}

// As forEachNearBody, for the numbered list walked by place: visit(j) for
// the places j in [from, count) of bodies that may touch `x`, in order.
template <class Visit>
void forEachNearPlace(BroadPhase* broad, const HardBody* x, int32_t from, int32_t count, Visit visit)
{
    if (!broad || !broad->searches(x)) {
        for (int32_t j = from; j < count; ++j)
            visit(j);
        return;
    }
    searchNear(*broad, x, from, count, [&visit](const BroadPhase::Near& n) { visit(n.order); });
}
