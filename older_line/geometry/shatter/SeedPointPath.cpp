// Older seed-point style 4: seeds pulled toward a path polyline.
#include <cstdint>
#include <vector>

#include "geometry/mesh/PointInMesh.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"
#include "geometry/shatter/SeedPointFrame.h"
#include "geometry/shatter/SeedPointGenerators.h"
#include "geometry/shatter/SeedPointMeshForms.h"
#include "geometry/shatter/SeedPointSpacing.h"
#include "geometry/shatter/ShatterParams.h"

using Mgc::MgcVector3;

namespace {

bool samePoint(const MgcVector3& a, const MgcVector3& b)
{
    // Exact comparison is enough, because the stored point is an unchanged copy of a path point.
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The polyline of the path: with the filter, each segment that does not lie
// wholly beyond one face plane of the hull, its start point left out when it
// equals the point appended last; without it, the whole path.
std::vector<MgcVector3> keptPolyline(const zyk_shatter_params& params, const ZYKmesh* hull, bool filterSegments)
{
    const MgcVector3* path = params.pathPoints;
    const std::uint32_t n = params.numPathPoints;
    std::vector<MgcVector3> kept;
    kept.reserve(n);
    if (!filterSegments) {
        kept.assign(path, path + n);
        return kept;
    }
    // Written as i + 1 < n because n - 1 would wrap around for an empty path.
    for (std::uint32_t i = 0; i + 1 < n; ++i) {
        if (!pointsOnSameSide(path[i], path[i + 1], hull))
            continue;
        // Neighbouring kept segments share a corner, which is stored once; after a gap the start
        // point is stored too. Of points 0 to 4 with segments 1-2 and 2-3 dropped, 0, 1, 3, 4
        // remain.
        if (kept.empty() || !samePoint(kept.back(), path[i]))
            kept.push_back(path[i]);
        kept.push_back(path[i + 1]);
    }
    return kept;
}

}  // namespace

template <class Mesh>
bool olderPathPoints(const Mesh* mesh, zyk_shatter_params* params, bool filterSegments)
{
    if (mesh == nullptr || params == nullptr || params->points == nullptr || params->pathPoints == nullptr)
        return false;
    const std::uint32_t numPath = params->numPathPoints;
    // A single path point has no segment for the filter to test.
    if (numPath == 0 || (filterSegments && numPath == 1))
        return false;
    SeedPointFrame frame;
    // Only the hull is built at this stage, as the filter needs it; the box waits until it is
    // known that there are seeds to make.
    if (!frame.buildHull(mesh))
        return false;
    const std::vector<MgcVector3> kept = keptPolyline(*params, frame.hull(), filterSegments);
    const std::uint32_t m = static_cast<std::uint32_t>(kept.size());
    if (m < 2)
        return false;
    // The seed number shrinks with the share of path points kept and is truncated: 4 of 5 kept
    // with a count of 9 gives 7.2, so 7 seeds.
    const unsigned total = static_cast<unsigned>(static_cast<double>(m) / static_cast<double>(numPath) *
                                                 static_cast<double>(params->count));
    if (total == 0)
        return false;
    frame.fitBox();
    if (frame.isFlat())
        return false;
    seedSequence(params->seed);

    SpacedSeedPoints accepted(params->points, kPathRejectionLimit);
    while (accepted.count() < total) {
        MgcVector3 p = frame.uniformBoxPoint();
        // Width 1 leaves the point where it was drawn, 0 moves it onto the polyline, and 0.25
        // takes it three quarters of the way. The push and the spacing test follow, so they see
        // the final position.
        p = p + offsetToPolyline(p, kept.data(), m) * (1.0 - params->width);
        frame.push(p, false);
        if (!accepted.offer(p))
            break;
    }
    // Written only after sampling; the early returns above leave the record's number as it was.
    params->numPoints = accepted.count();
    return accepted.count() == total;
}

template bool olderPathPoints<ZYK_DFmesh>(const ZYK_DFmesh*, zyk_shatter_params*, bool);
template bool olderPathPoints<ZYKmesh>(const ZYKmesh*, zyk_shatter_params*, bool);

bool generatePathPoints(const ZYK_DFmesh* mesh, zyk_shatter_params* params, bool filterSegments)
{
    return olderPathPoints(mesh, params, filterSegments);
}
