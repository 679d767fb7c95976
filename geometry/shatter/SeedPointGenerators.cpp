// Seed-point styles 0 (uniform), 1 (Gaussian around centres) and 3 (slab
// through a pivot). Rings are in SeedPointRings.cpp, paths in SeedPointPath.cpp.
#include "geometry/shatter/SeedPointGenerators.h"

#include <cmath>

#include "geometry/math/MgcMath.h"
#include "geometry/mesh/PointInMesh.h"
#include "geometry/shatter/SeedPointFrame.h"
#include "geometry/shatter/ShatterParams.h"

using Mgc::MgcVector3;

namespace {

// Flattening of the slab along its radial axis: 0.01 held in single precision.
const double kSlabFlattening = static_cast<double>(0.01f);
// Share of the mean box extent used as the Gaussian spread (single precision).

// The separation nudges: (1, 0, 0) * 10 * 1e-5 for styles 0, 3 and 4 and
// (0, 10, 0) * 1e-5 for style 1.
MgcVector3 separationAlongX()
{
    return MgcVector3(1.0, 0.0, 0.0) * 10.0 * 1e-5;
}
MgcVector3 separationAlongY()
{
    return MgcVector3(0.0, 10.0, 0.0) * 1e-5;
}

}  // namespace

bool generateUniformPoints(ZYK_DFmesh* mesh, MgcVector3* points, unsigned count, bool pushFlag, unsigned seed)
{
    if (mesh == nullptr || points == nullptr)
        return false;
    SeedPointFrame frame;
    if (!frame.fitToItsSize(mesh))
        return false;
    seedSequence(seed);
    for (unsigned k = 0; k < count; ++k) {
        MgcVector3 p = frame.uniformBoxPoint();
        frame.push(p, pushFlag);
        points[k] = p;
    }
    frame.finish(points, count, separationAlongX(), false);
    return true;
}

bool generatePointsAroundPositions(ZYK_DFmesh* mesh, MgcVector3* points, unsigned count, int radialAxis, double width,
                                   MgcVector3 pivot, unsigned seed)
{
    if (mesh == nullptr || points == nullptr)
        return false;
    SeedPointFrame frame;
    if (!frame.fitToItsSize(mesh))
        return false;
    seedSequence(seed);
    const MgcVector3 q = frame.placePivot(pivot);
    const double e0 = frame.e(0), e1 = frame.e(1), e2 = frame.e(2);
    for (unsigned k = 0; k < count; ++k) {
        const double r0 = Mgc::Math::SymmetricRandom(0.0);
        const double r1 = Mgc::Math::SymmetricRandom(0.0);
        const double r2 = Mgc::Math::SymmetricRandom(0.0);
        MgcVector3 offset;
        if (radialAxis == 0)
            offset = MgcVector3((r0 * e0) * kSlabFlattening, r1 * e1, (r2 * e2) * width);
        else if (radialAxis == 1)
            offset = MgcVector3(r0 * e0, (r1 * e1) * kSlabFlattening, (r2 * e2) * width);
        else
            offset = MgcVector3(r0 * e0, (r1 * e1) * width, (r2 * e2) * kSlabFlattening);
        MgcVector3 p = q + frame.axes() * offset;
        frame.push(p, false);
        points[k] = p;
    }
    frame.finish(points, count, separationAlongX(), false);
    return true;
}

bool generateGaussianPoints(ZYK_DFmesh* mesh, zyk_shatter_params* params)
{
    if (mesh == nullptr || params == nullptr || params->points == nullptr)
        return false;
    SeedPointFrame frame;
    if (!frame.fitToItsSize(mesh))
        return false;
    const MgcVector3 q = frame.placePivot(params->center);

    // Spread, in single precision: a third of the summed half extents, times
    // width / 2. (Summing the components of the box's half diagonal in world
    // axes instead, A (e0, e1, e2), made the spread depend on the signs the
    // box fit gives its axes: a turned mesh could get a spread near 0. The
    // sum of the half extents is what that gives for an unturned box, and
    // what the path style takes as its own spread.)
    const float sigma1 =
        static_cast<float>((frame.e(1) + frame.e(0) + frame.e(2)) * static_cast<double>(kSeedGaussianSpreadShare));
    float sigma = std::fabs(sigma1 * static_cast<float>(params->width) * 0.5f);
    if (!(sigma > 0.0f))
        sigma = 0.0f;
    const double s = static_cast<double>(sigma);
    const MgcVector3 spread(s, s, s);

    seedSequence(params->seed);

    MgcVector3* points = params->points;
    const unsigned numShards = params->numShards;
    const bool snap = params->snapToSurface != 0;
    unsigned made = 0;
    auto pairAround = [&](const MgcVector3& m) {
        MgcVector3 pair[2];
        gaussianRandomPair(m, spread, frame.axes(), pair);
        frame.push(pair[0], snap);
        frame.push(pair[1], snap);
        points[made] = pair[0];
        points[made + 1] = pair[1];
        made += 2;
    };

    // Fewer than two shards make no pair: numShards - 1 would otherwise be
    // 0 or wrap around, and a pair would not fit the request.
    if (numShards >= 2) {
        if (params->numCenters > 1) {
            // The record holds five centres; a larger count from a direct
            // caller is read as five, as the dispatch does.
            const int centres = params->numCenters < kMaxSeedCentres ? params->numCenters : kMaxSeedCentres;
            const unsigned per = numShards / static_cast<unsigned>(centres);
            bool full = false;
            for (int i = 0; i < centres && !full; ++i) {
                for (long long j = 0; j < static_cast<long long>(per); j += 2) {
                    pairAround(params->centers[i]);
                    if (made >= numShards - 1) {
                        full = true;
                        break;
                    }
                }
            }
        } else {
            do {
                pairAround(q);
            } while (made < numShards - 1);
        }
    }

    frame.finish(points, made, separationAlongY(), true);
    params->numPoints = made;
    return true;
}
