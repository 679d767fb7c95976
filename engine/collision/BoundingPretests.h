#pragma once
// The cheap bounding tests that every narrow-phase test of two bodies starts
// from, and the world data they read.

#include "engine/bodies/HardBody.h"
#include "engine/collision/HullCentreLine.h"
#include "geometry/math/Constants.h"
#include "geometry/queries/Overlap.h"

class CollisionManager;
class ContactPair;

// Brings the body's world shapes (box, sphere, placed mesh) to its pose
// unless they are current.
inline void ensureCollisionData(HardBody* body)
{
    if ((body->flags & HardBody::WorldUpdate) == 0) {
        // The update fits the box first and then places the mesh, whose
        // record it reads first: asked for now, the record's line is on its
        // way while the box is fitted.
        __builtin_prefetch(body->mesh);
        body->updateCollisionData();
    }
}

// Whether the bodies' world bounding spheres meet, within the tolerance.
inline bool spheresOverlap(const HardBody* a, const HardBody* b)
{
    const Mgc::MgcVector3 d = b->info.worldCentre - a->info.worldCentre;
    const double reach = a->info.radius + b->info.radius;
    return d.SquaredLength() - reach * reach < zyk::kTolerance;
}

// Whether the bodies' world boxes meet, touching within the tolerance: the
// boxes grown by half the tolerance on every side meet.
inline bool boxesOverlap(const HardBody* a, const HardBody* b)
{
    return testBoxBoxGrown(a->bbox, b->bbox, 0.5 * zyk::kTolerance);
}

// True for two convex hulls that are not both static (and so neither a
// fracture body): their narrow-phase test brings both bodies' world data to
// their poses, tests their spheres, then hullBoxesAndCentreLineMeet, and
// when neither parts them runs hullPairSearchMeets on a freshly reset pair
// record.
inline bool plainHullPair(const HardBody* a, const HardBody* b)
{
    return a->type == eHBodyType::HullBody && b->type == eHBodyType::HullBody &&
           ((a->flags & HardBody::Static) == 0 || (b->flags & HardBody::Static) == 0);
}

// The rest of the overlap test of two hulls whose bounds meet: the convex
// query from the pair's cached support vertices and direction (which it
// updates), and for a query that stops within the tolerance of touching,
// the hulls' own separation. True when the hulls overlap or touch.
bool hullPairMeets(const CollisionManager& manager, HardBody* a, HardBody* b, ContactPair* pair);

// True when hullPairMeets, asked with a record that caches no direction,
// answers false before it searches: no convex query, a body that is no
// hull, or the line between the centres parts the hulls by more than the
// tolerance. A pure test of the placed meshes: the record is not read.
bool hullPairApartBeforeSearch(const CollisionManager& manager, HardBody* a, HardBody* b);

// hullPairMeets past that test: the search from the pair's cached support
// vertices and direction, and the hulls' own separation when it stops
// within the tolerance of touching. hullPairMeets(m, a, b, pair) is
// !hullPairApartBeforeSearch(m, a, b) && hullPairSearchMeets(m, a, b, pair)
// for a record with no cached direction.
bool hullPairSearchMeets(const CollisionManager& manager, HardBody* a, HardBody* b, ContactPair* pair);

// The boxes of two hulls with current world data and hullPairMeets' test
// before its search, for a record with no cached direction: true when
// neither parts them. Both are pure tests of the world data, so either may
// go first. Between two moving hulls the centre line goes first: in piles of
// boxes, of such pairs whose spheres meet, it parts all that the boxes part
// and many that they do not (a hull's fitted box may be loose); in other
// scenes (fragments of a fracture) it parts only about half of the pairs the
// boxes part, and the rest pay its scan first. A static hull (the
// ground, a wall) is large and tightly boxed: the boxes part most pairs with
// it, and the centre line from its centre parts few.
[[gnu::always_inline]] inline bool hullBoxesAndCentreLineMeet(const CollisionManager& manager, HardBody* a, HardBody* b)
{
    if (((a->flags | b->flags) & HardBody::Static) != 0)
        return boxesOverlap(a, b) && !hullPairApartBeforeSearch(manager, a, b);
    return !hullsApartOnCentreLine(manager, a, b) && boxesOverlap(a, b);
}
