// Older seed-point styles: uniform, around a position and Gaussian clusters.
// Rings are in SeedPointRings.cpp, paths in SeedPointPath.cpp.
#include "geometry/shatter/SeedPointGenerators.h"

#include <algorithm>
#include <cmath>

#include "geometry/math/MgcMath.h"
#include "geometry/mesh/PointInMesh.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"
#include "geometry/shatter/SeedPointFrame.h"
#include "geometry/shatter/SeedPointMeshForms.h"
#include "geometry/shatter/SeedPointSpacing.h"
#include "geometry/shatter/ShatterParams.h"

using Mgc::MgcVector3;

namespace {

// Flattening of the slab along its axis: 0.01 held in single precision.
const double kSlabFlattening = static_cast<double>(0.01f);

void reportMade(unsigned* made, unsigned count)
{
    // The count is optional: a caller that passes null gets only the points and the result.
    if (made != nullptr)
        *made = count;
}

}  // namespace

bool generateUniformPoints(const ZYK_DFmesh* mesh, MgcVector3* points, unsigned count, bool snap, unsigned seed,
                           unsigned* made)
{
    // Zeroed before the checks, so every early false return reports no points.
    reportMade(made, 0);
    if (mesh == nullptr || points == nullptr)
        return false;
    SeedPointFrame frame;
    if (!frame.fitTo(mesh))
        return false;
    seedSequence(seed);
    SpacedSeedPoints accepted(points, kUniformRejectionLimit);
    while (accepted.count() < count) {
        MgcVector3 p = frame.uniformBoxPoint();
        frame.push(p, snap);
        // A single rejected candidate only costs another round; the loop ends here once the run of
        // rejections reaches the limit.
        if (!accepted.offer(p))
            break;
    }
    reportMade(made, accepted.count());
    // A request for zero points skips the loop and counts as filled.
    return accepted.count() == count;
}

bool generatePointsAroundPositions(const ZYK_DFmesh* mesh, MgcVector3* points, unsigned count, int axis, double width,
                                   const MgcVector3* position, unsigned seed, unsigned* made)
{
    reportMade(made, 0);
    if (mesh == nullptr || points == nullptr || position == nullptr)
        return false;
    SeedPointFrame frame;
    if (!frame.fitTo(mesh))
        return false;
    // Needs the box fitted above, since a pivot outside it is replaced.
    const MgcVector3 centre = frame.placePivot(*position);
    seedSequence(seed);
    const double e0 = frame.e(0), e1 = frame.e(1), e2 = frame.e(2);
    SpacedSeedPoints accepted(points, kAroundRejectionLimit);
    while (accepted.count() < count) {
        // Three separate statements fix the order of the draws, so a seed gives the same points
        // whatever order a compiler evaluates arguments in.
        const double s1 = Mgc::Math::SymmetricRandom(0.0);
        const double s2 = Mgc::Math::SymmetricRandom(0.0);
        const double s3 = Mgc::Math::SymmetricRandom(0.0);
        MgcVector3 scaled;
        // The width acts on box axis 2 for slabs across axis 0 or 1, and on axis 1 otherwise. With
        // axis 0, half extents (1, 2, 3) and width 0.5, the three draws are scaled by about 0.01,
        // 2 and 1.5.
        if (axis == 0)
            scaled = MgcVector3(s1 * e0 * kSlabFlattening, s2 * e1, s3 * e2 * width);
        else if (axis == 1)
            scaled = MgcVector3(s1 * e0, s2 * e1 * kSlabFlattening, s3 * e2 * width);
        else
            scaled = MgcVector3(s1 * e0, s2 * e1 * width, s3 * e2 * kSlabFlattening);
        // The offset is built in box coordinates; the axis matrix turns it into world directions
        // before the centre is added.
        MgcVector3 p = centre + frame.axes() * scaled;
        frame.push(p, false);
        if (!accepted.offer(p))
            break;
    }
    reportMade(made, accepted.count());
    return accepted.count() == count;
}

template <class Mesh>
bool olderGaussianPoints(const Mesh* mesh, zyk_shatter_params* params)
{
    if (mesh == nullptr || params == nullptr || params->points == nullptr)
        return false;
    // Set ahead of the hull and count checks, so a request that fails there leaves zero in the
    // record.
    params->numPoints = 0;
    SeedPointFrame frame;
    if (!frame.fitTo(mesh))
        return false;
    const MgcVector3 centre = frame.placePivot(params->centre);

    // One spread per world axis: the box diagonal A (ex, ey, ez) times half
    // the width (the width in single precision); a component that is not
    // positive (NaN included) spreads nothing.
    const double wf = static_cast<double>(static_cast<float>(params->width));
    const MgcVector3 a = frame.axes() * MgcVector3(frame.e(0), frame.e(1), frame.e(2));
    MgcVector3 sigma;
    for (int k = 0; k < 3; ++k) {
        // The rotated diagonal can have negative components, hence the magnitude. For an unrotated
        // box with half extents (4, 2, 2) and width 0.5 the spreads are 1, 0.5 and 0.5.
        const double s = std::fabs(wf * a[k] * 0.5);
        sigma[k] = s > 0.0 ? s : 0.0;
    }
    seedSequence(params->seed);

    // Nothing to make for no point at all; one point is made by no pair.
    const unsigned count = params->count;
    // Must come before the subtraction below, which would wrap around for an unsigned zero.
    if (count == 0)
        return false;
    // A pair is started only while at most count - 2 points are stored, so the output never
    // exceeds count. A count of 5 ends with 4 points, 6 with 6, and 1 with none, still returning
    // true.
    const unsigned enough = count - 1;
    SpacedSeedPoints accepted(params->points, kGaussianRejectionLimit);
    // A pair around m, drawn again while either point comes too close to an
    // accepted one. False when the request must end.
    auto pairAround = [&](const MgcVector3& m) {
        for (;;) {
            MgcVector3 pair[2];
            gaussianRandomPair(m, sigma, frame.axes(), pair);
            frame.push(pair[0], false);
            frame.push(pair[1], false);
            // Both points are tested, after their push, before either is stored: a pair is kept or
            // dropped as a whole, and its two points are not measured against each other.
            if (accepted.keepsApart(pair[0]) && accepted.keepsApart(pair[1])) {
                accepted.accept(pair[0]);
                accepted.accept(pair[1]);
                return true;
            }
            if (!accepted.reject())
                return false;
        }
    };

    bool ended = false;
    // Zero or a negative number of centres also lands here and uses the single, pivot-checked
    // centre.
    if (params->numCenters <= 1) {
        while (accepted.count() < enough && !ended)
            ended = !pairAround(centre);
    } else {
        const int centres = std::min(params->numCenters, kMaxSeedCentres);
        // The division drops the remainder, and an odd share is rounded up to whole pairs. Ten
        // points over 3 centres give a share of 3, so two pairs each: 4, 8, then 10 points, where
        // the last centre stops after one pair. Eight points over 3 centres give one pair each, 6
        // in all.
        const unsigned perCentre = count / static_cast<unsigned>(centres);
        for (int k = 0; k < centres && !ended && accepted.count() < enough; ++k)
            for (unsigned j = 0; j < perCentre && !ended && accepted.count() < enough; j += 2)
                ended = !pairAround(params->centres[k]);
    }
    params->numPoints = accepted.count();
    // True means that no pair ran into the rejection limit, not that count points were made;
    // numPoints has the real number.
    return !ended;
}

// The template body is visible only here, so both mesh forms are instantiated for callers that see
// just the declaration.
template bool olderGaussianPoints<ZYK_DFmesh>(const ZYK_DFmesh*, zyk_shatter_params*);
template bool olderGaussianPoints<ZYKmesh>(const ZYKmesh*, zyk_shatter_params*);

bool generateGaussianPoints(const ZYK_DFmesh* mesh, zyk_shatter_params* params)
{
    return olderGaussianPoints(mesh, params);
}
