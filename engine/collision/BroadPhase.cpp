#include "engine/collision/BroadPhase.h"

// The broad phase's grid: its bodies and their slots, their boxes and the
// cells that hold them, the builds that bring them up to date, and the
// numbering of the list searched.

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/bodies/HardBody.h"
#include "engine/fracture/FractureBody.h"
#include "geometry/math/DoublePair.h"

namespace {
// Widening of a hull's sphere box on every side, m. The narrow phase lets
// two spheres pass while |d|^2 - reach^2 < 1e-5; boxes apart by more than
// 2 x 0.004 on one axis give |d|^2 >= reach^2 + 6.4e-5, well beyond it.
constexpr double kSphereMargin = 0.004;
// Relative widening for far or large bodies, so that the rounding of the
// box corners (about 1e-16 of the coordinates) never matters.
constexpr double kRelativeMargin = 1e-9;
// A body wider than this many cells is not put in the grid: every search
// meets it, as it would meet most cells anyway.
constexpr double kCellsPerBody = 4.0;
// A body's grid box is its box widened by this share of a cell on every
// side: a resting body's box stays inside it for many detections, a falling
// one's for several. A wider grid box lengthens the kept lists every search
// walks; a narrower one makes a moving body leave it, and its list be made
// again, more often. The searches find the same bodies either way (they test
// the boxes themselves).
constexpr double kFatMargin = 0.15;
// Cell coordinates beyond this are not put in the grid (far-away or
// non-finite bodies are always candidates).
constexpr double kLargestCell = 1e15;

// The finaliser of SplitMix64 (Steele, Lea and Flood 2014): every key bit
// reaches the low bits that pick the table entry.
size_t hashOf(uint64_t key, size_t mask)
{
    key ^= key >> 30;
    key *= 0xBF58476D1CE4E5B9ull;
    key ^= key >> 27;
    key *= 0x94D049BB133111EBull;
    key ^= key >> 31;
    return size_t(key) & mask;
}

// The table entry a body's address picks first: the address less its low
// four bits, times 2^64 over the golden ratio (Fibonacci hashing, Knuth,
// TAOCP vol. 3, 6.4), of which bits 32 and up are kept under the mask.
// Addresses a fixed stride apart spread evenly, at the cost of one
// multiplication. Only the probes depend on it: the slots are numbered in
// the order bodies come.
size_t bodyHashOf(const HardBody* body, size_t mask)
{
    const uint64_t key = uint64_t(reinterpret_cast<uintptr_t>(body)) >> 4;
    return size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

// Cells are told apart by 21 bits per axis: far cells that share a key
// only add candidates, which the box test then drops.
uint64_t cellKey(int64_t x, int64_t y, int64_t z)
{
    const uint64_t mask = (uint64_t(1) << 21) - 1;
    return (uint64_t(x) & mask) | ((uint64_t(y) & mask) << 21) | ((uint64_t(z) & mask) << 42);
}

size_t tableSizeFor(size_t count)
{
    size_t size = 16;
    while (size < 2 * count)
        size *= 2;
    return size;
}
}  // namespace

void BroadPhase::clear()
{
    pending.clear();
    freshListsPending = false;
    slots.clear();
    seenIn.clear();
    // Boxes taken for the old slots' numbers serve no slot of the next build.
    fits.clear();
    settledIn.clear();
    placed.clear();
    placeIn.clear();
    numberedIn.clear();
    tailIn.clear();
    entries.clear();
    entryPrev.clear();
    liveEntries = 0;
    always.clear();
    alwaysNumbered.clear();
    found.clear();
    listed.clear();
    listedBefore.clear();
    neighbourPool.clear();
    added.clear();
    std::fill(bodyKeys.begin(), bodyKeys.end(), nullptr);
    // A cell record's heads are set when the record is taken.
    std::fill(cellKeys.begin(), cellKeys.end(), 0);
    cellsUsed = 0;
    nextNumbering();
    nearNumbering = nearChecked = 0;
    whole = false;
    searchingNumbered = false;
    ++changes;
}

void BroadPhase::build(const NodeList<HardBody*>* const* lists, int count, uint32_t fitting, bool deferLists)
{
    finishPending();
    size_t bodies = 0;
    for (int i = 0; i < count; ++i)
        bodies += size_t(std::max(lists[i]->count, 0));
    // Start afresh on the first build, after a fresh start that ran out of
    // memory before it was done (its slots may have no grid, or no cell
    // tables at all), and when the grid has gathered too many dead entries
    // or bodies that left: the lists of a new grid cost little more than a
    // walk of every body.
    // Lists made again and bodies added to kept ones leave the entries
    // they replace in the pools: those are copied together first, which
    // costs a copy of the kept lists where a fresh start makes every list
    // and slot anew.
    if (listPoolsOverflow() && gridMade)
        compactLists();
    const bool fresh = slots.empty() || !gridMade || slots.size() > 2 * bodies + 64 ||
                       entries.size() > kFreshPerLive * liveEntries + kFreshSlack || listPoolsOverflow() ||
                       bodyKeys.size() < tableSizeFor(slots.size() + bodies);
    if (fresh) {
        rebuild(lists, count, bodies, deferLists);
        return;
    }
    nextNumbering();
    nearNumbering = nearChecked = 0;
    ++buildCount;
    whole = false;
    searchingNumbered = false;
    ++changes;
    settledCount = 0;
    found.clear();
    always.clear();
    alwaysNumbered.clear();
    // The last build's bodies with their slots: a body at the place it had
    // there has its slot without a look-up (slots keep their bodies until
    // clear).
    listedBefore.swap(listed);
    listed.clear();
    // Room for every body, so that leaving a list pending cannot fail.
    if (deferLists)
        pending.reserve(bodies);
    listed.reserve(bodies);
    // The place of the last build's list where the next body is looked for
    // first: behind the last body found there, so that a body that joined
    // or left the lists moves the later ones by a place without their being
    // looked up.
    size_t before = 0;
    for (int i = 0; i < count; ++i) {
        for (const NodeList<HardBody*>::Node* node = lists[i]->sentinel->next; node; node = node->next) {
            HardBody* body = node->value;
            if (!body)
                continue;
            int32_t s;
            if (before < listedBefore.size() && listedBefore[before].body == body) {
                s = listedBefore[before++].slot;
            } else if (s = findSlot(body); s < 0) {
                s = addSlot(body);
            } else if (size_t(s) < listedPlace.size()) {
                const size_t p = size_t(listedPlace[size_t(s)]);
                if (p < listedBefore.size() && listedBefore[p].body == body)
                    before = p + 1;
            }
            const bool again = seenIn[size_t(s)] == buildCount;
            seenIn[size_t(s)] = buildCount;
            listed.push_back({body, s});
            if (again)
                continue;
            if (fitting != 0 && size_t(s) < settledIn.size() && settledIn[size_t(s)] == fitting) {
                // fitBox did what refit would: the box, which stays inside
                // the grid box, is in place.
                ++settledCount;
            } else {
                refit(s, fitting, deferLists);
            }
            // A body that kept its grid box but lost its list (too many
            // bodies joined it) has it found with the lists left pending:
            // the searches of several threads at once cannot make it, and
            // would walk the grid for it at every search of the detection.
            if (deferLists && needsList(s))
                leavePending(s, false);
        }
    }
    for (int32_t s = 0; s < int32_t(slots.size()); ++s) {
        Slot& slot = slots[size_t(s)];
        if (seenIn[size_t(s)] != buildCount) {
            if (slot.gridded)
                leaveGrid(s);
        } else if (!slot.gridded) {
            always.push_back(s);
        }
    }
    placeListed();
}

void BroadPhase::rebuild(const NodeList<HardBody*>* const* lists, int count, size_t bodies, bool deferLists)
{
    gridMade = false;
    clear();
    settledCount = 0;
    ++buildCount;
    listed.reserve(bodies);
    const size_t bodyTable = tableSizeFor(2 * bodies);
    if (bodyKeys.size() < bodyTable) {
        // The slots first: a key table larger than its slots would be read
        // past their end, should the second not be had.
        bodySlots.assign(bodyTable, -1);
        bodyKeys.assign(bodyTable, nullptr);
    }
    for (int i = 0; i < count; ++i) {
        for (const NodeList<HardBody*>::Node* node = lists[i]->sentinel->next; node; node = node->next) {
            HardBody* body = node->value;
            if (!body)
                continue;
            if (const int32_t known = findSlot(body); known >= 0) {
                listed.push_back({body, known});
                continue;
            }
            const int32_t s = addSlot(body);
            listed.push_back({body, s});
            Slot& slot = slots[size_t(s)];
            seenIn[size_t(s)] = buildCount;
            slot.hasBox = boxOf(body, placed[size_t(s)].box);
        }
    }
    // Cells as wide as the median body: most bodies then lie in one to
    // eight cells, and a search visits as few.
    sizes.clear();
    for (size_t s = 0; s < slots.size(); ++s) {
        if (slots[s].hasBox)
            sizes.push_back(placed[s].box.hi[0] - placed[s].box.lo[0]);
    }
    cellSize = 1.0;
    if (!sizes.empty()) {
        std::nth_element(sizes.begin(), sizes.begin() + std::ptrdiff_t(sizes.size() / 2), sizes.end());
        const double median = sizes[sizes.size() / 2];
        if (median > 0.0 && std::isfinite(median))
            cellSize = median;
    }

    const size_t cellTable = tableSizeFor(4 * slots.size());
    if (cellKeys.size() < cellTable) {
        // The heads first, as the body tables.
        cellHeads.assign(kCellChains * cellTable, -1);
        cellKeys.assign(cellTable, 0);
    }
    reserveEntries();
    for (int32_t s = 0; s < int32_t(slots.size()); ++s) {
        Slot& slot = slots[size_t(s)];
        if (slot.hasBox) {
            slot.fat = fattened(placed[size_t(s)].box);
            if (fitsGrid(slot.fat))
                place(s, slot.fat);
        }
        if (!slot.gridded)
            always.push_back(s);
    }
    if (deferLists) {
        // Every list is found on the whole new grid, which several threads
        // can do at once (pendingCount, findPending), and kept in slot
        // order, as listAllNeighbours lays them out.
        pending.reserve(slots.size());
        for (int32_t s = 0; s < int32_t(slots.size()); ++s) {
            Slot& slot = slots[size_t(s)];
            slot.hasNeighbours = false;
            if (slot.gridded)
                leavePending(s, true);
        }
        freshListsPending = true;
    } else {
        listAllNeighbours();
        listedAtRebuild = neighbourPool.size();
    }
    placeListed();
    gridMade = true;
}

void BroadPhase::reserveEntries()
{
    // The entries of the grid boxes about to be placed.
    size_t live = 0;
    for (size_t s = 0; s < slots.size(); ++s) {
        if (!slots[s].hasBox)
            continue;
        const Box fat = fattened(placed[s].box);
        if (!fitsGrid(fat))
            continue;
        int64_t lo[3];
        int64_t hi[3];
        cellRange(fat, lo, hi);
        live += size_t((hi[0] - lo[0] + 1) * (hi[1] - lo[1] + 1) * (hi[2] - lo[2] + 1));
    }
    // Until the next fresh start the grid only adds entries, and it starts
    // afresh at the first build that finds more than kFreshPerLive times the
    // live ones (plus kFreshSlack); one detection's places may come on top.
    // Room for that many while the table is empty costs no copy, where a
    // table that grows as it fills copies every entry at each doubling: for
    // a falling pile of thousands of boxes a copy of megabytes, taken by the
    // calling thread in the middle of a detection. Short of memory, the
    // fresh start fails as when a place fails (the next build starts
    // afresh).
    // Short of that, twice as much, as the lists' pools (reserveLists).
    const size_t most = kFreshPerLive * live + kFreshSlack + live;
    if (entries.capacity() < most) {
        entries.reserve(2 * most);
        entryPrev.reserve(2 * most);
    }
}

void BroadPhase::placeListed()
{
    listedPlace.resize(slots.size(), -1);
    for (size_t p = 0; p < listed.size(); ++p)
        listedPlace[size_t(listed[p].slot)] = int32_t(p);
}

int32_t BroadPhase::lookUpListed(const HardBody* body, size_t& next) const
{
    const int32_t s = slotOf(body);
    // A body left out of the list or met out of order: the walk goes on
    // from the body's place.
    if (s >= 0 && size_t(s) < listedPlace.size()) {
        const int32_t p = listedPlace[size_t(s)];
        if (p >= 0 && size_t(p) < listed.size() && listed[size_t(p)].body == body)
            next = size_t(p) + 1;
    }
    return s;
}

BroadPhase::Box BroadPhase::fattened(const Box& box) const
{
    Box fat;
    for (int k = 0; k < 3; ++k) {
        fat.lo[k] = box.lo[k] - kFatMargin * cellSize;
        fat.hi[k] = box.hi[k] + kFatMargin * cellSize;
    }
    return fat;
}

// The six bounds of a box as three pairs: (lo0, lo1), (lo2, hi0), (hi1, hi2).
// Each pair comparison gives the two scalar comparisons' answers, a NaN
// included (ordered comparisons false, != true).
[[gnu::always_inline]] inline bool BroadPhase::inside(const Box& box, const Box& outer)
{
    static_assert(sizeof(Box) == 6 * sizeof(double));
    const double* const b = box.lo;
    const double* const o = outer.lo;
#if defined(__SSE2__)
    // box.lo[2] < outer.lo[2], and box.hi[0] > outer.hi[0] as -box.hi[0] <
    // -outer.hi[0] (negation is exact).
    const __m128d negateSecond = _mm_set_pd(-0.0, 0.0);
    const __m128d beyond = _mm_or_pd(
        _mm_or_pd(_mm_cmplt_pd(loadPair(b), loadPair(o)),
                  _mm_cmplt_pd(_mm_xor_pd(loadPair(b + 2), negateSecond), _mm_xor_pd(loadPair(o + 2), negateSecond))),
        _mm_cmpgt_pd(loadPair(b + 4), loadPair(o + 4)));
    return _mm_movemask_pd(beyond) == 0;
#else
    for (int k = 0; k < 3; ++k) {
        if (box.lo[k] < outer.lo[k] || box.hi[k] > outer.hi[k])
            return false;
    }
    return true;
#endif
}

[[gnu::always_inline]] inline bool BroadPhase::differ(const Box& a, const Box& b)
{
#if defined(__SSE2__)
    const __m128d apart = _mm_or_pd(
        _mm_or_pd(_mm_cmpneq_pd(loadPair(a.lo), loadPair(b.lo)), _mm_cmpneq_pd(loadPair(a.lo + 2), loadPair(b.lo + 2))),
        _mm_cmpneq_pd(loadPair(a.lo + 4), loadPair(b.lo + 4)));
    return _mm_movemask_pd(apart) != 0;
#else
    return !std::equal(a.lo, a.lo + 3, b.lo) || !std::equal(a.hi, a.hi + 3, b.hi);
#endif
}

[[gnu::always_inline]] inline bool BroadPhase::boxOf(const HardBody* body, Box& box)
{
    if (body->getType() != eHBodyType::HullBody)
        return false;
    // The sphere the narrow phase will test: the stored one while the world
    // data match the pose, else the one it will compute from the pose.
    Mgc::MgcVector3 centre = body->info.worldCentre;
    if ((body->flags & HardBody::WorldUpdate) == 0) {
        const Mgc::MgcVector3& s = body->info.scale;
        const Mgc::MgcVector3& c = body->info.localCentre;
        centre = body->dyn.rotation * Mgc::MgcVector3(s.x * c.x, s.y * c.y, s.z * c.z) + body->dyn.position;
    }
    const double radius = body->info.radius;
    const double far =
        std::max(std::max(std::fabs(centre.x), std::fabs(centre.y)), std::max(std::fabs(centre.z), radius));
    const double reach = radius + kSphereMargin + kRelativeMargin * far;
    // centre -/+ reach, x and y side by side.
    const DoublePair xy{centre.x, centre.y};
    storePair(box.lo, xy - reach);
    box.lo[2] = centre.z - reach;
    storePair(box.hi, xy + reach);
    box.hi[2] = centre.z + reach;
    // A non-finite box is no box: such a body is always a candidate.
    return std::isfinite(box.lo[0] + box.lo[1] + box.lo[2] + box.hi[0] + box.hi[1] + box.hi[2]);
}

uint32_t BroadPhase::beginFitting()
{
    // The stamps first: fitBox reads a fit only below their end.
    settledIn.resize(slots.size(), 0);
    fits.resize(slots.size());
    if (++fittings == 0)
        ++fittings;
    return fittings;
}

bool BroadPhase::fitBox(const HardBody* body, uint32_t fitting)
{
    const int32_t s = findSlot(body);
    if (s < 0 || size_t(s) >= fits.size())
        return false;
    fitSlot(s, body, fitting);
    return true;
}

int32_t BroadPhase::fitBoxes(const HardBody* const* bodies, int32_t count, uint32_t fitting)
{
    // By groups: the slots of a group are looked up first, and the lines
    // fitSlot reads and writes asked for, so that the look-ups, and then
    // the lines of the slots (which other threads have mostly written or
    // read last), overlap rather than each wait for the one before.
    constexpr int32_t kGroup = 16;
    int32_t fitted = 0;
    for (int32_t first = 0; first < count; first += kGroup) {
        const int32_t n = std::min(kGroup, count - first);
        int32_t found[kGroup];
        for (int32_t k = 0; k < n; ++k) {
            const int32_t s = findSlot(bodies[first + k]);
            found[k] = s >= 0 && size_t(s) < fits.size() ? s : -1;
            if (found[k] >= 0) {
                __builtin_prefetch(&slots[size_t(s)].fat);
                __builtin_prefetch(&placed[size_t(s)], 1);
            }
        }
        for (int32_t k = 0; k < n; ++k) {
            if (found[k] < 0)
                continue;
            fitSlot(found[k], bodies[first + k], fitting);
            ++fitted;
        }
    }
    return fitted;
}

void BroadPhase::fitSlot(int32_t s, const HardBody* body, uint32_t fitting)
{
    // The box is tested where it was taken, not read back from the Fit:
    // the Fit's line was last written on another thread, and a load of
    // stores not yet in the cache waits for that line.
    Box box;
    const bool hasBox = boxOf(body, box);
    // What refit decides for such a box, decided and done here on the
    // fitting thread: the slot's grid box does not change until the build.
    // A gridded slot has a box already (hasBox), and nothing reads the box
    // in place before the build, which takes every listed body's box anew
    // unless it finds it settled for its own fitting (and then reads no
    // Fit: a settled box is not written there).
    const Slot& slot = slots[size_t(s)];
    if (hasBox && slot.gridded && !slot.placing && inside(box, slot.fat)) {
        assert(slot.hasBox);
        setBox(s, box);
        settledIn[size_t(s)] = fitting;
        return;
    }
    Fit& fit = fits[size_t(s)];
    if (hasBox)
        fit.box = box;
    fit.hasBox = hasBox;
    fit.fitting = fitting;
    if (settledIn[size_t(s)] != 0)
        settledIn[size_t(s)] = 0;
}

[[gnu::always_inline]] inline void BroadPhase::setBox(int32_t s, const Box& box)
{
    // Compared bit for bit: a box that differs only in the sign of a zero
    // is written too.
    Box& in = placed[size_t(s)].box;
    if (std::memcmp(&in, &box, sizeof(Box)) != 0)
        in = box;
}

bool BroadPhase::refit(int32_t s, uint32_t fitting, bool deferList)
{
    Slot& slot = slots[size_t(s)];
    Box box;
    bool hasBox;
    if (fitting != 0 && size_t(s) < fits.size() && fits[size_t(s)].fitting == fitting) {
        box = fits[size_t(s)].box;
        hasBox = fits[size_t(s)].hasBox;
    } else {
        hasBox = boxOf(slot.body, box);
    }
    if (!hasBox) {
        const bool had = slot.hasBox;
        slot.hasBox = false;
        if (slot.gridded)
            leaveGrid(s);
        return had;
    }
    const bool changed = !slot.hasBox || differ(box, placed[size_t(s)].box);
    if (changed)
        placed[size_t(s)].box = box;
    else
        setBox(s, box);
    if (!slot.hasBox)
        slot.hasBox = true;
    if (slot.gridded && !slot.placing && inside(box, slot.fat))
        return changed;
    // Out of its grid box (or not in the grid yet): a new grid box, a new
    // list, and the body joins the lists of the bodies it now meets.
    const Box fat = fattened(box);
    if (!fitsGrid(fat)) {
        if (slot.gridded)
            leaveGrid(s);
        return changed;
    }
    // The kept list is of the old grid box: it goes first, so that should
    // what follows run out of memory, the slot's list is walked again
    // rather than read stale, and the slot is placed again by the next
    // refit, which then tells the slots it meets (`placing`). Until the new
    // cells are all had, the slot keeps its old grid box and entries.
    const bool wasMet = slot.gridded && !slot.placing;
    const Box fatBefore = slot.fat;
    slot.hasNeighbours = false;
    slot.placing = true;
    int64_t oldLo[3], oldHi[3], newLo[3], newHi[3];
    cellRange(slot.fat, oldLo, oldHi);
    cellRange(fat, newLo, newHi);
    if (slot.gridded && std::equal(oldLo, oldLo + 3, newLo) && std::equal(oldHi, oldHi + 3, newHi)) {
        // Mostly the new grid box covers the same cells, whose entries
        // then take it.
        for (int32_t e = slot.firstEntry; e < slot.firstEntry + slot.entryCount; ++e)
            entries[size_t(e)].box = fat;
        slot.fat = fat;
    } else {
        place(s, fat);
    }
    widenNear(s);
    if (deferList) {
        leavePending(s, true);
    } else {
        listNeighbours(s, true, wasMet ? &fatBefore : nullptr);
    }
    slot.placing = false;
    return changed;
}

void BroadPhase::leavePending(int32_t s, bool placedAnew)
{
    Slot& slot = slots[size_t(s)];
    pending.push_back(s);
    slot.deferred = buildCount;
    slot.pendingList = true;
    slot.announcesList = placedAnew;
}

void BroadPhase::leaveGrid(int32_t s)
{
    Slot& slot = slots[size_t(s)];
    unplace(slot);
    slot.gridded = false;
}

int32_t BroadPhase::addSlot(HardBody* body)
{
    Slot slot{};
    slot.body = body;
    const int32_t index = int32_t(slots.size());
    slots.push_back(slot);
    try {
        placed.push_back({Box{}, body});
        placeIn.push_back({-1, 0});
        numberedIn.push_back(0);
        tailIn.push_back(0);
        seenIn.push_back(0);
    } catch (...) {
        placed.resize(size_t(index));
        placeIn.resize(size_t(index));
        numberedIn.resize(size_t(index));
        tailIn.resize(size_t(index));
        slots.pop_back();
        throw;
    }
    const size_t mask = bodyKeys.size() - 1;
    for (size_t h = bodyHashOf(body, mask);; h = (h + 1) & mask) {
        if (!bodyKeys[h]) {
            bodyKeys[h] = body;
            bodySlots[h] = index;
            return index;
        }
    }
}

int32_t BroadPhase::findSlot(const HardBody* body) const
{
    if (bodyKeys.empty())
        return -1;
    const size_t mask = bodyKeys.size() - 1;
    for (size_t h = bodyHashOf(body, mask);; h = (h + 1) & mask) {
        if (!bodyKeys[h])
            return -1;
        if (bodyKeys[h] == body)
            return bodySlots[h];
    }
}

int32_t BroadPhase::slotOf(const HardBody* body) const
{
    const int32_t s = findSlot(body);
    return s >= 0 && seenIn[size_t(s)] == buildCount ? s : -1;
}

bool BroadPhase::fitsGrid(const Box& box) const
{
    for (int k = 0; k < 3; ++k) {
        if (box.hi[k] - box.lo[k] > kCellsPerBody * cellSize)
            return false;
        if (std::fabs(box.lo[k] / cellSize) > kLargestCell || std::fabs(box.hi[k] / cellSize) > kLargestCell)
            return false;
    }
    return true;
}

void BroadPhase::cellRange(const Box& box, int64_t lo[3], int64_t hi[3]) const
{
    for (int k = 0; k < 3; ++k) {
        lo[k] = int64_t(std::floor(box.lo[k] / cellSize));
        hi[k] = int64_t(std::floor(box.hi[k] / cellSize));
    }
}

const int32_t* BroadPhase::findCell(int64_t x, int64_t y, int64_t z) const
{
    const uint64_t key = cellKey(x, y, z) | kUsedCell;
    const size_t mask = cellKeys.size() - 1;
    for (size_t h = hashOf(key, mask);; h = (h + 1) & mask) {
        if (cellKeys[h] == 0)
            return nullptr;
        if (cellKeys[h] == key)
            return cellHeads.data() + kCellChains * h;
    }
}

int32_t* BroadPhase::cellHead(int64_t x, int64_t y, int64_t z)
{
    if (2 * size_t(cellsUsed + 1) > cellKeys.size())
        growCells();
    const uint64_t key = cellKey(x, y, z) | kUsedCell;
    const size_t mask = cellKeys.size() - 1;
    for (size_t h = hashOf(key, mask);; h = (h + 1) & mask) {
        int32_t* const heads = cellHeads.data() + kCellChains * h;
        if (cellKeys[h] == 0) {
            cellKeys[h] = key;
            std::fill(heads, heads + kCellChains, -1);
            ++cellsUsed;
            return heads;
        }
        if (cellKeys[h] == key)
            return heads;
    }
}

void BroadPhase::growCells()
{
    // Never to no room at all: the tables' masks are their sizes less one.
    const size_t size = std::max<size_t>(16, cellKeys.size() * 2);
    std::vector<uint64_t> oldKeys(size, 0);
    std::vector<int32_t> oldHeads(kCellChains * size, -1);
    oldKeys.swap(cellKeys);
    oldHeads.swap(cellHeads);
    const size_t mask = cellKeys.size() - 1;
    for (size_t i = 0; i < oldKeys.size(); ++i) {
        if (oldKeys[i] == 0)
            continue;
        for (size_t h = hashOf(oldKeys[i], mask);; h = (h + 1) & mask) {
            if (cellKeys[h] == 0) {
                cellKeys[h] = oldKeys[i];
                std::copy_n(oldHeads.data() + kCellChains * i, kCellChains, cellHeads.data() + kCellChains * h);
                // The chains' first entries name their heads' new places.
                for (size_t c = 0; c < kCellChains; ++c) {
                    if (const int32_t first = cellHeads[kCellChains * h + c]; first >= 0)
                        entryPrev[size_t(first)] = headLink(kCellChains * h + c);
                }
                break;
            }
        }
    }
}

void BroadPhase::unlink(int32_t e)
{
    Entry& entry = entries[size_t(e)];
    const int32_t prev = entryPrev[size_t(e)];
    if (entry.next >= 0)
        entryPrev[size_t(entry.next)] = prev;
    if (prev >= 0)
        entries[size_t(prev)].next = entry.next;
    else
        cellHeads[headOf(prev)] = entry.next;
    entry.slot = -1;
}

void BroadPhase::unplace(Slot& slot)
{
    for (int32_t e = slot.firstEntry; e < slot.firstEntry + slot.entryCount; ++e)
        unlink(e);
    liveEntries -= size_t(slot.entryCount);
    slot.entryCount = 0;
}

void BroadPhase::place(int32_t s, const Box& fat)
{
    int64_t lo[3];
    int64_t hi[3];
    cellRange(fat, lo, hi);
    const int64_t cells = (hi[0] - lo[0] + 1) * (hi[1] - lo[1] + 1) * (hi[2] - lo[2] + 1);
    if (cells <= slots[size_t(s)].entryRoom && cells <= int64_t(kMostCells)) {
        replace(s, fat, lo, hi);
        return;
    }
    // The new entries go in before the old ones die: should a cell or an
    // entry not be had, those made so far die and the slot keeps its old
    // grid box and entries whole.
    const int32_t first = int32_t(entries.size());
    Entry entry{fat, s, -1};
    try {
        for (int64_t x = lo[0]; x <= hi[0]; ++x) {
            for (int64_t y = lo[1]; y <= hi[1]; ++y) {
                for (int64_t z = lo[2]; z <= hi[2]; ++z) {
                    // The cell first: taking it may move every head.
                    const size_t cell = size_t(cellHead(x, y, z) - cellHeads.data());
                    const size_t head = cell + firstAlongBits(x, y, z, lo);
                    // The link first: an entry not had leaves one over,
                    // which the entries' count then cuts off.
                    entryPrev.push_back(-1);
                    entries.push_back(entry);
                    linkAtHead(int32_t(entries.size() - 1), head);
                }
            }
        }
    } catch (...) {
        for (size_t e = size_t(first); e < entries.size(); ++e)
            unlink(int32_t(e));
        entryPrev.resize(entries.size());
        throw;
    }
    Slot& slot = slots[size_t(s)];
    unplace(slot);
    slot.fat = entry.box;
    slot.firstEntry = first;
    slot.entryCount = int32_t(entries.size()) - first;
    slot.entryRoom = slot.entryCount;
    liveEntries += size_t(slot.entryCount);
    slot.gridded = true;
}

void BroadPhase::linkAtHead(int32_t e, size_t head)
{
    Entry& entry = entries[size_t(e)];
    entry.next = cellHeads[head];
    entryPrev[size_t(e)] = headLink(head);
    if (entry.next >= 0)
        entryPrev[size_t(entry.next)] = e;
    cellHeads[head] = e;
}

void BroadPhase::replace(int32_t s, const Box& fat, const int64_t lo[3], const int64_t hi[3])
{
    // Every cell first, as place takes them: should one not be had, nothing
    // else has changed. A grid box fits in kCellsPerBody cells and a share
    // along each axis, so in at most kMostCells cells; the records' places
    // are kept unless the table grew on the way (findCell then finds them).
    size_t cells[kMostCells];
    const size_t table = cellKeys.size();
    size_t n = 0;
    for (int64_t x = lo[0]; x <= hi[0]; ++x) {
        for (int64_t y = lo[1]; y <= hi[1]; ++y) {
            for (int64_t z = lo[2]; z <= hi[2]; ++z)
                cells[n++] = size_t(cellHead(x, y, z) - cellHeads.data());
        }
    }
    if (cellKeys.size() != table) {
        n = 0;
        for (int64_t x = lo[0]; x <= hi[0]; ++x) {
            for (int64_t y = lo[1]; y <= hi[1]; ++y) {
                for (int64_t z = lo[2]; z <= hi[2]; ++z)
                    cells[n++] = size_t(findCell(x, y, z) - cellHeads.data());
            }
        }
    }
    // The slot's live entries leave their chains, and entries of its room go
    // to the heads of the new cells' chains in the order place puts new ones
    // there: the chains are those place gives, only the entries' numbers
    // differ (and no walk depends on them).
    Slot& slot = slots[size_t(s)];
    unplace(slot);
    int32_t made = slot.firstEntry;
    for (int64_t x = lo[0]; x <= hi[0]; ++x) {
        for (int64_t y = lo[1]; y <= hi[1]; ++y) {
            for (int64_t z = lo[2]; z <= hi[2]; ++z, ++made) {
                const size_t head = cells[made - slot.firstEntry] + firstAlongBits(x, y, z, lo);
                Entry& entry = entries[size_t(made)];
                entry.box = fat;
                entry.slot = s;
                linkAtHead(made, head);
            }
        }
    }
    slot.fat = fat;
    slot.entryCount = made - slot.firstEntry;
    liveEntries += size_t(slot.entryCount);
    slot.gridded = true;
}

void BroadPhase::numberList(const NodeList<HardBody*>& list)
{
    // The room for the slots by place first: should it not be had, nothing
    // has changed.
    const int32_t places = std::max(list.count, 0);
    // The room only grows: the lists numbered one after the other are of
    // many lengths, and a shrink and regrowth would fill the room afresh.
    // Only the first `places` entries are ever read.
    if (slotAt.size() < size_t(places))
        slotAt.resize(size_t(places));
    alwaysNumbered.reserve(always.size());
    nextNumbering();
    nearNumbering = nearChecked = 0;
    whole = true;
    numberedBodies = list.count;
    lastNumbered = &list;
    lastNumberedStamp = numbering;
    size_t next = 0;
    int32_t order = 0;
    // The slots by place, and how far they rise with the places (or fall).
    orderedNumbering = 0;
    int32_t risingEnd = -1;  // the first place whose slot does not rise; -1 while all do
    bool falling = true;
    int32_t* const at = slotAt.data();
    int32_t last = -1;
    // The tables in hand: the stores to them cannot change them, nor the
    // build's list.
    const Listed* const inBuild = listed.data();
    const size_t listedCount = listed.size();
    Place* const byslot = placeIn.data();
    uint32_t* const stamps = numberedIn.data();
    const uint32_t stamp = numbering;
    for (const NodeList<HardBody*>::Node* node = list.sentinel->next; node; node = node->next, ++order) {
        // listedSlot, with the tables in hand.
        const HardBody* const body = node->value;
        int32_t s;
        if (next < listedCount && inBuild[next].body == body) {
            s = inBuild[next++].slot;
        } else if (next + 1 < listedCount && inBuild[next + 1].body == body) {
            next += 2;
            s = inBuild[next - 1].slot;
        } else {
            s = lookUpListed(body, next);
        }
        if (s < 0) {
            whole = false;
            continue;
        }
        byslot[s].order = order;
        byslot[s].numbering = stamp;
        stamps[s] = stamp;
        if (risingEnd < 0 && s <= last)
            risingEnd = order;
        falling = falling && (order == 0 || s < last);
        if (order < places)
            at[order] = s;
        last = s;
    }
    searchingNumbered = whole && numberedBodies > ShortList;
    alwaysNumbered.clear();
    for (const int32_t s : always) {
        if (placeIn[size_t(s)].numbering == numbering)
            alwaysNumbered.push_back(s);
    }
    numberedAll = whole && order == places;
    if (!numberedAll)
        return;
    const int32_t risen = risingEnd < 0 ? places : risingEnd;
    if (risen < places && falling) {
        orderedNumbering = numbering;
        orderedPlaces = places;
        slotsFall = true;
        return;
    }
    if (int64_t(places - risen) * kTailShare > int64_t(places))
        return;
    orderedNumbering = numbering;
    orderedPlaces = risen;
    slotsFall = false;
    // The tail's slots are walked by their own stamps (the walk of the
    // rising places reads only the slots of those).
    for (int32_t p = risen; p < places; ++p) {
        numberedIn[size_t(at[p])] = 0;
        tailIn[size_t(at[p])] = numbering;
    }
}

void BroadPhase::numberUnchangedList(const NodeList<HardBody*>& list)
{
    if (lastNumbered != &list || lastNumberedStamp != numbering) {
        numberList(list);
        return;
    }
    // Every slot keeps its place and stamp; the places by slot, the ordered
    // run and the tail's stamps depend only on the list and the slots, which
    // change only with a build or clear (each a new stamp).
    nearNumbering = nearChecked = 0;
}

int32_t BroadPhase::orderOf(const HardBody* body) const
{
    const int32_t s = slotOf(body);
    if (s < 0 || placeIn[size_t(s)].numbering != numbering)
        return -1;
    return placeIn[size_t(s)].order;
}

const std::vector<int32_t>& BroadPhase::unnarrowedPlaces()
{
    // Every slot of this build outside the grid is in `always` (once, or
    // again when it left the grid more than once).
    unnarrowed.clear();
    for (const int32_t s : always) {
        if (!slots[size_t(s)].gridded && placeIn[size_t(s)].numbering == numbering)
            unnarrowed.push_back(placeIn[size_t(s)].order);
    }
    std::sort(unnarrowed.begin(), unnarrowed.end());
    unnarrowed.erase(std::unique(unnarrowed.begin(), unnarrowed.end()), unnarrowed.end());
    return unnarrowed;
}

bool BroadPhase::narrows(const HardBody* body) const
{
    return narrowingSlot(body) >= 0;
}

int32_t BroadPhase::narrowingSlot(const HardBody* body) const
{
    const int32_t s = slotOf(body);
    return s >= 0 && slots[size_t(s)].gridded ? s : -1;
}

void BroadPhase::moved(HardBody* body)
{
    finishPending();
    auto again = [this](HardBody* b) {
        const int32_t s = slotOf(b);
        if (s < 0)
            return;
        const bool wasGridded = slots[size_t(s)].gridded;
        if (refit(s))
            ++changes;
        if (wasGridded && !slots[size_t(s)].gridded) {
            always.push_back(s);
            if (placeIn[size_t(s)].numbering == numbering)
                alwaysNumbered.push_back(s);
        }
    };
    if (FractureBody* fracture = body->parent) {
        for (const NodeList<HardBody*>::Node* node = fracture->jointBodies.sentinel->next; node; node = node->next)
            again(node->value);
    } else {
        again(body);
    }
}
