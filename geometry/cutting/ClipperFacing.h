#pragma once
// The test that decides whether the Clipper's write-back keeps a working
// face and which way it writes it. Shared by the section check (which
// remembers the answers) and the write-back (which asks for the faces in
// order); internal to the Clipper's files.

#include <cstdint>

#include "geometry/cutting/CapSection.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/ZYK_DFmesh.h"

namespace clipper_facing {

// True when the two vectors compare equal component by component.
inline bool sameValue(const Mgc::MgcVector3& a, const Mgc::MgcVector3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// What decides whether a working face's corners are still there: the
// working positions, and which of the first sourceCount vertices are kept
// (the split points from there to count all are).
struct KeptCorners {
    const Mgc::MgcVector3* positions;
    const std::uint8_t* kept;
    std::uint32_t count;
    std::uint32_t sourceCount;
};

// Whether the write-back keeps the face and whether it writes it reversed:
// kept when it has three corners or more, none of them dropped, and three
// distinct ones; reversed when its area vector (Newell's sum, edge by edge
// from corner 0, as polygonAreaVector sums it) points against `reference`.
// Every corner is checked before its position is read. `CheckCorners` false
// is for a face whose corners are known kept (an alive face wholly above
// the plane).
template <bool CheckCorners>
inline bool keptFacing(const DFmeshFace& face, const Mgc::MgcVector3& reference, const KeptCorners& in, bool& reversed)
{
    const std::uint32_t n = face.numVertices;
    const std::uint32_t* const corners = face.vertexIndices;
    if (n < 3 || corners == nullptr) {
        return false;
    }
    auto dropped = [&in](std::uint32_t v) {
        return CheckCorners && (v >= in.count || (v < in.sourceCount && in.kept[v] == 0));
    };
    const std::uint32_t first = corners[0];
    if (dropped(first)) {
        return false;
    }
    if (n == 3) {
        // A triangle (most faces): the same sum, edge by edge, and its three
        // corners are its only chance of three distinct ones.
        const std::uint32_t second = corners[1];
        const std::uint32_t third = corners[2];
        if (dropped(second) || dropped(third) || first == second || first == third || second == third) {
            return false;
        }
        const Mgc::MgcVector3& p = in.positions[first];
        const Mgc::MgcVector3& q = in.positions[second];
        const Mgc::MgcVector3& r = in.positions[third];
        NewellSum sum;
        sum.add(p, q);
        sum.add(q, r);
        sum.add(r, p);
        reversed = sum.vector().Dot(reference) < 0.0;
        return true;
    }
    NewellSum sum;
    const Mgc::MgcVector3* a = &in.positions[first];
    for (std::uint32_t c = 1; c < n; ++c) {
        const std::uint32_t v = corners[c];
        if (dropped(v)) {
            return false;
        }
        const Mgc::MgcVector3* b = &in.positions[v];
        sum.add(*a, *b);
        a = b;
    }
    sum.add(*a, in.positions[first]);
    const bool firstThreeDistinct = first != corners[1] && first != corners[2] && corners[1] != corners[2];
    if (!firstThreeDistinct && !hasThreeDistinctCorners(corners, n)) {
        return false;
    }
    reversed = sum.vector().Dot(reference) < 0.0;
    return true;
}

}  // namespace clipper_facing
