// The pending point tree asked for the points in front of a fan of planes:
// the faces one new point makes, whose normals lie close together.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "geometry/mesh/ConvexHull3DSearch.h"
#include "support/PendingPointChecks.h"
#include "support/TestMath.h"

using convex_hull::FacePlane;
using convex_hull::PendingPointTree;
using Mgc::MgcVector3;

namespace {

// Points on a sphere of the given radius about `centre`, every tenth a
// little inside it.
std::vector<MgcVector3> spherePoints(support::Random& random, uint32_t count, const MgcVector3& centre, double radius)
{
    std::vector<MgcVector3> points;
    for (uint32_t i = 0; i < count; ++i)
        points.push_back(centre + random.direction() * (i % 10 == 0 ? 0.999 * radius : radius));
    return points;
}

// A fan of `count` planes whose unit normals lie within about `spread` of
// the direction from `centre` to `apex`. Each plane's level is either one
// step below the largest projection of a point on its normal (so that the
// points in front of it lie there by the least amount a double can show)
// or a thin cap below it.
std::vector<FacePlane> fanAbout(support::Random& random, const std::vector<MgcVector3>& points,
                                const MgcVector3& centre, const MgcVector3& apex, int count, double spread,
                                double radius)
{
    MgcVector3 axis = apex - centre;
    axis = axis / axis.Length();
    std::vector<FacePlane> planes;
    for (int k = 0; k < count; ++k) {
        MgcVector3 n = axis + random.direction() * spread;
        n = n / n.Length();
        double highest = -std::numeric_limits<double>::infinity();
        for (const MgcVector3& p : points)
            highest = std::max(highest, p.Dot(n));
        const double level = k % 2 == 0 ? std::nextafter(highest, -std::numeric_limits<double>::infinity())
                                        : highest - radius * random.uniform(0.0, 1e-3);
        planes.push_back(FacePlane{n, level, MgcVector3(), true});
    }
    return planes;
}

}  // namespace

// Fans narrow and wide, of sets from 1e-150 to 1e150 across, centred and
// far off centre: every point in front of a plane of the fan is reported
// once, with that plane named, however little it lies in front.
TEST(PendingPointTreeFan, NamesEveryPlaneOfAFanAPointLiesInFrontOf)
{
    for (double scale : {1e-150, 1e-6, 1.0, 1e6, 1e150})
        for (double off : {0.0, 40.0}) {
            support::Random random(71);
            const MgcVector3 centre = MgcVector3(off, -0.5 * off, 0.25 * off) * scale;
            const std::vector<MgcVector3> points = spherePoints(random, 3000, centre, scale);
            std::vector<uint32_t> indices;
            for (uint32_t i = 0; i < points.size(); ++i)
                indices.push_back(i);
            PendingPointTree tree(points.data(), indices, true);
            size_t inFront = 0;
            for (double spread : {0.0, 1e-9, 1e-3, 0.05, 0.4})
                for (int trial = 0; trial < 12; ++trial) {
                    const MgcVector3 apex = points[random.integer(0, static_cast<int>(points.size()) - 1)];
                    const std::vector<FacePlane> planes =
                        fanAbout(random, points, centre, apex, random.integer(2, 9), spread, scale);
                    ASSERT_TRUE(support::namesEveryPlaneInFront(tree, points, planes, inFront))
                        << "scale " << scale << " off " << off << " spread " << spread;
                }
            EXPECT_GT(inFront, 0u) << "scale " << scale << " off " << off;
        }
}

// A narrow fan nearly tangent to a sphere of 20,000 points is answered
// with the few points near its apex: the tree stays selective when every
// plane of the query lies close to the others.
TEST(PendingPointTreeFan, ANarrowFanReportsFewPoints)
{
    support::Random random(72);
    const std::vector<MgcVector3> points = spherePoints(random, 20000, MgcVector3(), 1.0);
    std::vector<uint32_t> indices;
    for (uint32_t i = 0; i < points.size(); ++i)
        indices.push_back(i);
    PendingPointTree tree(points.data(), indices, true);
    size_t reported = 0;
    const int trials = 50;
    for (int trial = 0; trial < trials; ++trial) {
        const MgcVector3 apex = points[random.integer(0, static_cast<int>(points.size()) - 1)];
        const std::vector<FacePlane> planes = fanAbout(random, points, MgcVector3(), apex, 6, 1e-2, 1.0);
        tree.collectInFrontOf(planes, [&](uint32_t, uint64_t) { ++reported; });
    }
    // A few leaves of at most PendingPointTree::kLeafSize points each per
    // fan.
    EXPECT_LT(reported, static_cast<size_t>(trials) * 200u);
}
