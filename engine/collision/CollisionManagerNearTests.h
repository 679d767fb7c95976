#pragma once
// The calling thread's pair tests along a walk of the bodies near one body
// (CollisionManager::testNearBodies).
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

template <class Tests, class Hit>
void CollisionManager::testNearBodies(HardBody* x, const NodeList<HardBody*>::Node* start, Tests tests, Hit hit)
{
    if (!start)
        return;

    // What the common case reads of x: the flags a body y must have with it
    // (current world data, and not static when x is), none of which a body
    // has unless x is a hull with current world data and the pool holds a
    // record (0 then, which no flags match with WorldUpdate), and x's
    // bounding sphere.
    uint32_t mask = 0;
    Mgc::MgcVector3 centre;
    double radius = 0.0;
    auto holdX = [&]() __attribute__((always_inline)) {
        const bool quick =
            pairPool.count > 0 && x->type == eHBodyType::HullBody && (x->flags & HardBody::WorldUpdate) != 0;
        mask = quick ? HardBody::WorldUpdate | (x->flags & HardBody::Static) : 0;
        centre = x->info.worldCentre;
        radius = x->info.radius;
    };
#ifndef NDEBUG
    // What holdX would hold now, bit for bit.
    auto heldAsX = [&](uint32_t heldMask, const Mgc::MgcVector3& heldCentre, double heldRadius) {
        const uint32_t m = mask;
        const Mgc::MgcVector3 c = centre;
        const double r = radius;
        holdX();
        const bool same = mask == heldMask && std::memcmp(&centre, &heldCentre, sizeof centre) == 0 &&
                          std::memcmp(&radius, &heldRadius, sizeof radius) == 0;
        mask = m;
        centre = c;
        radius = r;
        return same;
    };
#endif
    // The pending effects of the tests decided in the walk: their count,
    // and the last one's body y.
    int64_t counted = 0;
    HardBody* lastY = nullptr;
    auto settle = [&]() __attribute__((always_inline)) {
        pairTestCounts[0].value += counted;
        counted = 0;
        if (lastY) {
            leaveFirstRecord(x, lastY);
            lastY = nullptr;
        }
    };
    // True when the test of x and y ran nothing that may change a box or
    // the search's results: it is decided here (none, for tests; two hulls
    // whose spheres are apart, counted, y pending), or past the spheres
    // without keeping a pair. Otherwise before() runs, then the test is made
    // in full, with hit(y) after a kept pair, and x is held again.
    auto visit = [&](HardBody* y, auto before) __attribute__((always_inline)) -> bool {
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
            ContactPair* pair = testPastSpheres(x, y, pairPool, 0);
            if (!pair) {
                // The test of two hulls with current world data reads x's
                // type, flags, pose and world data and writes none of them,
                // so what the walk holds of x stands, but for the pool: a
                // record that could not be given back leaves it shorter.
                if (pairPool.count <= 0)
                    mask = 0;
                assert(heldAsX(mask, centre, radius));
                return true;
            }
            foundPairs.push(pair);
            ++pairCount;
            kept = pair->state;
        } else {
            // testBodyPair(x, y), which asks what `hulls` asks (the pool
            // holds a record, two hulls with current world data, not both
            // static) and, told no, makes the test on the pool.
            if (ContactPair* pair = testOnPool(x, y, 0)) {
                foundPairs.push(pair);
                ++pairCount;
                kept = pair->state;
            }
        }
        if (kept != 0)
            hit(y);
        holdX();
        return false;
    };

    holdX();
    BroadPhase* broad = searchGrid();
    const int32_t searcher = broad ? broad->loopSearcher(x) : -1;
    if (searcher < 0) {
        // forEachNearBody's walk of the whole list.
        for (; start; start = start->next)
            visit(start->value, [] {});
        settle();
        return;
    }
    // forEachNearBody's searches (searchNear up to the list's end, which no
    // place reaches): after a visit that changed a box, the search starts
    // again behind the body visited. The results are read again after any
    // visit that ran code that may change them.
    int32_t from = broad->loopOrderOf(start->value);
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
        settle();
        if (!again)
            return;
    }
}
