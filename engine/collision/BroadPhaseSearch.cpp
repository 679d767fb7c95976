#include "engine/collision/BroadPhase.h"

// The broad phase's searches: the neighbour lists it keeps, the walks of
// the grid that make them, and the searches that read them.

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "geometry/math/DoublePair.h"
#include "geometry/math/DoubleQuad.h"
#include "geometry/math/ProcessorFeatures.h"

namespace {
// Bodies added to a neighbour list since it was made, beyond which the list
// is made again. Every search for the body walks its added bodies one by
// one, each put in place among the results; a list made again costs a walk
// of the grid. Four weighs the two best in piles of boxes, falling, landing
// and settled (eight walked the added ones about half a percent longer
// than remaking the list saves).
constexpr int32_t kMostAdded = 4;

#if defined(__x86_64__) || defined(__i386__)
// Whether the processor runs the walks and box tests built for AVX
// (walkListWide, addKeptOrderedWide); set when the library is loaded.
const bool wideBoxTests = processorRunsAvx();
#endif
}  // namespace

#if defined(__x86_64__) || defined(__i386__)
bool BroadPhase::wideWalks()
{
    return wideBoxTests;
}
#endif

namespace {
// Whether a cell that two meeting boxes both cover holds the lowest corner
// of their common part, with the cell's bits of being each box's first cell
// along each axis (bit k: axis k). Along each axis that corner lies in the
// first cell of the box that starts higher, so that exactly one of the
// cells both boxes cover holds it. That cell is the first of either box
// along the axis: a cell first of the box that starts lower is first of the
// other too, whose first cell is neither lower (it starts higher) nor
// higher (it covers the cell). Entries of far cells that share the cell's
// key may pass too: their boxes, at most a few cells wide on cells 2^21
// apart, never meet this one, so the box test drops them.
bool holdsLowestCorner(unsigned aFirst, unsigned bFirst)
{
    return (aFirst | bFirst) == 7;
}
}  // namespace

void BroadPhase::listAllNeighbours()
{
    // Every meeting pair once: in the cell that holds the lowest corner of
    // the boxes' common part, which both boxes cover.
    meetings.clear();
    for (size_t h = 0; h < cellKeys.size(); ++h) {
        if ((cellKeys[h] & kUsedCell) == 0)
            continue;
        // The cell's entries chain by chain, chain c from chainStart[c].
        const int32_t* const heads = cellHeads.data() + kCellChains * h;
        cellEntries.clear();
        size_t chainStart[kCellChains + 1];
        for (unsigned c = 0; c < kCellChains; ++c) {
            chainStart[c] = cellEntries.size();
            for (int32_t e = heads[c]; e >= 0; e = entries[size_t(e)].next)
                cellEntries.push_back(entries[size_t(e)]);
        }
        chainStart[kCellChains] = cellEntries.size();
        // Chains a <= b whose cell holds the lowest corner of the common
        // part of boxes from each; pairs within one chain (7 only) once.
        for (unsigned a = 0; a < kCellChains; ++a) {
            for (unsigned b = a; b < kCellChains; ++b) {
                if (!holdsLowestCorner(a, b))
                    continue;
                for (size_t i = chainStart[a]; i < chainStart[a + 1]; ++i) {
                    const Entry& x = cellEntries[i];
                    for (size_t j = a == b ? i + 1 : chainStart[b]; j < chainStart[b + 1]; ++j) {
                        const Entry& y = cellEntries[j];
                        if (meets(x.box, y.box))
                            meetings.push_back({x.slot, y.slot});
                    }
                }
            }
        }
    }
    // One list per slot, laid out one after the other.
    for (Slot& slot : slots) {
        slot.firstNeighbour = 0;
        slot.neighbourCount = 0;
        slot.hasNeighbours = false;  // until the lists are whole
        slot.firstAdded = -1;
        slot.addedCount = 0;
    }
    for (const Meeting& m : meetings) {
        ++slots[size_t(m.a)].neighbourCount;
        ++slots[size_t(m.b)].neighbourCount;
    }
    int32_t next = 0;
    for (Slot& slot : slots) {
        slot.firstNeighbour = next;
        next += slot.neighbourCount;
        slot.neighbourCount = 0;
    }
    reserveLists(size_t(next));
    neighbourPool.resize(size_t(next));
    for (const Meeting& m : meetings) {
        Slot& a = slots[size_t(m.a)];
        Slot& b = slots[size_t(m.b)];
        neighbourPool[size_t(a.firstNeighbour + a.neighbourCount++)] = m.b;
        neighbourPool[size_t(b.firstNeighbour + b.neighbourCount++)] = m.a;
    }
    // Each list by slot, as walkList gives it.
    for (size_t s = 0; s < slots.size(); ++s) {
        Slot& slot = slots[s];
        int32_t* const first = neighbourPool.data() + slot.firstNeighbour;
        std::sort(first, first + slot.neighbourCount);
        slot.neighboursBelow = int32_t(std::lower_bound(first, first + slot.neighbourCount, int32_t(s)) - first);
        slot.hasNeighbours = slot.gridded;
    }
}

// visit(entry) for the grid entries in the cells of `box`; a slot in
// several of the box's cells is visited once per cell. With
// `lowestCornerOnly`, only in the cell that holds the lowest corner of the
// common part of the entry's grid box and `box` (were they to meet): the
// chains of the other entries are not walked.
template <bool lowestCornerOnly, class Visit>
void BroadPhase::walkEntries(const Box& box, Visit visit) const
{
    int64_t lo[3];
    int64_t hi[3];
    cellRange(box, lo, hi);
    for (int64_t x = lo[0]; x <= hi[0]; ++x) {
        for (int64_t y = lo[1]; y <= hi[1]; ++y) {
            for (int64_t z = lo[2]; z <= hi[2]; ++z) {
                const int32_t* const heads = findCell(x, y, z);
                if (!heads)
                    continue;
                // The chains c with holdsLowestCorner(c, first): each c that
                // holds the bits `first` lacks, by counting over the others.
                const unsigned need = lowestCornerOnly ? 7u & ~firstAlongBits(x, y, z, lo) : 0u;
                for (unsigned c = need; c < kCellChains; c = (c + 1) | need) {
                    // The chains hold live entries only (a dead one is
                    // taken out of its chain).
                    for (int32_t e = heads[c]; e >= 0; e = entries[size_t(e)].next) {
                        const Entry& entry = entries[size_t(e)];
                        assert(entry.slot >= 0);
                        visit(entry);
                    }
                }
            }
        }
    }
}

// visit(s) for the live grid entries of slots s whose boxes meet `box`; a
// slot in several of the box's cells is visited once per cell.
template <class Keep>
void BroadPhase::walkGrid(const Box& box, Keep visit) const
{
    walkEntries<false>(box, [&box, &visit](const Entry& entry) {
        if (meets(entry.box, box))
            visit(entry.slot);
    });
}

void BroadPhase::listNeighbours(int32_t me, bool announce, const Box* fatBefore)
{
    // Each slot met once, in the cell that holds the lowest corner of the
    // two grid boxes' common part (walkList), rather than in every cell
    // both cover.
    const int32_t first = int32_t(neighbourPool.size());
    walkList(me, neighbourPool);
    const int32_t count = int32_t(neighbourPool.size()) - first;
    if (announce) {
        roomToAdd(count);
        // (Read only with a grid box from before: the slot's own otherwise.)
        const BoxMeets meetsBefore(fatBefore ? *fatBefore : slots[size_t(me)].fat);
        for (int32_t i = first; i < first + count; ++i) {
            // A slot whose grid box met the one the slot had before names
            // the slot already (or has no list).
            const int32_t n = neighbourPool[size_t(i)];
            if (!fatBefore || !meetsBefore(slots[size_t(n)].fat))
                addNeighbour(n, me);
        }
    }
    setNeighbourList(me, first, count);
}

void BroadPhase::reserveLists(size_t listed)
{
    // Until the next fresh start the lists only grow (lists made again,
    // bodies added to kept ones), up to kFreshPerLive times those of the
    // fresh start plus kFreshSlack and one detection's on top: room for all
    // of it at once, so that neither pool is copied to a larger table in
    // the middle of a detection (as with the grid's entries).
    const size_t most = kFreshPerLive * listed + kFreshSlack + listed;
    // Short of that, twice as much: the next fresh starts, whose lists grow
    // as a pile settles, then mostly find room, and the pools keep the
    // memory they have used (a larger table is memory never touched yet,
    // and the pool copied into it).
    if (neighbourPool.capacity() < most)
        neighbourPool.reserve(2 * most);
    if (added.capacity() < most)
        added.reserve(2 * most);
}

void BroadPhase::countFreshLists()
{
    freshListsPending = false;
    listedAtRebuild = neighbourPool.size();
    reserveLists(listedAtRebuild);
}

void BroadPhase::setNeighbourList(int32_t me, int32_t first, int32_t count)
{
    Slot& slot = slots[size_t(me)];
    const int32_t* const list = neighbourPool.data() + first;
    slot.neighboursBelow = int32_t(std::lower_bound(list, list + count, me) - list);
    slot.firstNeighbour = first;
    slot.neighbourCount = count;
    slot.firstAdded = -1;
    slot.addedCount = 0;
    slot.hasNeighbours = true;
}

void BroadPhase::roomToAdd(int32_t count)
{
    // Grown as push_back would grow it, only ahead of time.
    if (added.capacity() - added.size() < size_t(count))
        added.reserve(std::max(added.size() + size_t(count), 2 * added.capacity()));
}

bool BroadPhase::listsNeighbour(const Slot& slot, int32_t neighbour) const
{
    // A body placed anew mostly meets the bodies it met before, whose lists
    // already name it: adding it again would only lengthen their added
    // chains, and soon drop their lists to be walked again.
    const int32_t* const first = neighbourPool.data() + slot.firstNeighbour;
    if (std::binary_search(first, first + slot.neighbourCount, neighbour))
        return true;
    for (int32_t a = slot.firstAdded; a >= 0; a = added[size_t(a)].next) {
        if (added[size_t(a)].slot == neighbour)
            return true;
    }
    return false;
}

void BroadPhase::addNeighbour(int32_t s, int32_t neighbour)
{
    Slot& slot = slots[size_t(s)];
    if (!slot.hasNeighbours || listsNeighbour(slot, neighbour))
        return;
    if (slot.addedCount >= kMostAdded) {
        // Made again by a walk at the next search.
        slot.hasNeighbours = false;
        ++listsDropped;
        return;
    }
    added.push_back({neighbour, slot.firstAdded});
    slot.firstAdded = int32_t(added.size()) - 1;
    ++slot.addedCount;
}

const std::vector<BroadPhase::Near>& BroadPhase::search(const HardBody* body, int32_t from)
{
    const int32_t me = slotOf(body);
    if (me < 0) {
        found.clear();
        return found;
    }
    return searchFrom(me, from);
}

int32_t BroadPhase::searcher(const HardBody* body) const
{
    return searchesNumbered() ? narrowingSlot(body) : -1;
}

void BroadPhase::keepNeighboursOf(const HardBody* body)
{
    if (const int32_t me = slotOf(body); me >= 0)
        keepNeighbours(me);
}

void BroadPhase::keepNeighbours(int32_t me)
{
    if (!pending.empty())
        finishPending();
    if (needsList(me))
        listNeighbours(me, false);
}

void BroadPhase::findNearNumbered()
{
    nearNumbering = 0;
    if (!keepsNeighbours || !whole || !numberedAll)
        return;
    if (int64_t(numberedBodies) * kNearShare <= int64_t(slots.size()))
        nearFrom = 0;
    else if (orderedNumbering == numbering && orderedPlaces < numberedBodies)
        nearFrom = orderedPlaces;
    else
        return;
    // Empty until a grid box widens it: every box lies apart from it.
    Box near;
    for (int k = 0; k < 3; ++k) {
        near.lo[k] = HUGE_VAL;
        near.hi[k] = -HUGE_VAL;
    }
    // Every body from nearFrom on is numbered, at its own place.
    for (int32_t p = nearFrom; p < numberedBodies; ++p) {
        const Slot& slot = slots[size_t(slotAt[size_t(p)])];
        if (!slot.gridded)
            continue;
        for (int k = 0; k < 3; ++k) {
            near.lo[k] = std::min(near.lo[k], slot.fat.lo[k]);
            near.hi[k] = std::max(near.hi[k], slot.fat.hi[k]);
        }
    }
    nearBox = near;
    nearNumbering = numbering;
}

void BroadPhase::widenNear(int32_t s)
{
    const Slot& slot = slots[size_t(s)];
    const Place& at = placeIn[size_t(s)];
    if (nearNumbering != numbering || !slot.gridded || at.numbering != numbering || at.order < nearFrom)
        return;
    for (int k = 0; k < 3; ++k) {
        nearBox.lo[k] = std::min(nearBox.lo[k], slot.fat.lo[k]);
        nearBox.hi[k] = std::max(nearBox.hi[k], slot.fat.hi[k]);
    }
}

bool BroadPhase::needsNeighbours(const HardBody* body, size_t& cursor) const
{
    const int32_t me = listedSlot(body, cursor);
    return me >= 0 && needsList(me);
}

bool BroadPhase::findNeighbours(const HardBody* body, std::vector<int32_t>& out) const
{
    out.clear();
    const int32_t me = slotOf(body);
    if (me < 0 || !needsList(me))
        return false;
    walkList(me, out);
    return true;
}

void BroadPhase::walkList(int32_t me, std::vector<int32_t>& out) const
{
#if defined(__x86_64__) || defined(__i386__)
    if (wideBoxTests) {
        walkListWide(me, out);
        return;
    }
#endif
    // Every slot whose grid box meets this one, once: in the cell that holds
    // the lowest corner of the two grid boxes' common part, which both cover
    // (as listAllNeighbours finds each meeting pair once). A slot's live
    // entries all hold its grid box, one per cell of its range.
    const Box& fat = slots[size_t(me)].fat;
    const size_t start = out.size();
    const BoxMeets meetsFat(fat);
    walkEntries<true>(fat, [&meetsFat, &out, me](const Entry& entry) {
        if (entry.slot != me && meetsFat(entry.box))
            out.push_back(entry.slot);
    });
    // By slot: the slots of a build are mostly numbered in the order of its
    // lists, so that a search mostly finds its results in order.
    std::sort(out.begin() + std::ptrdiff_t(start), out.end());
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx"), gnu::noinline]] void BroadPhase::walkListWide(int32_t me, std::vector<int32_t>& out) const
{
    // walkEntries<true> over the slot's grid box with the box test of
    // addKeptOrderedWide (the same comparisons, so the same answers),
    // written out: the cell walk and the four-lane test are built for AVX
    // together (a visit made outside this function could not take the
    // test inline).
    const Box& fat = slots[size_t(me)].fat;
    const size_t start = out.size();
    const DoubleQuad hiMine{fat.hi[0], fat.hi[1], fat.hi[2], HUGE_VAL};
    const DoubleQuad loMine{-HUGE_VAL, fat.lo[0], fat.lo[1], fat.lo[2]};
    const Entry* const table = entries.data();
    int64_t lo[3];
    int64_t hi[3];
    cellRange(fat, lo, hi);
    for (int64_t x = lo[0]; x <= hi[0]; ++x) {
        for (int64_t y = lo[1]; y <= hi[1]; ++y) {
            for (int64_t z = lo[2]; z <= hi[2]; ++z) {
                const int32_t* const heads = findCell(x, y, z);
                if (!heads)
                    continue;
                const unsigned need = 7u & ~firstAlongBits(x, y, z, lo);
                for (unsigned c = need; c < kCellChains; c = (c + 1) | need) {
                    for (int32_t e = heads[c]; e >= 0;) {
                        const Entry& entry = table[e];
                        const double* const box = entry.box.lo;
                        const auto apart = (loadQuad(box) > hiMine) | (loMine > loadQuad(box + 2));
                        if (entry.slot != me && __builtin_ia32_movmskpd256(reinterpret_cast<DoubleQuad>(apart)) == 0)
                            out.push_back(entry.slot);
                        e = entry.next;
                    }
                }
            }
        }
    }
    std::sort(out.begin() + std::ptrdiff_t(start), out.end());
}
#endif

bool BroadPhase::findPending(int32_t i, std::vector<int32_t>& out) const
{
    out.clear();
    const int32_t me = pending[size_t(i)];
    if (!slots[size_t(me)].pendingList)
        return false;
    walkList(me, out);
    return true;
}

void BroadPhase::keepPending(int32_t i, const int32_t* list, int32_t count)
{
    const int32_t me = pending[size_t(i)];
    Slot& slot = slots[size_t(me)];
    if (!slot.pendingList)
        return;
    // Room for telling the others first: should that run out of memory,
    // nothing has changed and the list is still pending.
    roomToAdd(count);
    const int32_t first = int32_t(neighbourPool.size());
    neighbourPool.insert(neighbourPool.end(), list, list + count);
    if (!freshListsPending && slot.announcesList)
        announce(me, list, count);
    setNeighbourList(me, first, count);
    slot.pendingList = false;
}

void BroadPhase::announce(int32_t me, const int32_t* list, int32_t count)
{
    // The lists found on the grid of this build already hold every slot
    // of it that meets them.
    for (int32_t k = 0; k < count; ++k) {
        if (slots[size_t(list[k])].deferred != buildCount)
            addNeighbour(list[k], me);
    }
}

void BroadPhase::finishPending()
{
    for (int32_t i = 0; i < int32_t(pending.size()); ++i) {
        if (findPending(i, pendingFound))
            keepPending(i, pendingFound.data(), int32_t(pendingFound.size()));
    }
    pending.clear();
    if (freshListsPending)
        countFreshLists();
}

void BroadPhase::keepFoundNeighbours(const HardBody* body, const int32_t* list, int32_t count)
{
    const int32_t me = slotOf(body);
    if (me < 0 || slots[size_t(me)].hasNeighbours || slots[size_t(me)].pendingList)
        return;
    const int32_t first = int32_t(neighbourPool.size());
    neighbourPool.insert(neighbourPool.end(), list, list + count);
    setNeighbourList(me, first, count);
}

// For several threads at once: reads the grid, the slots and the kept
// neighbour lists only (a body without a list has the grid walked for it,
// rather than a list made).
void BroadPhase::searchInto(const HardBody* body, int32_t from, int32_t until, std::vector<Near>& out) const
{
    // Read-only: the kept lists must already know every body placed anew.
    assert(pending.empty());
    out.clear();
    if (const int32_t me = slotOf(body); me >= 0)
        searchResults(me, from, until, out);
}

void BroadPhase::searchFromInto(int32_t searcher, int32_t from, int32_t until, std::vector<Near>& out) const
{
    assert(pending.empty());
    assert(searcher >= 0);
    out.clear();
    searchResults(searcher, from, until, out);
}

namespace {
// Adds n to `out`, which is kept sorted by place as it fills (a few bodies
// each time): moved down past the bodies at later places. With `mayHold`,
// not when a body at n's place is there already.
template <bool mayHold>
[[gnu::always_inline]] inline void addInOrder(std::vector<BroadPhase::Near>& out, BroadPhase::Near n)
{
    if constexpr (mayHold) {
        const BroadPhase::Near* const first = out.data();
        const BroadPhase::Near* at = first + out.size();
        while (at != first && at[-1].order > n.order)
            --at;
        if (at != first && at[-1].order == n.order)
            return;
    }
    out.push_back(n);
    BroadPhase::Near* const first = out.data();
    BroadPhase::Near* at = first + (out.size() - 1);
    while (at != first && at[-1].order > n.order) {
        *at = at[-1];
        --at;
    }
    *at = n;
}
}  // namespace

#if defined(__x86_64__) || defined(__i386__)
namespace {
// addKept's step for a numbered body at `order` with the box at `box`, for
// addKeptWide: the box test of addKeptOrderedWide against (loMine, hiMine).
[[gnu::target("avx"), gnu::always_inline]] inline void addIfMeetsWide(int32_t order, HardBody* body, const double* box,
                                                                      int32_t from, int32_t until, DoubleQuad hiMine,
                                                                      DoubleQuad loMine,
                                                                      std::vector<BroadPhase::Near>& out)
{
    if (order < from || order >= until)
        return;
    const auto apart = (loadQuad(box) > hiMine) | (loMine > loadQuad(box + 2));
    if (__builtin_ia32_movmskpd256(reinterpret_cast<DoubleQuad>(apart)) == 0) {
        // Never full: addKeptWide makes room for its walk.
        if (out.size() == out.capacity())
            __builtin_unreachable();
        addInOrder<false>(out, {order, body});
    }
}
}  // namespace
#endif

// Out of line, so that the loop over a kept list, which most searches
// spend their time in, keeps what it reads in registers.
[[gnu::noinline]] void BroadPhase::addKept(const int32_t* s, const int32_t* end, int32_t from, int32_t until,
                                           const BoxMeets& meetsMine, const uint32_t* stamps,
                                           std::vector<Near>& out) const
{
    // A kept list names each slot once (and never the slot itself).
    const BoxMeets meets = meetsMine;
    const uint32_t current = numbering;
    const Placed* const byslot = placed.data();
    const Place* const at = placeIn.data();
    auto add = [&](int32_t slot) __attribute__((always_inline)) {
        const int32_t order = at[slot].order;
        const Placed& candidate = byslot[slot];
        if (order >= from && order < until && meets(candidate.box))
            addInOrder<false>(out, {order, candidate.body});
    };
    // Most slots a list names are of other lists: four stamps looked at
    // for one step of the walk.
    for (; end - s >= 4; s += 4) {
        if (stamps[s[0]] == current)
            add(s[0]);
        if (stamps[s[1]] == current)
            add(s[1]);
        if (stamps[s[2]] == current)
            add(s[2]);
        if (stamps[s[3]] == current)
            add(s[3]);
    }
    for (; s != end; ++s) {
        if (stamps[*s] == current)
            add(*s);
    }
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx"), gnu::noinline]] void BroadPhase::addKeptWide(const int32_t* s, const int32_t* end, int32_t from,
                                                                   int32_t until, const Box& mine,
                                                                   const uint32_t* stamps, std::vector<Near>& out) const
{
    // The box test of addKeptOrderedWide (the same comparisons as BoxMeets,
    // so the same answers).
    const DoubleQuad hiMine{mine.hi[0], mine.hi[1], mine.hi[2], HUGE_VAL};
    const DoubleQuad loMine{-HUGE_VAL, mine.lo[0], mine.lo[1], mine.lo[2]};
    const uint32_t current = numbering;
    const Placed* const byslot = placed.data();
    const Place* const at = placeIn.data();
    // Room for every slot of the list first: the walk then calls nothing.
    if (out.capacity() - out.size() < size_t(end - s))
        out.reserve(out.size() + size_t(end - s));
    // Eight stamps looked at for one step of the walk (addKept looks at
    // four): most slots a list names are of other lists.
    for (; end - s >= 8; s += 8) {
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) {
            if (stamps[s[k]] == current) {
                const Placed& candidate = byslot[s[k]];
                addIfMeetsWide(at[s[k]].order, candidate.body, candidate.box.lo, from, until, hiMine, loMine, out);
            }
        }
    }
    for (; s != end; ++s) {
        if (stamps[*s] == current) {
            const Placed& candidate = byslot[*s];
            addIfMeetsWide(at[*s].order, candidate.body, candidate.box.lo, from, until, hiMine, loMine, out);
        }
    }
}
#endif

template <bool falling>
[[gnu::noinline]] void BroadPhase::addKeptOrdered(const int32_t* first, const int32_t* end, const BoxMeets& meetsMine,
                                                  std::vector<Near>& out) const
{
    // The walk goes by place: each result goes behind the others.
    const BoxMeets meets = meetsMine;
    const uint32_t current = numbering;
    const Placed* const byslot = placed.data();
    const Place* const at = placeIn.data();
    const uint32_t* const stamps = numberedIn.data();
    const ptrdiff_t count = end - first;
    for (ptrdiff_t i = 0; i < count; ++i) {
        const int32_t s = falling ? end[-1 - i] : first[i];
        if (stamps[s] != current)
            continue;
        const Placed& candidate = byslot[s];
        if (meets(candidate.box))
            out.push_back({at[s].order, candidate.body});
    }
}

#if defined(__x86_64__) || defined(__i386__)
template <bool falling>
[[gnu::target("avx")]] inline void BroadPhase::addKeptOrderedWide(const int32_t* first, const int32_t* end,
                                                                  const Box& mine, std::vector<Near>& out) const
{
    // meets(a, mine) on four lanes: a.lo[0..2] > mine.hi[0..2] (the fourth
    // lane a.hi[0] > +inf, never), and mine.lo[0..2] > a.hi[0..2] (the first
    // lane -inf > a.lo[2], never). A comparison with a NaN is false, as in
    // BoxMeets.
    static_assert(sizeof(Box) == 6 * sizeof(double));
    const DoubleQuad hiMine{mine.hi[0], mine.hi[1], mine.hi[2], HUGE_VAL};
    const DoubleQuad loMine{-HUGE_VAL, mine.lo[0], mine.lo[1], mine.lo[2]};
    const uint32_t current = numbering;
    const Placed* const byslot = placed.data();
    const Place* const at = placeIn.data();
    const uint32_t* const stamps = numberedIn.data();
    const ptrdiff_t count = end - first;
    // Room for every slot of the part first: the walk then calls nothing
    // (and keeps its boxes in registers).
    if (out.capacity() - out.size() < size_t(count))
        out.reserve(out.size() + size_t(count));
    for (ptrdiff_t i = 0; i < count; ++i) {
        const int32_t s = falling ? end[-1 - i] : first[i];
        if (stamps[s] != current)
            continue;
        const Placed& candidate = byslot[s];
        const double* const box = candidate.box.lo;
        const auto apart = (loadQuad(box) > hiMine) | (loMine > loadQuad(box + 2));
        if (__builtin_ia32_movmskpd256(reinterpret_cast<DoubleQuad>(apart)) == 0) {
            // Never full: the room was made above.
            if (out.size() == out.capacity())
                __builtin_unreachable();
            out.push_back({at[s].order, candidate.body});
        }
    }
}

#endif

void BroadPhase::addTail(int32_t me, int32_t from, int32_t until, const BoxMeets& meetsMine,
                         std::vector<Near>& out) const
{
    // A body outside the grid may be met here and again in `always`, which
    // then leaves it out.
    for (int32_t p = from; p < until; ++p) {
        const int32_t s = slotAt[size_t(p)];
        const Placed& candidate = placed[size_t(s)];
        if (s != me && meetsMine(candidate.box))
            out.push_back({placeIn[size_t(s)].order, candidate.body});
    }
}

[[gnu::always_inline]] inline void BroadPhase::addKeptAny(const int32_t* s, const int32_t* end, int32_t from,
                                                          int32_t until, const Box& mine, const BoxMeets& meetsMine,
                                                          const uint32_t* stamps, std::vector<Near>& out) const
{
#if defined(__x86_64__) || defined(__i386__)
    if (wideBoxTests) {
        addKeptWide(s, end, from, until, mine, stamps, out);
        return;
    }
#endif
    addKept(s, end, from, until, meetsMine, stamps, out);
}

// Out of line, so that the searches by kept lists keep what they read in
// registers.
[[gnu::noinline]] void BroadPhase::addFromGrid(int32_t me, int32_t from, int32_t until, const BoxMeets& meetsMine,
                                               std::vector<Near>& out) const
{
    const uint32_t current = numbering;
    walkGrid(placed[size_t(me)].box, [&](int32_t s) {
        const Place& at = placeIn[size_t(s)];
        const Placed& candidate = placed[size_t(s)];
        if (s != me && at.numbering == current && at.order >= from && at.order < until && meetsMine(candidate.box))
            addInOrder<true>(out, {at.order, candidate.body});
    });
}

void BroadPhase::searchResults(int32_t me, int32_t from, int32_t until, std::vector<Near>& out) const
{
#if defined(__x86_64__) || defined(__i386__)
    if (wideBoxTests) {
        searchResultsWide(me, from, until, out);
        return;
    }
#endif
    searchResultsAs<false>(me, from, until, out);
}

#if defined(__x86_64__) || defined(__i386__)
// Everything it calls taken inline where it can be (the walks declared
// noinline stay out of line): the AVX walk of an ordered kept list then
// runs without a call of its own.
[[gnu::target("avx"), gnu::flatten]] void BroadPhase::searchResultsWide(int32_t me, int32_t from, int32_t until,
                                                                        std::vector<Near>& out) const
{
    searchResultsAs<true>(me, from, until, out);
}
#endif

template <bool wide>
inline void BroadPhase::searchResultsAs(int32_t me, int32_t from, int32_t until, std::vector<Near>& out) const
{
    const uint32_t current = numbering;
    const BoxMeets meetsMine(placed[size_t(me)].box);
    auto wanted = [this, current, from, until](int32_t s) {
        const Place& at = placeIn[size_t(s)];
        return at.numbering == current && at.order >= from && at.order < until;
    };
    // Grid boxes hold the boxes: what meets a grid box is then tested by
    // the boxes themselves. A body met again (in several cells, both listed
    // and searched always, or listed and added since) is not added twice.
    const Slot& mine = slots[size_t(me)];
    // The places whose gridded bodies may meet it: none from nearFrom on
    // when its box lies apart from theirs.
    const int32_t gridUntil = gridUntilFor(mine, meetsMine, until);
    if (gridUntil <= std::max(from, 0)) {
        // No gridded body of the numbered list in [from, until) meets it.
    } else if (keepsNeighbours && mine.gridded && mine.hasNeighbours) {
        const int32_t* const list = neighbourPool.data() + mine.firstNeighbour;
        const int32_t* const listEnd = list + mine.neighbourCount;
        if (orderedNumbering == current) {
            const int32_t places = orderedPlaces;
            const int32_t* first;
            const int32_t* end;
            orderedPart(me, mine, from, gridUntil, first, end);
#if defined(__x86_64__) || defined(__i386__)
            if constexpr (wide) {
                if (slotsFall)
                    addKeptOrderedWide<true>(first, end, placed[size_t(me)].box, out);
                else
                    addKeptOrderedWide<false>(first, end, placed[size_t(me)].box, out);
            } else
#endif
            if (slotsFall)
                addKeptOrdered<true>(first, end, meetsMine, out);
            else
                addKeptOrdered<false>(first, end, meetsMine, out);
            // The tail, behind every place before it: its bodies' boxes
            // tested one by one when they are few beside the kept list,
            // else the kept list walked for the slots stamped as the tail's.
            // (Most numberings have none.)
            const int32_t tailFrom = std::max(from, places);
            const int32_t tailUntil = std::min(gridUntil, numberedBodies);
            if (tailFrom < tailUntil) {
                if (int64_t(tailUntil - tailFrom) * kTailTestsPerListed <= int64_t(listEnd - list))
                    addTail(me, tailFrom, tailUntil, meetsMine, out);
                else
                    addKeptAny(list, listEnd, tailFrom, gridUntil, placed[size_t(me)].box, meetsMine, tailIn.data(),
                               out);
            }
        } else {
            addKeptAny(list, listEnd, from, gridUntil, placed[size_t(me)].box, meetsMine, numberedIn.data(), out);
        }
        for (int32_t a = mine.firstAdded; a >= 0; a = added[size_t(a)].next) {
            const int32_t s = added[size_t(a)].slot;
            const Placed& candidate = placed[size_t(s)];
            if (s != me && wanted(s) && meetsMine(candidate.box))
                addInOrder<true>(out, {placeIn[size_t(s)].order, candidate.body});
        }
    } else {
        addFromGrid(me, from, until, meetsMine, out);
    }
    for (int32_t s : alwaysNumbered) {
        const Placed& candidate = placed[size_t(s)];
        if (s != me && wanted(s) && (!slots[size_t(s)].hasBox || meetsMine(candidate.box)))
            addInOrder<true>(out, {placeIn[size_t(s)].order, candidate.body});
    }
}
