// Older forms of the seed-point generators, kept beside the live ones: the
// ZYKmesh forms of styles 0 and 1 and the segment-based path generator (the
// ZYKmesh ring form is in SeedPointOlderRings.cpp). Nothing in the engine
// calls them; the older line has forms of its own in their place.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "geometry/math/Constants.h"
#include "geometry/math/MgcMath.h"
#include "geometry/mesh/PointInMesh.h"
#include "geometry/shatter/SeedPointFrame.h"
#include "geometry/shatter/SeedPointGenerators.h"
#include "geometry/shatter/ShatterParams.h"

using Mgc::MgcVector3;

namespace {

constexpr unsigned kMaxUniformRejections = 8;
// The pair loop redraws without limit in its original form; this bound only
// stops a request that can no longer place a pair (a cloud smaller than the
// separation threshold).
constexpr unsigned kMaxPairRejections = 1000;

// Scans the points accepted so far. The threshold is compared with a squared length, so
// kSeedSeparation is itself a squared distance, and with count 0 the first point always passes.
bool tooClose(const MgcVector3& p, const MgcVector3* points, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        if ((p - points[i]).SquaredLength() < kSeedSeparation)
            return true;
    return false;
}

// Keeps the usable part of the path, scales the request by the share of path points kept, then
// draws uniform box points and pulls each toward its nearest kept segment. The mesh type matters
// only to buildHull. params->numPoints is written on success alone.
template <class Mesh>
bool pathPointsOld(Mesh* mesh, zyk_shatter_params* params, bool insideOnly)
{
    if (mesh == nullptr || params == nullptr || params->points == nullptr || params->pathPoints == nullptr ||
        params->numPathPoints == 0)
        return false;
    const MgcVector3* path = params->pathPoints;
    const std::uint32_t numPath = params->numPathPoints;
    if (insideOnly && numPath == 1)
        return false;
    SeedPointFrame frame;
    if (!frame.buildHull(mesh))
        return false;
    frame.fitBox();

    std::vector<MgcVector3> work;
    work.reserve(numPath);
    // Consecutive kept segments share an end, so AB and BC are stored as A, B, C. Skipping the
    // repeat also avoids a zero-length segment. After a gap the two kept runs are simply joined,
    // and the bridge between them counts as a segment in the search below.
    auto append = [&](const MgcVector3& p) {
        if (work.empty() || !(work.back().x == p.x && work.back().y == p.y && work.back().z == p.z))
            work.push_back(p);
    };
    if (insideOnly) {
        for (std::uint32_t i = 0; i + 1 < numPath; ++i) {
            if (pointsOnSameSide(path[i], path[i + 1], frame.hull())) {
                append(path[i]);
                append(path[i + 1]);
            }
        }
    } else {
        work.assign(path, path + numPath);
    }
    const std::uint32_t m = static_cast<std::uint32_t>(work.size());
    // With 4 of 8 path points kept and 50 shards, 4 / 8 * 50 gives 25 points. The kept list never
    // outgrows the path, so total stays within numShards.
    const unsigned total = static_cast<unsigned>(static_cast<double>(m) / static_cast<double>(numPath) *
                                                 static_cast<double>(params->numShards));
    if (m < 2 || total < 1)
        return false;
    if (frame.isFlat())
        return false;
    seedSequence(params->seed);

    MgcVector3* points = params->points;
    for (unsigned k = 0; k < total; ++k) {
        MgcVector3 w = frame.uniformBoxPoint();
        MgcVector3 o;
        double best = zyk::kFloatMax;
        for (std::uint32_t i = 0; i + 1 < m; ++i) {
            MgcVector3 candidate;
            const double d2 = closestPointOnSegment(w, work[i], work[i + 1], candidate);
            // A zero-length segment gives a NaN distance, which fails this test and is passed
            // over.
            if (d2 < best) {
                best = d2;
                o = candidate;
            }
        }
        // o leads from w to the path, so width 1 leaves the point where it was drawn, width 0 puts
        // it on the path and 0.25 takes it three quarters of the way.
        w = w + o * (1.0 - params->width);
        frame.push(w, false);
        points[k] = w;
    }
    orderByDistance(points, total);
    separateNeighbours(points, total, MgcVector3(1.0, 0.0, 0.0) * 10.0 * 1e-5, false);
    params->numPoints = total;
    return true;
}

}  // namespace

bool generateUniformPoints(ZYKmesh* mesh, MgcVector3* points, unsigned count, bool pushFlag, unsigned seed,
                           unsigned* made)
{
    if (made != nullptr)
        *made = 0;
    if (mesh == nullptr || points == nullptr)
        return false;
    SeedPointFrame frame;
    if (!frame.fitTo(mesh))
        return false;
    seedSequence(seed);
    unsigned k = 0, rejected = 0;
    while (k < count) {
        MgcVector3 p = frame.uniformBoxPoint();
        // Pushed before the distance test, because the push can move the point and it is the
        // stored position that must keep its distance.
        frame.push(p, pushFlag);
        if (tooClose(p, points, k)) {
            if (++rejected > kMaxUniformRejections)
                break;
            continue;
        }
        rejected = 0;
        points[k++] = p;
    }
    if (made != nullptr)
        *made = k;
    return true;
}

bool generateGaussianPoints(ZYKmesh* mesh, zyk_shatter_params* params)
{
    if (mesh == nullptr || params == nullptr || params->points == nullptr)
        return false;
    SeedPointFrame frame;
    if (!frame.fitTo(mesh))
        return false;
    const MgcVector3 q = frame.placePivot(params->center);
    const MgcVector3 S = frame.axes() * MgcVector3(frame.e(0), frame.e(1), frame.e(2));
    const float sigma1 = static_cast<float>((S.y + S.x + S.z) * static_cast<double>(kSeedGaussianSpreadShare));
    float sigma = std::fabs(sigma1 * static_cast<float>(params->width) * 0.5f);
    // After fabs only zero or NaN gets in here, so the effect is to turn NaN into 0.
    if (!(sigma > 0.0f))
        sigma = 0.0f;
    const MgcVector3 spread(sigma, sigma, sigma);
    seedSequence(params->seed);

    MgcVector3* points = params->points;
    const unsigned numShards = params->numShards;
    unsigned made = 0;
    bool stuck = false;
    // One pair around m, redrawn while its first point is too close to an
    // earlier one. False when no pair fits the request any more.
    auto pairAround = [&](const MgcVector3& m) {
        // Only whole pairs are stored, so 5 shards stop at 4 points and the request is never
        // exceeded. stuck stays set, which makes later centres give up at once rather than spend
        // 1000 tries each.
        if (made + 2 > numShards || stuck)
            return false;
        MgcVector3 pair[2];
        for (unsigned tries = 0;; ++tries) {
            if (tries == kMaxPairRejections) {
                stuck = true;
                return false;
            }
            gaussianRandomPair(m, spread, frame.axes(), pair);
            frame.push(pair[0], false);
            frame.push(pair[1], false);
            // Only the first point is compared with earlier ones; its partner is stored wherever
            // it falls.
            if (!tooClose(pair[0], points, made))
                break;
        }
        points[made] = pair[0];
        points[made + 1] = pair[1];
        made += 2;
        return true;
    };

    if (params->numCenters > 1) {
        const int centres = std::min(params->numCenters, kMaxSeedCentres);
        // Ten shards over 3 centres give per = 3. own counts in twos, so a centre takes 4 points
        // while there is room: the centres get 4, 4 and 2.
        const unsigned per = numShards / static_cast<unsigned>(centres);
        for (int i = 0; i < centres; ++i)
            for (unsigned own = 0; own < per;) {
                if (!pairAround(params->centers[i]))
                    break;
                own += 2;
            }
    } else if (numShards >= 2) {
        while (made < numShards - 1)
            if (!pairAround(q))
                break;
    }
    params->numPoints = made;
    return true;
}

bool generatePathPointsOld(ZYK_DFmesh* mesh, zyk_shatter_params* params, bool insideOnly)
{
    return pathPointsOld(mesh, params, insideOnly);
}

bool generatePathPointsOld(ZYKmesh* mesh, zyk_shatter_params* params, bool insideOnly)
{
    return pathPointsOld(mesh, params, insideOnly);
}
