#pragma once
// Voronoi cells cut from a source mesh the way the shatter cuts them: seeds
// from one request, the cell of seed k a copy of the source cut by the
// bisecting plane of k and every other seed, nearest seed first.

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "geometry/cutting/CutDriver.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/shatter/ShatterParams.h"
#include "support/TestMeshes.h"

namespace support {

// `count` uniform seeds (style 0) for the mesh; none when the request fails.
inline std::vector<MgcVector3> uniformSeeds(ZYK_DFmesh* mesh, unsigned count, unsigned seed)
{
    std::vector<MgcVector3> points(count);
    zyk_shatter_params params;
    params.points = points.data();
    params.numPoints = count;
    params.numShards = count;
    params.seed = seed;
    params.style = kSeedStyleUniform;
    if (!params.generatePoints(mesh))
        return {};
    return points;
}

// The cell of seed k. Null when nothing remains.
inline DFMeshPtr voronoiCell(const ZYK_DFmesh& source, const std::vector<MgcVector3>& seeds, size_t k, bool byPieces)
{
    DFMeshPtr cell(copyDFMesh(&source));
    std::vector<size_t> order(seeds.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return (seeds[a] - seeds[k]).SquaredLength() < (seeds[b] - seeds[k]).SquaredLength();
    });
    for (size_t p : order) {
        if (p == k)
            continue;
        const int r = cutMeshByPlane(cell.get(), seeds[k] - seeds[p], (seeds[k] + seeds[p]) * 0.5, byPieces);
        if (r < 0)
            return nullptr;
    }
    return cell;
}

}  // namespace support
