// Seed-point style 4: points strung along a path polyline.
#include <cstdint>
#include <vector>

#include "geometry/math/Constants.h"
#include "geometry/math/MgcMath.h"
#include "geometry/mesh/PointInMesh.h"
#include "geometry/queries/Containment.h"
#include "geometry/shatter/SeedPointFrame.h"
#include "geometry/shatter/SeedPointGenerators.h"
#include "geometry/shatter/ShatterParams.h"

using Mgc::MgcVector3;

namespace {

const float kPathToleranceShare = 0.1f;
constexpr double kSinglePointTolerance = 1e-5;

}  // namespace

// Reduces the path to the part to use, then takes one of three ways: a cloud around a single kept
// point, an equal share of points along each kept segment, or box points pulled toward the path
// when there are fewer points than segments. params->numPoints stays untouched on a false return.
bool generatePathPoints(ZYK_DFmesh* mesh, zyk_shatter_params* params, bool insideOnly)
{
    if (mesh == nullptr || params == nullptr || params->points == nullptr || params->pathPoints == nullptr ||
        params->numPathPoints == 0)
        return false;
    const MgcVector3* path = params->pathPoints;
    const std::uint32_t numPath = params->numPathPoints;
    std::vector<MgcVector3> work;
    work.reserve(numPath);

    SeedPointFrame frame;
    if (!frame.buildHull(mesh))
        return false;
    frame.fitBox();
    const double e0 = frame.e(0), e1 = frame.e(1), e2 = frame.e(2);
    // One length drives two things: a tenth of it is the tolerance of the inside test, and
    // multiplied by width it is the sideways spread.
    const float s = static_cast<float>((e1 + e0 + e2) * kSeedPathShare);
    const double tol = static_cast<double>(s * kPathToleranceShare);

    // Keep the path part that lies in the hull: a point inside takes its two
    // neighbours with it.
    if (insideOnly) {
        // Signed, because g - 2 must be able to go negative: an unsigned 1 - 2 would wrap and run
        // the loop past a one-point path.
        const std::int64_t g = numPath;
        std::int64_t i = 0;
        while (i < g - 2) {
            // Only middle points are tested, so a two-point path keeps nothing. If point 1 is
            // inside, points 0, 1 and 2 are stored and the next test is on point 4; the jump by 3
            // stores no index twice.
            if (pointInConvexMesh(path[i + 1], frame.hull(), tol)) {
                work.push_back(path[i]);
                work.push_back(path[i + 1]);
                work.push_back(path[i + 2]);
                i += 3;
            } else {
                i += 1;
            }
        }
        if (g == 1 && pointInConvexMesh(path[0], frame.hull(), kSinglePointTolerance))
            work.push_back(path[0]);
    } else {
        work.assign(path, path + numPath);
    }
    const std::uint32_t m = static_cast<std::uint32_t>(work.size());
    if (m == 0)
        return false;

    // With 3 of 4 points kept and 50 shards, 37.5 is cut to 37.
    const unsigned total = static_cast<unsigned>(static_cast<double>(m) / static_cast<double>(numPath) *
                                                 static_cast<double>(params->numShards));
    MgcVector3* points = params->points;
    unsigned made = 0;

    if (m == 1) {
        // One kept point: a Gaussian cloud of box size around it (no flat
        // test, no reseeding).
        const MgcVector3 extents(e0, e1, e2);
        for (unsigned k = 0; k < total; ++k) {
            MgcVector3 pair[2];
            gaussianRandomPair(work[0], extents, frame.axes(), pair);
            // The second point of each pair is dropped, and width plays no part here.
            frame.push(pair[0], false);
            points[made++] = pair[0];
        }
    } else {
        if (frame.isFlatForItsSize())
            return false;
        seedSequence(params->seed);
        const unsigned segments = m - 1;
        // The remainder is dropped: 37 points over 2 segments give 18 each, so 36 are made and
        // reported.
        const unsigned per = total / segments;
        const double spread = static_cast<double>(s) * params->width;
        if (per > 0) {
            for (unsigned k = 0; k < segments; ++k) {
                const MgcVector3& a = work[k];
                MgcVector3 dir = work[k + 1] - a;
                // Taken before Unitize, which leaves dir with length 1.
                const double L = static_cast<double>(static_cast<float>(dir.Length()));
                dir.Unitize();
                MgcVector3 U, V;
                generateOrthonormalBasis(dir, U, V);
                for (unsigned j = 0; j < per && made < total; ++j) {
                    const double F = Mgc::Math::UnitRandom(0.0);
                    // The one draw G serves both U and V, so points scatter along a single
                    // diagonal across the segment, not over a disc. Drawing F before G is part of
                    // the repeatable order.
                    const double G = Mgc::Math::SymmetricRandom(0.0);
                    MgcVector3 p = a + dir * (F * L) + U * (G * spread) + V * (G * spread);
                    frame.push(p, false);
                    points[made++] = p;
                }
            }
        } else {
            // Fewer points than segments: uniform box points pulled (1 - width)
            // of the way toward the nearest point of the path.
            for (unsigned k = 0; k < total; ++k) {
                MgcVector3 w = frame.uniformBoxPoint();
                MgcVector3 o;
                double best = zyk::kFloatMax;
                for (unsigned i = 0; i < segments; ++i) {
                    MgcVector3 candidate;
                    const double d2 = closestPointOnSegment(w, work[i], work[i + 1], candidate);
                    if (d2 < best) {
                        best = d2;
                        o = candidate;
                    }
                }
                w = w + o * (1.0 - params->width);
                frame.push(w, false);
                points[made++] = w;
            }
        }
    }

    // Also reached with made 0 when total is 0; the result is then true with numPoints 0, which
    // generatePoints turns into a failure.
    frame.finish(points, made, MgcVector3(1.0, 0.0, 0.0) * 10.0 * 1e-5, true);
    params->numPoints = made;
    return true;
}
