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
// The grid is kept from one detection to the next. It holds each body's
// grid box: its box widened by a share of a cell, kept while the box stays
// inside it (a resting body keeps it for many detections). Each gridded body
// has a list of the bodies whose grid boxes meet its own; the lists are made
// at a fresh start (each meeting pair found once, cell by cell) and kept:
// when a body's box leaves its grid box, the body gets a new grid box and a
// new list by a walk of the grid, and joins the lists of the bodies it now
// meets. A list may thus also name bodies that no longer meet it, never
// misses one that does; a search tests the boxes themselves of the bodies
// it names, and finds what testing every body's box would find. The lists
// serve every search of a detection (a body is searched for once per loop
// it takes part in, and again after every correction).
//
// Bodies that no detection lists any more leave the grid; when too many
// dead grid entries or bodies have gathered, the next build starts afresh.
// When too many dead list entries have, the build first copies the kept
// lists together, unchanged.

#include <climits>
#include <cstddef>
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
    // detection can test must be in one of them. With `fitting` from
    // beginFitting, the boxes fitBox took for it are used instead of being
    // taken again.
    //
    // With `deferLists`, the bodies that get a new grid box get their new
    // neighbour lists (and join the lists of the bodies they now meet) only
    // once every box is in the grid, and so do the bodies that lost their
    // lists since they were made (which the searches into, on several
    // threads, could not make): each list is then found by a walk of
    // the whole new grid, which several threads can do at once
    // (pendingCount, findPending), and kept with keepPending in order. Every
    // list still left is made before anything else changes or searches the
    // broad phase (finishPending, which moved, the searches that may make a
    // list and the next build call). The searches find the same bodies
    // either way.
    void build(const NodeList<HardBody*>* const* lists, int count, uint32_t fitting = 0, bool deferLists = false);
    // The lists the last build left to be found.
    int32_t pendingCount() const { return int32_t(pending.size()); }
    // The list of the pending body `i`, read-only (false, and `out` empty,
    // when it is no longer pending).
    bool findPending(int32_t i, std::vector<int32_t>& out) const;
    // Keeps the list found for the pending body `i`; the body joins the
    // lists of the bodies in it that kept theirs from before the build.
    // `list` must be exactly what findPending gave for `i`: each slot once,
    // never the body's own (searches read kept lists without looking for
    // repeats).
    // One thread, for i = 0, 1, ... in order, before anything else changes
    // the broad phase.
    void keepPending(int32_t i, const int32_t* list, int32_t count);
    // Makes every list still pending, in order; no pending list is left.
    void finishPending();
    // The boxes of many bodies taken on several threads ahead of a build:
    // beginFitting (one thread, while nothing searches) gives the number of
    // the build to come; fitBox then takes the box of a body the broad phase
    // already knows, on any thread, for distinct bodies at once and while
    // nothing else uses the broad phase. A box depends on the body's pose
    // alone: the body must not change until the build.
    uint32_t beginFitting();
    // True when the box was taken (false for a body the broad phase does
    // not know yet: the build takes its box).
    // A box that stays inside the body's grid box is placed here already
    // (no search reads it before the build), so that the build has nothing
    // left to do for the body but list it.
    bool fitBox(const HardBody* body, uint32_t fitting);
    // fitBox for bodies[0, count), the same way; the count of boxes taken.
    // Faster than one call per body: the look-ups of many bodies overlap.
    int32_t fitBoxes(const HardBody* const* bodies, int32_t count, uint32_t fitting);
    // Bodies of the last build whose boxes taken by fitBox stayed inside
    // their grid boxes, and which the build therefore only took.
    int32_t settledFits() const { return settledCount; }
    // Forgets every body (no search is valid until the next build).
    void clear();

    // Numbers the bodies of `list` in list order, for the searches that
    // follow; a body listed elsewhere is then no search result.
    void numberList(const NodeList<HardBody*>& list);
    // numberList for a list the caller has not changed since it last
    // numbered it, if it did: when no numbering, build or clear came
    // between, the numbering stands as it is (numberList would give every
    // slot the same place again) and only what numberList lets go of is let
    // go (the box of the numbered list's grid boxes, found afresh at the
    // next search); otherwise numberList.
    void numberUnchangedList(const NodeList<HardBody*>& list);
    // Place of the body in the numbered list; -1 when it is not there.
    int32_t orderOf(const HardBody* body) const;
    // True when the broad phase knows every body of the numbered list.
    bool numberedWhole() const { return whole; }
    // Stamp of the current numbering: it changes with every numberList.
    uint32_t numberingStamp() const { return numbering; }
    // Sets the stamp as a long run would have left it (for tests of the
    // stamps' wrap); takes effect from the next numbering, build or clear.
    void setNumberingStamp(uint32_t stamp)
    {
        numbering = stamp;
        lastNumbered = nullptr;
    }
    // The places of the numbered list, in order, of the bodies it knows but
    // does not narrow: with numberedWhole, narrows() is true for the body at
    // every other place, until a body is moved, the next build or clear.
    // The result stays valid until the next call.
    const std::vector<int32_t>& unnarrowedPlaces();

    // True when searches for `body` leave bodies out: a convex hull that is
    // not larger than the grid can hold. For any other body every body of the
    // list is a candidate.
    bool narrows(const HardBody* body) const;
    // The bodies of the numbered list at place `from` or later that may
    // touch `body` (a body for which narrows() is true), in list order. The
    // result stays valid until the next search.
    const std::vector<Near>& search(const HardBody* body, int32_t from);
    // The same results into `out`, changing nothing of the broad phase, so
    // that several threads may search at once while no box changes; with
    // `until`, only those at places below it.
    void searchInto(const HardBody* body, int32_t from, std::vector<Near>& out) const
    {
        searchInto(body, from, INT32_MAX, out);
    }
    void searchInto(const HardBody* body, int32_t from, int32_t until, std::vector<Near>& out) const;
    // searchInto for the body whose searcher() is `searcher` (not -1), which
    // the caller has already looked up.
    void searchFromInto(int32_t searcher, int32_t from, int32_t until, std::vector<Near>& out) const;
    // Makes the kept neighbour list of `body` when it has none, as search
    // does, so that the searches into which follow read the list rather
    // than walk the grid. Changes no search result.
    void keepNeighboursOf(const HardBody* body);
    // keepNeighboursOf in two halves, so that the lists of many bodies can
    // be found on several threads at once: findNeighbours only reads and
    // gives in `out` the bodies of the list keepNeighboursOf would make, each
    // once, by slot (false, and `out` empty, when it would make none);
    // keepFoundNeighbours then keeps that list for the body when it has none
    // (one thread, while nothing searches). The list kept must be exactly
    // what findNeighbours gave: each slot once, never the body's own.
    bool findNeighbours(const HardBody* body, std::vector<int32_t>& out) const;
    // True when keepNeighboursOf would make a list for `body`. `cursor`
    // (0 at the start of a walk, kept by the caller) follows the walk:
    // asked in the order of the build's lists, it mostly finds the body's
    // slot without looking it up.
    bool needsNeighbours(const HardBody* body, size_t& cursor) const;
    void keepFoundNeighbours(const HardBody* body, const int32_t* list, int32_t count);
    // Kept lists dropped so far because too many bodies joined them since
    // they were made (such a list is made again when a search needs it).
    // A body that stays in its grid box loses its list in no other way:
    // while the count stays the same, such a body keeps the list it has.
    uint64_t droppedLists() const { return listsDropped; }
    // Times a build copied the kept lists together rather than starting
    // afresh for the entries they had left behind.
    uint64_t compactedLists() const { return listCompactions; }
    // Bodies of the numbered list.
    int32_t numberedCount() const { return numberedBodies; }
    // The places from the first on whose bodies' slots rise (or fall) with
    // them, which searches find by walking the kept lists in order; the
    // places behind them (the tail) are found by the slots' stamps. 0 when
    // the numbering is not taken as ordered.
    int32_t orderedCount() const { return orderedNumbering == numbering ? orderedPlaces : 0; }
    // True when the loops over the numbered list should search for `body`
    // rather than walk the list whole (a short list costs less to walk).
    bool searches(const HardBody* body) const { return searcher(body) >= 0; }
    // True when the numbered list is searched for the bodies that narrow
    // (searches), false when every loop over it walks it whole.
    bool searchesNumbered() const { return searchingNumbered; }
    // The broad phase's own number for `body` when searches(body) is true,
    // else -1: searchFrom then finds what search(body, from) finds without
    // looking the body up again. Valid until the next build or clear.
    int32_t searcher(const HardBody* body) const;
    // Inline: the loops over the numbered list call it for every body they
    // search for, and again after every correction.
    const std::vector<Near>& searchFrom(int32_t searcher, int32_t from)
    {
        found.clear();
        keepUpForSearch(searcher);
        searchResults(searcher, from, INT32_MAX, found);
        return found;
    }
    // loopSearcher(body) for the body at `place` of the numbered list, for a
    // loop over the list by place that searches for each body from the next
    // place on (`next`, the body at the next place): the same answer without
    // a look-up, or -1 (the caller then asks loopSearcher) when the
    // numbering does not show `body` at `place` and `next` at place + 1.
    int32_t searcherAt(int32_t place, const HardBody* body, const HardBody* next) const
    {
        if (!searchingNumbered || !numberedAll || place + 1 >= numberedBodies)
            return -1;
        const int32_t s = slotAt[size_t(place)];
        if (placed[size_t(s)].body != body || placed[size_t(slotAt[size_t(place) + 1])].body != next)
            return -1;
        return slots[size_t(s)].gridded ? s : -1;
    }
    // searchNear up to the list's end, for visit(n) that returns true when
    // it changed nothing a search reads (no box, kept list or numbering) and
    // false when it may have. The part of an ordered numbering's kept list
    // that the search reads is walked in place, each result visited as the
    // walk meets it, rather than gathered first, when the search reads the
    // kept list alone (no bodies added to it since it was made, none outside
    // the grid numbered); the tail behind it, and any other search, is
    // found as searchFrom finds it. After a visit that may have changed
    // something the walk goes on where it stood when the version, the
    // numbering and the searcher's list are those it started with (the
    // results left are those the search made before the visit, as they
    // depend on the boxes alone), else searches again behind the visited
    // body. The same visits as searchNear's. With `wide`, the box tests on
    // four lanes: only in code built for processors with AVX (wideWalks).
    template <bool wide, class Visit>
    void visitNear(int32_t searcher, int32_t from, Visit& visit);
    // The start of searchNear for `searcher` from place `from` on, for
    // visit(n) as visitNear's, when the search can find no gridded body: its
    // box lies apart from the numbering's box, which holds the grid boxes of
    // every numbered body from `from` on (a short list, the resting bodies
    // searched for by the moving ones, which mostly lie apart from them).
    // The body outside the grid that the search then finds, if any, is
    // visited (a numbering with more than one outside the grid is left to
    // the search, which sorts them), and true returned when nothing is left
    // to search; false, with `from` the place to search from on, when the
    // search is to be made (or made again behind a visit that changed a
    // box).
    template <class Visit>
    bool visitOutsideGridOnly(int32_t searcher, int32_t& from, Visit& visit);
#if defined(__x86_64__) || defined(__i386__)
    // True when the processor runs the walks built for AVX.
    static bool wideWalks();
#endif
    // searcher(body) and orderOf(body) for a loop of one thread over a list
    // of the build: the bodies asked for one after the other, or the same
    // one again, are mostly found at the places in the build's lists next
    // to those of the last ones, without a look-up. The same answers.
    int32_t loopSearcher(const HardBody* body)
    {
        if (!searchesNumbered())
            return -1;
        const int32_t s = cursorSlot(body, searcherCursor);
        return s >= 0 && slots[size_t(s)].gridded ? s : -1;
    }
    int32_t loopOrderOf(const HardBody* body)
    {
        const int32_t s = cursorSlot(body, orderCursor);
        return s >= 0 && placeIn[size_t(s)].numbering == numbering ? placeIn[size_t(s)].order : -1;
    }

    // The body's pose changed (a correction): its box is computed again, and
    // those of the other fragments of its fracture body, which move with it.
    void moved(HardBody* body);
    // Changes whenever a box changed since the last build.
    uint64_t version() const { return changes; }

    // False: every search walks the grid (the kept neighbour lists are not
    // used). For comparisons; the results are the same either way.
    bool keepsNeighbours = true;

private:
    // The grid starts afresh once its entries, live and dead, number more
    // than kFreshPerLive times the live ones plus kFreshSlack; the entries
    // of its neighbour lists, kept and added, are copied together once they
    // number as many against those the last fresh start or copy left.
    static constexpr size_t kFreshPerLive = 4;
    static constexpr size_t kFreshSlack = 4096;

    struct Box {
        double lo[3];
        double hi[3];
    };
    // A slot in two cache lines: the first with the kept list, the second
    // with the grid box and whether the slot is in the grid, which fitBox
    // reads on the threads and which change only when the body is put in
    // the grid again or leaves it. Each line is written only when something
    // in it changes, so that a thread finds it as it last read it unless it
    // did.
    struct alignas(64) Slot {
        HardBody* body;
        // Slots whose grid boxes met this slot's grid box when the list was
        // made: neighbourPool[firstNeighbour, firstNeighbour + neighbourCount),
        // and those that came to meet it since: the chain of `added` from
        // firstAdded. Valid while hasNeighbours; it may also hold slots that
        // no longer meet it (searches test the boxes).
        int32_t firstNeighbour;
        int32_t neighbourCount;
        // Slots of that list below this one (the list is by slot).
        int32_t neighboursBelow;
        int32_t firstAdded;
        int32_t addedCount;
        int32_t firstEntry;  // the slot's grid entries: [firstEntry, firstEntry + entryCount)
        int32_t entryCount;
        // The entries [firstEntry, firstEntry + entryRoom) are the slot's,
        // those past entryCount dead: a grid box of as many cells or fewer
        // takes them again rather than new ones (the table then stops
        // growing once the bodies have settled to their sizes of range).
        int32_t entryRoom;
        // buildCount of the last build that left the slot's list to be found
        // on the whole new grid.
        uint32_t deferred;
        bool pendingList;  // that list is not kept yet
        // The pending list is of a grid box placed anew: once kept, the
        // slot joins the lists of the slots it meets (otherwise they name
        // it already).
        bool announcesList;
        bool hasNeighbours;
        bool hasBox;  // a convex hull with a finite box
        // The box in the grid: the box widened, kept while the box stays
        // inside it, so that a body that moves a little keeps its cells and
        // its neighbour list from one detection to the next.
        alignas(64) Box fat;
        // Put in the grid anew and not yet in the lists of the slots it
        // meets (an allocation failed on the way): the next refit places
        // it again, whatever its box.
        bool placing;
        bool gridded;  // in the grid; otherwise in `always`
    };
    // One cell's record of a slot, with the slot's box, so that a search
    // reads the slot only for boxes that meet. A cell chains its entries by
    // which of the cell's axes it is the entry's box's first cell along
    // (chain c: bit k set when it is the first along axis k). The chains
    // link both ways, so that an entry whose slot is put in the grid again
    // or leaves it (or that a place running out of memory made) is taken
    // out of its chain at once, its slot set to -1: the walks of a cell
    // never pass over the entries of a body that has moved on.
    // (A cache line each: a walk reads an entry from one line.)
    struct alignas(64) Entry {
        Box box;
        int32_t slot;
        int32_t next;
    };
    // By entry: the entry before it in its chain, or, for the chain's
    // first, the chain's head: cellHeads[headOf(prev)]. Apart from the
    // entries, which the walks read: an entry linked at the head of a chain
    // or taken out of one then writes no line of the entry after it.
    std::vector<int32_t> entryPrev;
    static constexpr int32_t headLink(size_t head) { return -1 - int32_t(head); }
    // Entry e put first in the chain of `head`.
    void linkAtHead(int32_t e, size_t head);
    static constexpr size_t headOf(int32_t link) { return size_t(-1 - link); }
    // Takes the entry out of its chain.
    void unlink(int32_t entry);
    static constexpr unsigned kCellChains = 8;
    // Bit k set when the cell is the first of the range starting at `lo`
    // along axis k: the chain a cell's entry goes in.
    static unsigned firstAlongBits(int64_t x, int64_t y, int64_t z, const int64_t lo[3])
    {
        return unsigned(x == lo[0]) | unsigned(y == lo[1]) << 1 | unsigned(z == lo[2]) << 2;
    }

    void unplace(Slot& slot);
    // The body's slot if this build listed it, else -1.
    int32_t slotOf(const HardBody* body) const;
    // The body's slot, of this build or an earlier one; -1 for none.
    int32_t findSlot(const HardBody* body) const;
    int32_t addSlot(HardBody* body);
    // A fresh start; with `deferLists`, every list is left pending (as the
    // lists of the bodies a build puts in the grid anew).
    void rebuild(const NodeList<HardBody*>* const* lists, int count, size_t bodies, bool deferLists);
    // Takes the body's box anew (the one fitBox took for `fitting` when
    // there is one); true when it changed. A body placed anew makes its
    // neighbour list at once, or with `deferList` leaves it pending.
    bool refit(int32_t slot, uint32_t fitting = 0, bool deferList = false);
    void leaveGrid(int32_t slot);
    // fitBox for the body's slot.
    void fitSlot(int32_t slot, const HardBody* body, uint32_t fitting);
    // The slot's list is left to be found on the whole new grid (the build
    // lists it in `pending`, which has room for it).
    void leavePending(int32_t slot, bool placedAnew);
    // The slot's box in Placed becomes `box`; the line is left unwritten
    // when it holds that box already (a body at rest), so that the threads
    // that read it keep their copies.
    void setBox(int32_t slot, const Box& box);
    Box fattened(const Box& box) const;
    // No bound of `box` beyond that of `outer` (a NaN is beyond nothing).
    static bool inside(const Box& box, const Box& outer);
    // Some bound differs (a NaN differs from every bound): the box taken
    // anew is not the one in place.
    static bool differ(const Box& a, const Box& b);
    static bool boxOf(const HardBody* body, Box& box);
    static bool meets(const Box& a, const Box& b)
    {
        for (int k = 0; k < 3; ++k) {
            if (a.lo[k] > b.hi[k] || b.lo[k] > a.hi[k])
                return false;
        }
        return true;
    }
    // Puts the slot in the cells of `fat`, its new grid box. Should that
    // run out of memory, the slot keeps its old grid box and entries.
    void place(int32_t slot, const Box& fat);
    // place for a slot whose new cells, [lo, hi], fit in its entries'
    // room: the entries move to the new cells, and the table of entries
    // neither grows nor runs into room it has not used yet.
    void replace(int32_t slot, const Box& fat, const int64_t lo[3], const int64_t hi[3]);
    // Cells of the largest range replace takes (the grid boxes of bodies in
    // the grid span at most five cells along each axis).
    static constexpr size_t kMostCells = 125;
    // The heads of the cell's kCellChains chains (the record is taken when
    // the cell has none).
    int32_t* cellHead(int64_t x, int64_t y, int64_t z);
    // The heads of the cell's chains; null when the cell has no record.
    const int32_t* findCell(int64_t x, int64_t y, int64_t z) const;
    void growCells();
    // The slot's list made by a walk of the grid; with `announce`, the slot
    // is added to the lists of the slots found. `fatBefore`: the grid box
    // the slot had until now, when it was in the grid and listed by the
    // slots it met (not `placing`).
    void listNeighbours(int32_t slot, bool announce, const Box* fatBefore = nullptr);
    // Makes neighbourPool[first, first + count) the slot's kept list.
    void setNeighbourList(int32_t slot, int32_t first, int32_t count);
    // Adds `neighbour` to the slot's kept list, if it has one and does not
    // name it yet; allocates nothing after roomToAdd for as many.
    void addNeighbour(int32_t slot, int32_t neighbour);
    // True when the slot's kept list (made or added to since) names
    // `neighbour`.
    bool listsNeighbour(const Slot& slot, int32_t neighbour) const;
    void roomToAdd(int32_t count);
    // Room in the list pools for what the lists of a fresh start, `listed`
    // entries in all, may grow to until the next one.
    void reserveLists(size_t listed);
    void listAllNeighbours();
    template <bool lowestCornerOnly, class Visit>
    void walkEntries(const Box& box, Visit visit) const;
    template <class Keep>
    void walkGrid(const Box& box, Keep keep) const;
    struct Placed;
    struct BoxMeets;
    // The places below which a search for the slot `mine` (its box tested by
    // meetsMine) up to `until` may find gridded bodies: none from nearFrom on
    // when the box lies apart from the numbering's box.
    int32_t gridUntilFor(const Slot& mine, const BoxMeets& meetsMine, int32_t until) const;
    // The part [first, end) of the kept list of `me` (an ordered numbering's
    // search that reads its kept list) whose slots may be numbered in
    // [from, gridUntil) up to orderedPlaces: the list is by slot.
    void orderedPart(int32_t me, const Slot& mine, int32_t from, int32_t gridUntil, const int32_t*& first,
                     const int32_t*& end) const;
    // std::lower_bound(first, end, value) in a kept list of slot `me` (which
    // does not hold it), with `split` = std::lower_bound(first, end, me): a
    // search mostly starts or stops next to its own slot.
    static const int32_t* keptBound(const int32_t* first, const int32_t* split, const int32_t* end, int32_t me,
                                    int32_t value);
#if defined(__x86_64__) || defined(__i386__)
    struct BoxMeetsWide;
#endif
    // visitNear's walk of [first, end) of the searcher's kept list, from the
    // first or (falling) from the last: false when it stopped after a visit
    // that changed what it walks, `from` then the place behind that visit's.
    template <bool falling, class Meets, class Visit>
    bool visitKept(int32_t me, const int32_t* first, const int32_t* end, const Meets& meetsMine, int32_t& from,
                   Visit& visit);
    // Makes the kept neighbour list of the slot when it has none.
    void keepNeighbours(int32_t slot);
    // What a search for `searcher` needs first: the kept lists made
    // (keepNeighbours, called only when it has something to do) and the
    // numbering's box looked into.
    [[gnu::always_inline]] void keepUpForSearch(int32_t searcher)
    {
        if (!pending.empty() || needsList(searcher))
            keepNeighbours(searcher);
        if (nearChecked != numbering) {
            nearChecked = numbering;
            findNearNumbered();
        }
    }
    // Whether the slot needs a kept list it does not have (a pending one
    // is found by finishPending).
    bool needsList(int32_t slot) const
    {
        const Slot& s = slots[size_t(slot)];
        return keepsNeighbours && s.gridded && !s.hasNeighbours && !s.pendingList;
    }
    // The list of the slot found by a walk of the grid, appended to `out`:
    // each slot whose grid box meets the slot's, once, by slot.
    void walkList(int32_t slot, std::vector<int32_t>& out) const;
#if defined(__x86_64__) || defined(__i386__)
    // walkList for processors with AVX: each box test on four lanes.
    void walkListWide(int32_t slot, std::vector<int32_t>& out) const;
#endif
    // The body's slot when the broad phase narrows its candidates, else -1.
    int32_t narrowingSlot(const HardBody* body) const;
    // Adds the results of a search for the slot's body at places in
    // [from, until) to `out` (empty): sorted by place, each body once.
    void searchResults(int32_t slot, int32_t from, int32_t until, std::vector<Near>& out) const;
    // searchResults' work, the kept lists of ordered numberings walked with
    // the box tests on four lanes when `wide`: searchResultsWide, built for
    // processors with AVX with that walk taken inline.
    template <bool wide>
    void searchResultsAs(int32_t slot, int32_t from, int32_t until, std::vector<Near>& out) const;
#if defined(__x86_64__) || defined(__i386__)
    void searchResultsWide(int32_t slot, int32_t from, int32_t until, std::vector<Near>& out) const;
#endif
    // searchResults' part for the kept list [s, end) of a slot whose box
    // `meetsMine` tests: the slots whose `stamps` hold the numbering.
    void addKept(const int32_t* s, const int32_t* end, int32_t from, int32_t until, const BoxMeets& meetsMine,
                 const uint32_t* stamps, std::vector<Near>& out) const;
    // The same for a numbering whose slots rise (or fall) with the places:
    // [first, end) holds exactly the slots that may be numbered in
    // [from, until), walked from the first (or from the last).
#if defined(__x86_64__) || defined(__i386__)
    // addKept for processors with AVX: each box test on four lanes (the same
    // comparisons, so the same answers), against `mine`.
    void addKeptWide(const int32_t* s, const int32_t* end, int32_t from, int32_t until, const Box& mine,
                     const uint32_t* stamps, std::vector<Near>& out) const;
#endif
    // addKeptWide where the processor runs it, else addKept; `mine` is the
    // box meetsMine tests against.
    void addKeptAny(const int32_t* s, const int32_t* end, int32_t from, int32_t until, const Box& mine,
                    const BoxMeets& meetsMine, const uint32_t* stamps, std::vector<Near>& out) const;
    template <bool falling>
    void addKeptOrdered(const int32_t* first, const int32_t* end, const BoxMeets& meetsMine,
                        std::vector<Near>& out) const;
#if defined(__x86_64__) || defined(__i386__)
    // addKeptOrdered for processors with AVX: each box test on four lanes
    // (the same comparisons, so the same answers).
    template <bool falling>
    void addKeptOrderedWide(const int32_t* first, const int32_t* end, const Box& mine, std::vector<Near>& out) const;
#endif
    // searchResults' part for the places [from, until) of an ordered
    // numbering's tail, by testing their bodies' boxes in place order: a
    // gridded body whose box meets the slot's is named by its kept list.
    void addTail(int32_t slot, int32_t from, int32_t until, const BoxMeets& meetsMine, std::vector<Near>& out) const;
    // searchResults' part for a slot without a kept list: the bodies at
    // places [from, until) found by a walk of the grid.
    void addFromGrid(int32_t slot, int32_t from, int32_t until, const BoxMeets& meetsMine,
                     std::vector<Near>& out) const;
    // A tail of at most 1/kTailTestsPerListed times the searched slot's
    // kept list is tested body by body rather than found by a walk of the
    // list (about three times the instructions per body).
    static constexpr int64_t kTailTestsPerListed = 3;
    void cellRange(const Box& box, int64_t lo[3], int64_t hi[3]) const;
    bool fitsGrid(const Box& box) const;

    // What a search reads of a slot it meets, in one cache line: the box of
    // the body's current pose, and the body. Only the box is ever written,
    // when it changes: the threads that search read the line afresh only
    // after the body has moved.
    struct alignas(64) Placed {
        Box box;
        HardBody* body;
    };
    // The slot's place in the numbered list when `numbering` is the current
    // one. Apart from Placed, eight slots to a cache line: every numbering
    // writes it for each body it numbers, on the calling thread, and the
    // threads that search then read it again.
    struct Place {
        int32_t order;
        uint32_t numbering;
    };
    std::vector<Slot> slots;
    std::vector<Placed> placed;  // by slot
    std::vector<Place> placeIn;  // by slot
    // By slot: Placed::numbering again, four bytes a slot, so that the walks
    // of the kept lists pass over the slots of other lists (most of those
    // they name) without reading their Placed records. The slots of an
    // ordered numbering's tail (places from orderedPlaces on) have it in
    // tailIn instead, so that the walk by place passes over them.
    std::vector<uint32_t> numberedIn;
    std::vector<uint32_t> tailIn;
    // A box taken by fitBox that did not stay inside the slot's grid box,
    // for the build numbered `fitting` (a line each: the build reads each
    // from the line one fitting thread wrote).
    struct alignas(64) Fit {
        Box box;
        uint32_t fitting;
        bool hasBox;
    };
    std::vector<Fit> fits;  // by slot, up to the slots known at beginFitting
    // By slot, as `fits`: the fitting whose box stayed inside the slot's
    // grid box and was placed by fitBox. Apart from `fits` so that the
    // build reads sixteen slots' worth in one cache line that the fitting
    // threads wrote, rather than a line per slot.
    std::vector<uint32_t> settledIn;
    // By slot: buildCount of the last build that listed the body. Apart
    // from the slots for the same reason: the build marks every body.
    std::vector<uint32_t> seenIn;
    uint32_t fittings = 0;
    int32_t settledCount = 0;
    // Slots whose lists the last build left to be found, in build order.
    std::vector<int32_t> pending;
    std::vector<int32_t> pendingFound;  // finishPending's list in hand
    // The slot joins the lists of `list`'s slots that do not have lists
    // found on the grid of this build.
    void announce(int32_t slot, const int32_t* list, int32_t count);
    // Body -> slot: open addressing on the body's address (-1 empty).
    std::vector<HardBody*> bodyKeys;
    std::vector<int32_t> bodySlots;
    // Cell -> first entries of its chains: open addressing on the cell's
    // coordinates. A taken record's key has kUsedCell set; 0 marks a free
    // one, whose heads are not read.
    static constexpr uint64_t kUsedCell = uint64_t(1) << 63;
    std::vector<uint64_t> cellKeys;
    std::vector<int32_t> cellHeads;  // kCellChains per record; -1: an empty chain
    int32_t cellsUsed = 0;
    std::vector<Entry> entries;
    std::vector<int32_t> always;
    // The slots of `always` that the current numbering numbers, in the same
    // order (the searches pass over the others, whose bodies they never
    // find): made by numberList, and taken along as `always` grows.
    std::vector<int32_t> alwaysNumbered;
    std::vector<Near> found;
    std::vector<int32_t> neighbourPool;
    struct Meeting {
        int32_t a;
        int32_t b;
    };
    std::vector<Meeting> meetings;
    std::vector<Entry> cellEntries;
    struct Added {
        int32_t slot;
        int32_t next;
    };
    std::vector<Added> added;
    // The entries of the kept lists at the last fresh start or compaction.
    size_t listedAtRebuild = 0;
    // The list pools hold more than kFreshPerLive times those entries
    // (plus kFreshSlack).
    bool listPoolsOverflow() const;
    // Moves the kept lists, with their added chains, to the front of the
    // pools: every slot keeps the list it has, the entries of lists made
    // again or dropped are let go. Should the room for the lists in hand
    // not be had, nothing has changed.
    void compactLists();
    std::vector<Meeting> compactedSpans;  // compactLists' lists in hand
    std::vector<Added> compactedAdded;
    uint64_t listCompactions = 0;
    // The last fresh start left every list pending, and not all are kept
    // yet: each pending list is then that of a slot of the new grid, which
    // no other slot's list holds yet (nothing to announce), and the lists
    // are counted (listedAtRebuild) once all are kept.
    bool freshListsPending = false;
    // Once the lists of a fresh start are all kept: they are counted, and
    // room is made as listAllNeighbours makes it.
    void countFreshLists();
    uint32_t buildCount = 0;
    size_t liveEntries = 0;
    std::vector<double> sizes;
    double cellSize = 1.0;
    uint32_t numbering = 0;
    // A new numbering stamp. It never comes back to 0, which stands for no
    // numbering (orderedNumbering), when the count wraps.
    void nextNumbering()
    {
        if (++numbering == 0)
            ++numbering;
    }
    // The bodies of the build's lists in the order the build walked them,
    // with their slots, and each slot's place there (a place that holds
    // another body is not the slot's): a walk of one of these lists, or of
    // what is left of it, finds each body's slot by comparing the body with
    // the one at the next place instead of looking it up.
    struct Listed {
        HardBody* body;
        int32_t slot;
    };
    std::vector<Listed> listed;
    std::vector<Listed> listedBefore;  // the build's look-ups in hand
    std::vector<int32_t> listedPlace;  // by slot
    void placeListed();
    // A fresh start's room for the entries the grid takes until the next
    // one (before any is placed).
    void reserveEntries();
    // slotOf(body), with `next` the place where the body is looked for
    // first, moved behind the body's place.
    int32_t listedSlot(const HardBody* body, size_t& next) const
    {
        // A listed slot is the body's: the build listed it with the slot
        // it gave the body, and only the next build or clear changes that.
        if (next < listed.size() && listed[next].body == body)
            return listed[next++].slot;
        // A body that left the list since the build leaves a gap of one.
        if (next + 1 < listed.size() && listed[next + 1].body == body) {
            next += 2;
            return listed[next - 1].slot;
        }
        return lookUpListed(body, next);
    }
    int32_t lookUpListed(const HardBody* body, size_t& next) const;
    // listedSlot, which also finds the body it found last without moving.
    // The place `next` is asked first: the loops mostly ask for the body
    // after the last one. (A place before 0 wraps to beyond every place.)
    int32_t cursorSlot(const HardBody* body, size_t& next) const
    {
        const Listed* const at = listed.data();
        const size_t count = listed.size();
        if (next < count && at[next].body == body)
            return at[next++].slot;
        if (next - 1 < count && at[next - 1].body == body)
            return at[next - 1].slot;
        return listedSlot(body, next);
    }
    // The places in `listed` behind the bodies loopSearcher and loopOrderOf
    // found last (any value is safe: a place is only used when it holds the
    // body asked for).
    size_t searcherCursor = 0;
    size_t orderCursor = 0;
    std::vector<int32_t> unnarrowed;  // unnarrowedPlaces' result in hand
    // The slot at each place of the numbered list when it numbers every
    // place (numberedAll). The slots rise with the places up to place
    // orderedPlaces, or fall with them all the way (slotsFall), when
    // orderedNumbering is the numbering's stamp (else 0). The slots numbered
    // at places [from, until) up to orderedPlaces are then those in
    // [slotAt[from], slotAt[until]), or in (slotAt[until], slotAt[from]],
    // taking INT32_MAX (-1 when they fall) for the place orderedPlaces, so
    // that a search reads only that part of a kept list, and finds it in
    // order. The rest of the list, its tail, is at most 1/kTailShare of it:
    // the lists a detection numbers are mostly in the order their bodies
    // were given slots, with the bodies woken since at their end. Entries
    // past the numbered list's end (numberedBodies of them are in use) are
    // left over from longer lists.
    static constexpr int32_t kTailShare = 8;
    std::vector<int32_t> slotAt;
    // Searches of a short numbered list (the resting bodies, say, searched
    // for by every moving one) mostly find nothing: at the first search of
    // a numbering of at most 1/kNearShare of the slots, the box that holds
    // the grid boxes of its gridded bodies is taken (nearNumbering is then
    // the numbering's stamp), and a search for a body whose box does not
    // meet it finds no gridded body of the list. A slot placed anew while
    // it is numbered widens the box by its new grid box. The tail of a
    // longer ordered numbering gets such a box the same way: the box then
    // holds the grid boxes of the bodies at places from nearFrom on (0 for
    // a short list). A box rather than the slots that the bodies' kept lists
    // name: it is taken in a few instructions a body, where marking those
    // slots costs a few a slot named, and it passes over nearly as many
    // searches (a pile's bodies landing on those resting, whose searches
    // it serves, mostly lie above them all).
    static constexpr int32_t kNearShare = 4;
    Box nearBox{};
    uint32_t nearNumbering = 0;
    int32_t nearFrom = 0;
    uint32_t nearChecked = 0;  // the numbering whose box was looked into
    bool numberedAll = false;  // slotAt holds the slot of every place
    void findNearNumbered();
    // The slot's grid box changed: the numbering's box takes it in when it
    // holds the slot's place.
    void widenNear(int32_t slot);
    uint32_t orderedNumbering = 0;
    int32_t orderedPlaces = 0;
    bool slotsFall = false;
    uint64_t changes = 0;
    uint64_t listsDropped = 0;
    bool whole = false;
    // whole, with more than ShortList bodies numbered (searchesNumbered,
    // which the loops ask for every body).
    bool searchingNumbered = false;
    // The last fresh start ran to its end: every slot is in the grid or in
    // `always`, with the cell tables made.
    bool gridMade = false;
    int32_t numberedBodies = 0;
    // The list numberList numbered last and the stamp it gave it, so that
    // numberUnchangedList knows whether that numbering is still the current
    // one (null: none).
    const NodeList<HardBody*>* lastNumbered = nullptr;
    uint32_t lastNumberedStamp = 0;
};

// Calls visit(n) for the results n of the searches for `x` from place
// `from` on and below place `count` of the numbered list, in order; after a
// visit that changed a box the search starts again behind n.
template <class Visit>
void searchNear(BroadPhase& broad, int32_t searcher, int32_t from, int32_t count, Visit visit)
{
    for (;;) {
        const uint64_t version = broad.version();
        const std::vector<BroadPhase::Near>& near = broad.searchFrom(searcher, from);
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

// forEachNearBody below with each body's place in the numbered list:
// visit(y, place), the place -1 when the list is walked without searching.
template <class Visit>
void forEachNearBodyAt(BroadPhase* broad, const HardBody* x, const NodeList<HardBody*>::Node* start, Visit visit)
{
    if (!start)
        return;
    const int32_t searcher = broad ? broad->loopSearcher(x) : -1;
    if (searcher < 0) {
        for (; start; start = start->next)
            visit(start->value, int32_t(-1));
        return;
    }
    searchNear(*broad, searcher, broad->loopOrderOf(start->value), INT32_MAX,
               [&visit](const BroadPhase::Near& n) { visit(n.body, n.order); });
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
    forEachNearBodyAt(broad, x, start, [&visit](HardBody* y, int32_t) { visit(y); });
}

// As forEachNearBody, for the numbered list walked by place: visit(j) for
// the places j in [from, count) of bodies that may touch `x`, in order.
template <class Visit>
void forEachNearPlace(BroadPhase* broad, const HardBody* x, int32_t from, int32_t count, Visit visit)
{
    const int32_t searcher = broad ? broad->loopSearcher(x) : -1;
    if (searcher < 0) {
        for (int32_t j = from; j < count; ++j)
            visit(j);
        return;
    }
    searchNear(*broad, searcher, from, count, [&visit](const BroadPhase::Near& n) { visit(n.order); });
}

// The inline parts of the searches and the walks of the kept lists in place.
#include "engine/collision/BroadPhaseKeptWalk.h"
