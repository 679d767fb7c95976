#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/math/Constants.h"
#include "geometry/queries/PointSetFitting.h"
#include "geometry/queries/PolygonClipping.h"

using Mgc::MgcVector3;

namespace {

// Normals with |N0.N1| above zyk::kParallelCosine are parallel: every
// clipped point is a contact. At or below 1e-5 they are perpendicular: no
// depth along N0 exists.

// Deepest penetration of `tri`'s vertices below the plane through `origin`
// with normal `n`, or 0 when none lies below.
double deepestBelow(const MgcVector3 tri[3], const MgcVector3& origin, const MgcVector3& n)
{
    double deepest = 0.0;
    for (int i = 0; i < 3; ++i) {
        double d = (tri[i] - origin).Dot(n);
        if (d < deepest)
            deepest = d;
    }
    return deepest;
}

// Contact with `ref` as the reference triangle: `other`'s clip against the
// prism over `ref`, measured along refNormal to `other`'s plane.
bool contactFrom(const MgcVector3 ref[3], const MgcVector3& refNormal, const MgcVector3 other[3],
                 const MgcVector3& otherNormal, double perpendicularDepth, MgcVector3 points[6], unsigned& count,
                 double& depth)
{
    MgcVector3 R[6];
    int found = findTriTriContacts(ref, refNormal, other, R);
    if (found <= 0) {
        count = 0;
        return false;
    }

    double o = refNormal.Dot(otherNormal);
    if (std::fabs(o) <= zyk::kTolerance) {
        for (int k = 0; k < found; ++k)
            points[k] = R[k];
        count = static_cast<unsigned>(found);
        depth = perpendicularDepth;
        return true;
    }

    // Distance along refNormal from each clipped point to the other plane;
    // the smallest (first on ties) is the contact depth.
    int winner = 0;
    double best = (other[0] - R[0]).Dot(otherNormal) / o;
    for (int k = 1; k < found; ++k) {
        double d = (other[0] - R[k]).Dot(otherNormal) / o;
        if (d < best) {
            best = d;
            winner = k;
        }
    }
    if (best > -zyk::kTolerance)
        best = 0.0;
    depth = best;

    if (std::fabs(o) > zyk::kParallelCosine) {
        for (int k = 0; k < found; ++k)
            points[k] = R[k] + refNormal * best;
        count = static_cast<unsigned>(found);
    } else {
        points[0] = R[winner] + refNormal * best;
        count = 1;
    }
    return true;
}

}  // namespace

bool triTriContact(const MgcVector3 T0[3], const MgcVector3& N0, const MgcVector3 T1[3], const MgcVector3& N1,
                   MgcVector3 points[6], MgcVector3& normal, unsigned& count, double& depth)
{
    double c = deepestBelow(T1, T0[0], N0);
    double e = deepestBelow(T0, T1[0], N1);
    if (c >= e) {
        if (!contactFrom(T0, N0, T1, N1, c, points, count, depth))
            return false;
        normal = -N0;
        return true;
    }
    if (!contactFrom(T1, N1, T0, N0, e, points, count, depth))
        return false;
    normal = N1;
    return true;
}

void reduceContactPoints(const MgcVector3* points, unsigned count, unsigned* indices, unsigned& wanted)
{
    if (count == 0) {
        wanted = 0;  // nothing to pick from
        return;
    }
    if (count == 1) {
        indices[0] = 0;
        wanted = 1;
        return;
    }
    if (wanted >= count) {
        for (unsigned i = 0; i < count; ++i)
            indices[i] = i;
        wanted = count;
        return;
    }

    ZYKbox box;
    gaussPointsFit(count, points, box);
    const MgcVector3 axes[3] = {box.axes.GetColumn(0), box.axes.GetColumn(1), box.axes.GetColumn(2)};

    // Contact sets are small; a larger one takes its marks from the heap.
    constexpr unsigned LOCAL_MARKS = 64;
    bool localMarks[LOCAL_MARKS] = {};
    std::vector<char> heapMarks;
    auto chosen = [&](unsigned i) -> bool { return count <= LOCAL_MARKS ? localMarks[i] : heapMarks[i] != 0; };
    auto choose = [&](unsigned i) {
        if (count <= LOCAL_MARKS)
            localMarks[i] = true;
        else
            heapMarks[i] = 1;
    };
    if (count > LOCAL_MARKS)
        heapMarks.assign(count, 0);

    // The score projects the point itself, not its offset from the fitted
    // centre, each projection weighted by the variance along its axis.
    unsigned written = 0;
    for (unsigned round = 0; round < wanted; ++round) {
        double best = -1.0;
        bool found = false;
        unsigned bestIndex = 0;
        for (unsigned i = 0; i < count; ++i) {
            if (chosen(i))
                continue;
            double score = std::fabs(points[i].Dot(axes[0]) * box.extents[0]) +
                           std::fabs(points[i].Dot(axes[1]) * box.extents[1]) +
                           std::fabs(points[i].Dot(axes[2]) * box.extents[2]);
            if (score > best) {
                best = score;
                bestIndex = i;
                found = true;
            }
        }
        if (!found)
            break;  // only scores that are not numbers remain
        choose(bestIndex);
        indices[written++] = bestIndex;
    }
    std::sort(indices, indices + written);
    wanted = written;
}
