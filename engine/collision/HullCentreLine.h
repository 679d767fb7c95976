#pragma once
// The centre-line test of two hulls before their search, laid in the pair
// tests that run it for most candidate pairs (hullPairApartBeforeSearch is
// the same test out of line), and the look-up of a body as a hull it reads.

#include <typeinfo>

#include "engine/bodies/HardBody.h"
#include "engine/bodies/HullBody.h"
#include "engine/collision/CollisionManager.h"
#include "geometry/bounds/BVmesh.h"
#include "geometry/convex/Pk_jump.h"
#include "geometry/mesh/ZYKmesh.h"

// hullOf for a body whose class is not exactly HullBody: the full cast,
// which walks the class tree.
HullBody* hullOfDerived(HardBody* body);

// The body as a hull, or null for a body that is no hull. A body whose class
// is exactly HullBody (nearly every pair test) is told by its type record
// alone, in the caller, and nearly always by the record's address (one
// class has one record within a program; the comparison of the records
// stands for the rare case of two); the cast is left for any other class.
inline HullBody* hullOf(HardBody* body)
{
    if (body == nullptr)
        return nullptr;
    const std::type_info& type = typeid(*body);
    if (&type == &typeid(HullBody) || type == typeid(HullBody)) [[likely]]
        return static_cast<HullBody*>(body);
    return hullOfDerived(body);
}

// hullPairApartBeforeSearch: true when there is no convex query, a body is
// no hull, or the line between the centres parts the hulls by more than the
// tolerance.
[[gnu::always_inline]] inline bool hullsApartOnCentreLine(const CollisionManager& manager, HardBody* a, HardBody* b)
{
    if (!manager.convexQuery)
        return true;
    // Each hull's description of its placed mesh saves the test regrouping
    // and summing the mesh's vertices for every pair the hull is in.
    HullBody* hullA = hullOf(a);
    HullBody* hullB = hullOf(b);
    BVmesh* meshA = hullA ? hullA->bvMesh : nullptr;
    BVmesh* meshB = hullB ? hullB->bvMesh : nullptr;
    if (!meshA || !meshB)
        return true;
    // Two hulls whose descriptions are of their present vertices (nearly
    // every pair of a pile of boxes) are measured from those alone. A
    // description names its mesh: once the wrapper confirms it, the mesh's
    // record is read through the description, whose address is known as
    // soon as the hull's, rather than through the wrapper, which is known
    // only after the hull's record and the wrapper's arrive. Any other pair
    // (a description of an earlier mesh included) takes the full test.
    const CentreLineHull& describedA = hullA->centreLine;
    const CentreLineHull& describedB = hullB->centreLine;
    const ZYKmesh* placedA = describedA.mesh;
    const ZYKmesh* placedB = describedB.mesh;
    if (placedA && placedB && meshA->mesh == placedA && meshB->mesh == placedB &&
        describedA.describes(placedA->worldVertices, placedA->numVertices) &&
        describedB.describes(placedB->worldVertices, placedB->numVertices))
        return describedHullsSeparated(placedA->worldCenter, placedB->worldCenter, describedA, describedB);
    return manager.convexQuery->separatedOnCentreLine(meshA, meshB, &describedA, &describedB);
}
