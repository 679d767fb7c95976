#pragma once
// The calling thread's pair tests along a walk of the bodies near one body
// (CollisionManager::testNearBodies), and along the walks of a whole list,
// each body against the bodies after it (testLaterBodies: the floating
// groups' actives).
//
// Most tests of a detection's walks are two hulls with world data of their
// poses whose bounding spheres are apart: testBodyPair counts them and
// leaves the pool's first record reset for the pair, and nothing else. The
// walk makes that test itself, with what it reads of the walking body x
// held in registers, and keeps its two effects pending: the count, and the
// pair the first record names (a record left for a pair and not taken since
// differs from one left for a later pair only in its bodies, so only the
// last pair matters). Both are written before anything else runs (another
// test, a hit's visit, the next search), so that every other step finds
// the records and counts as testBodyPair would have left them. After such a
// step, what the walk holds of x is read again: it may have brought x's
// world data up to date, moved it, or taken records from the pool; but not
// after a test of two such hulls past their spheres that keeps no pair,
// which changes nothing the walk holds but, at worst, the pool's count (nor
// anything the search found).

#include <cassert>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "engine/bodies/HardBody.h"
#include "engine/collision/BoundingPretests.h"
#include "engine/collision/BroadPhase.h"
#include "engine/collision/CollisionManager.h"
#include "geometry/math/Constants.h"

// The tests of a walk of x that leaves out the bodies of x's fracture body:
// true for y unless CollisionManager::sameFractureBody(x, y), with x's
// fracture body read once for the walk.
struct OutsideFractureBodyOf {
    const FractureBody* parent;
    explicit OutsideFractureBodyOf(const HardBody* x) : parent(x->parent) {}
    bool operator()(const HardBody* y) const { return !parent || parent != y->parent; }
};

// The tests of the walks of the moving bodies over the resting ones: every
// body. A walk with these looks first whether its box lies apart from the
// box of the resting bodies in the grid (most do: the resting bodies lie
// below the moving ones, or around a few of them), when its search finds
// only the bodies outside the grid (BroadPhase::visitOutsideGridOnly).
// The walks all start at the first resting body, whose place the loop asks
// once: `firstPlace` is broad->loopOrderOf(that body) for the broad phase
// `grid` while its numbering is `numbering` (a build or another numbering
// gives a new one).
struct EveryRestingBody {
    const BroadPhase* grid;
    uint32_t numbering;
    int32_t firstPlace;
    bool operator()(const HardBody*) const { return true; }
};

// What the calling thread's walk of x holds and keeps pending between its
// tests (see the top of this file).
template <class Tests, class Hit>
class CollisionManager::NearWalk {
public:
    [[gnu::always_inline]] NearWalk(CollisionManager& manager, HardBody* walking, Tests tests_, Hit hit_)
        : m(manager), x(walking), tests(tests_), hit(hit_)
    {
        holdX();
    }

    // The pending effects written.
    [[gnu::always_inline]] void settle()
    {
        m.pairTestCounts[0].value += counted;
        counted = 0;
        if (lastY) {
            m.leaveFirstRecord(x, lastY);
            lastY = nullptr;
        }
    }

    // The test of x and y. True when it ran nothing that may change a box
    // or the search's results: it is decided here (none, for tests; two
    // hulls whose spheres are apart, counted, y pending), or past the
    // spheres without keeping a pair. Otherwise before() runs, then the test
    // is made in full, with hit(y) after a kept pair, and x is held again.
    template <class Before>
    [[gnu::always_inline]] bool operator()(HardBody* y, Before before)
    {
        if (!tests(y))
            return true;
        const bool hulls = y->type == eHBodyType::HullBody && (y->flags & mask) == HardBody::WorldUpdate;
        if (hulls) {
            // spheresOverlap(x, y), with x's sphere held.
            ++counted;
            const Mgc::MgcVector3 d = y->info.worldCentre - centre;
            const double reach = radius + y->info.radius;
            if (!(d.SquaredLength() - reach * reach < zyk::kTolerance)) {
                lastY = y;
                return true;
            }
        }
        before();
        // Before testPastSpheres, the pending record is not written: the
        // test either leaves the pool's first record for x and y or takes
        // it and resets it for them, and a reset writes the same fields
        // from the bodies alone whatever the record held, so the record
        // ends as it would after the pending write.
        if (hulls)
            lastY = nullptr;
        settle();
        int kept = 0;
        if (hulls) {
            // keepPastSpheres, written out (a call to it here costs the
            // walks more instructions than its body).
            ContactPair* pair = m.testPastSpheres(x, y, m.pairPool, 0);
            if (!pair) {
                // The test of two hulls with current world data reads x's
                // type, flags, pose and world data and writes none of them,
                // so what the walk holds of x stands, but for the pool: a
                // record that could not be given back leaves it shorter.
                if (m.pairPool.count <= 0)
                    mask = 0;
                assert(heldAsX());
                return true;
            }
            m.foundPairs.push(pair);
            ++m.pairCount;
            kept = pair->state;
        } else {
            // testBodyPair(x, y), which asks what `hulls` asks (the pool
            // holds a record, two hulls with current world data, not both
            // static) and, told no, makes the test on the pool.
            if (ContactPair* pair = m.testOnPool(x, y, 0)) {
                m.foundPairs.push(pair);
                ++m.pairCount;
                kept = pair->state;
            }
        }
        if (kept != 0)
            hit(y);
        holdX();
        return false;
    }

private:
    // What the common case reads of x: the flags a body y must have with it
    // (current world data, and not static when x is), none of which a body
    // has unless x is a hull with current world data and the pool holds a
    // record (0 then, which no flags match with WorldUpdate), and x's
    // bounding sphere.
    [[gnu::always_inline]] void holdX()
    {
        const bool quick =
            m.pairPool.count > 0 && x->type == eHBodyType::HullBody && (x->flags & HardBody::WorldUpdate) != 0;
        mask = quick ? HardBody::WorldUpdate | (x->flags & HardBody::Static) : 0;
        centre = x->info.worldCentre;
        radius = x->info.radius;
    }
#ifndef NDEBUG
    // What holdX would hold now, bit for bit.
    bool heldAsX()
    {
        NearWalk again = *this;
        again.holdX();
        return again.mask == mask && std::memcmp(&again.centre, &centre, sizeof centre) == 0 &&
               std::memcmp(&again.radius, &radius, sizeof radius) == 0;
    }
#endif

    CollisionManager& m;
    HardBody* const x;
    Tests tests;
    Hit hit;
    uint32_t mask = 0;
    Mgc::MgcVector3 centre;
    double radius = 0.0;
    // The pending effects of the tests decided in the walk: their count,
    // and the last one's body y.
    int64_t counted = 0;
    HardBody* lastY = nullptr;
};

template <class Tests, class Hit>
void CollisionManager::testNearBodies(HardBody* x, const NodeList<HardBody*>::Node* start, Tests tests, Hit hit)
{
    if (!start)
        return;
    NearWalk<Tests, Hit> visit(*this, x, tests, hit);
    BroadPhase* broad = searchGrid();
    const int32_t searcher = broad ? broad->loopSearcher(x) : -1;
    if (searcher < 0) {
        // forEachNearBody's walk of the whole list.
        for (; start; start = start->next)
            visit(start->value, [] {});
        visit.settle();
        return;
    }
    // forEachNearBody's searches (searchNear up to the list's end, which no
    // place reaches): after a visit that changed a box, the search starts
    // again behind the body visited. The results are read again after any
    // visit that ran code that may change them.
    int32_t from;
    if constexpr (std::is_same_v<Tests, EveryRestingBody>) {
        from = tests.grid == broad && tests.numbering == broad->numberingStamp() ? tests.firstPlace
                                                                                  : broad->loopOrderOf(start->value);
    } else {
        from = broad->loopOrderOf(start->value);
    }
    if constexpr (std::is_same_v<Tests, EveryRestingBody>) {
        auto onNear = [&visit](const BroadPhase::Near& n)
                          __attribute__((always_inline)) { return visit(n.body, [] {}); };
        if (broad->visitOutsideGridOnly(searcher, from, onNear)) {
            visit.settle();
            return;
        }
    }
    for (;;) {
        const uint64_t version = broad->version();
        const std::vector<BroadPhase::Near>& near = broad->searchFrom(searcher, from);
        const BroadPhase::Near* results = near.data();
        const BroadPhase::Near* n = results;
        const BroadPhase::Near* end = results + near.size();
        bool again = false;
        for (; n != end; ++n) {
            size_t place = 0;
            int32_t visited = 0;
            if (visit(n->body, [&] {
                    place = size_t(n - results);
                    visited = n->order;
                }))
                continue;
            if (broad->version() != version) {
                from = visited + 1;
                again = true;
                break;
            }
            results = near.data();
            n = results + place;
            end = results + near.size();
        }
        visit.settle();
        if (!again)
            return;
    }
}

template <class Hit>
void CollisionManager::testLaterBodies(const NodeList<HardBody*>& list, Hit hit)
{
#if defined(__x86_64__) || defined(__i386__)
    if (BroadPhase::wideWalks()) {
        testLaterBodiesWide(list, hit);
        return;
    }
#endif
    testLaterBodiesAs<false>(list, hit);
}

#if defined(__x86_64__) || defined(__i386__)
template <class Hit>
void CollisionManager::testLaterBodiesWide(const NodeList<HardBody*>& list, Hit& hit)
{
    testLaterBodiesAs<true>(list, hit);
}
#endif

template <bool wide, class Hit>
void CollisionManager::testLaterBodiesAs(const NodeList<HardBody*>& list, Hit& hit)
{
    BroadPhase* broad = searchGrid();
    const auto every = [](HardBody*) { return true; };
    int32_t place = 0;
    for (const NodeList<HardBody*>::Node* xn = list.sentinel->next; xn; xn = xn->next, ++place) {
        HardBody* x = xn->value;
        const NodeList<HardBody*>::Node* start = xn->next;
        const auto hitX = [&hit, x](HardBody* y) { hit(x, y); };
        // loopSearcher(x), and loopOrderOf(start->value) is place + 1.
        const int32_t searcher = broad && start ? broad->searcherAt(place, x, start->value) : -1;
        if (searcher < 0) {
            testNearBodies(x, start, every, hitX);
            continue;
        }
        NearWalk<decltype(every), decltype(hitX)> walk(*this, x, every, hitX);
        auto visit = [&walk](const BroadPhase::Near& n) __attribute__((always_inline)) { return walk(n.body, [] {}); };
        broad->visitNear<wide>(searcher, place + 1, visit);
        walk.settle();
    }
}
