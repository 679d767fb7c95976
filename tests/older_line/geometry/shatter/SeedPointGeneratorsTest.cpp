// The older line's seed-point generators: spacing, their bounds on rejected
// candidates, the ring table, the centre fallback, the path polyline and the
// Gaussian counts.
#include "geometry/shatter/SeedPointGenerators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/math/MgcMath.h"
#include "geometry/mesh/ConvexHull3D.h"
#include "geometry/mesh/PointInMesh.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"
#include "geometry/shatter/ShatterParams.h"
#include "support/TestMeshes.h"

using Mgc::MgcVector3;

namespace {

// Points are compared by squared length, so two points count as too close when they lie less than
// sqrt(0.001), about 0.0316, apart.
constexpr double kSpacing = 0.001;  // squared

// The number of draws of the shared sequence made since it was seeded with
// `seed`: the position of the next four draws in the sequence.
long drawsSince(unsigned seed)
{
    // Takes the next four draws as a fingerprint, reseeds, and replays until the last four values
    // match it. After 36 draws, the fingerprint is draws 37 to 40, the match comes at length 40,
    // and 40 - 4 gives 36. Four values rather than one make a chance match unlikely. Calling this
    // disturbs the sequence: it is left four draws past the position returned, so a caller has to
    // reseed before relying on it again.
    int next[4];
    for (int& v : next)
        v = Mgc::Math::Random();
    Mgc::Math::SeedRandom(seed);
    std::vector<int> sequence;
    // The cap ends the search when the sequence was seeded with something else; the caller then
    // gets -1, which equals no expected count.
    for (long n = 0; n < 2000000; ++n) {
        sequence.push_back(Mgc::Math::Random());
        if (sequence.size() >= 4 && std::equal(next, next + 4, sequence.end() - 4))
            return static_cast<long>(sequence.size()) - 4;
    }
    return -1;
}

// Compares every pair once. With no points or one there is no pair and the answer is true, so
// callers that don't know the count beforehand first check that more than one point was made.
bool keptApart(const MgcVector3* points, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        for (unsigned j = i + 1; j < count; ++j)
            if ((points[i] - points[j]).SquaredLength() < kSpacing)
                return false;
    return true;
}

// Every point within 1e-5 of the hull of the mesh's vertices.
bool insideHullOf(const ZYK_DFmesh& mesh, const MgcVector3* points, unsigned count)
{
    support::MeshPtr hull(convexHull3D(mesh.vertices, mesh.numVertices));
    for (unsigned i = 0; i < count; ++i)
        if (!pointInConvexMesh(points[i], hull.get()))
            return false;
    return true;
}

// A box of half extents (a, b, c) about the origin.
support::DFMeshPtr boxMesh(double a, double b, double c)
{
    return support::dfMeshOf(support::box(MgcVector3(-a, -b, -c), MgcVector3(a, b, c)));
}

// A request of the record's generators into `table`.
zyk_shatter_params request(std::vector<MgcVector3>& table, unsigned count, unsigned seed)
{
    // The record only borrows the table, so the vector must outlive it and must not be resized,
    // and `count` must not exceed its size. The path pointer and the centre keep what the
    // constructor gives them; tests that need them set them afterwards.
    zyk_shatter_params p;
    p.points = table.data();
    p.count = count;
    // A marker no generator here would produce, so a test can tell a request that was left alone
    // from one whose count was written.
    p.numPoints = 12345;
    p.numPathPoints = 0;
    p.width = 0.5;
    p.numRings = 0;
    p.numCenters = 1;
    p.noise = 0.0;
    p.radialAxis = 0;
    p.seed = seed;
    return p;
}

// Distance of p from the line through c along `axis` (a world axis).
double radiusAbout(const MgcVector3& p, const MgcVector3& c, int axis)
{
    MgcVector3 d = p - c;
    // Removing the part along the axis leaves only the distance across it, so points at different
    // heights on one cylinder give the same radius.
    d[axis] = 0.0;
    return d.Length();
}

}  // namespace

TEST(OlderSeedPoints, FlatMeshFailsInEveryStyleBeforeTheSeedIsUsed)
{
    // The square has no thickness, so every generator has to refuse it. The other arguments are
    // ones a solid mesh would accept: two rings of four points, and a path of two points, since a
    // single point is refused for its own sake.
    support::DFMeshPtr square(support::makeDFMesh(support::unitSquare(), 1));
    std::vector<MgcVector3> table(32), path = {{0.2, 0.5, 0}, {0.8, 0.5, 0}};
    const MgcVector3 centre(0.5, 0.5, 0.0);
    for (int style = 0; style < 5; ++style) {
        // Reseeded for each style because drawsSince moves the sequence on. A generator that
        // seeded itself with 999 before refusing would no longer stand at draw 0 of seed 3.
        Mgc::Math::SeedRandom(3);
        zyk_shatter_params p = request(table, 8, 999);
        p.pathPoints = path.data();
        p.numPathPoints = 2;
        // Starts as true so that a style whose call did not set it would show up as a failure.
        bool made = true;
        switch (style) {
        case 0: made = generateUniformPoints(square.get(), table.data(), 8, false, 999); break;
        case 1: made = generateGaussianPoints(square.get(), &p); break;
        case 2: made = generateRingPoints(square.get(), 2, 0.0, 0, &centre, table.data(), 8, 999); break;
        case 3: made = generatePointsAroundPositions(square.get(), table.data(), 8, 0, 0.5, &centre, 999); break;
        case 4: made = generatePathPoints(square.get(), &p, true); break;
        }
        EXPECT_FALSE(made) << "style " << style;
        EXPECT_EQ(drawsSince(3), 0) << "style " << style << ": the sequence was neither reseeded nor drawn";
    }
}

TEST(OlderSeedPoints, AcceptedPointsKeepTheirSpacingAndLieInTheMesh)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::slab());
    std::vector<MgcVector3> table(64);
    unsigned made = 0;
    ASSERT_TRUE(generateUniformPoints(mesh.get(), table.data(), 60, false, 5, &made));
    EXPECT_EQ(made, 60u);
    EXPECT_TRUE(keptApart(table.data(), 60));
    EXPECT_TRUE(insideHullOf(*mesh, table.data(), 60));

    // Overwrites the first 40 entries of the table, and `made` is written anew, so the checks
    // below look only at this call's points.
    ASSERT_TRUE(generatePointsAroundPositions(mesh.get(), table.data(), 40, 2, 0.5, &support::kSlabCentre, 5, &made));
    EXPECT_EQ(made, 40u);
    EXPECT_TRUE(keptApart(table.data(), 40));
    EXPECT_TRUE(insideHullOf(*mesh, table.data(), 40));
    // The box is 4 long in z with its centre at 2, so half its extent is 2 and one percent of that
    // is 0.02. The extra 1e-12 is for rounding.
    for (unsigned i = 0; i < 40; ++i)
        EXPECT_LE(std::fabs(table[i].z - 2.0), 0.02 + 1e-12) << "flattened to 1% along box axis 2";

    zyk_shatter_params p = request(table, 40, 5);
    p.centre = support::kSlabCentre;
    // The record form has no separate output count; it reports through `numPoints`. These points
    // come in pairs, and the even 40 is filled exactly, where an odd count would end one short.
    ASSERT_TRUE(generateGaussianPoints(mesh.get(), &p));
    EXPECT_EQ(p.numPoints, 40u);
    EXPECT_TRUE(keptApart(table.data(), 40));
    EXPECT_TRUE(insideHullOf(*mesh, table.data(), 40));
}

TEST(OlderSeedPoints, SameSeedRepeatsTheSamePoints)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::slab());
    std::vector<MgcVector3> a(20), b(20);
    for (auto* table : {&a, &b}) {
        Mgc::Math::UnitRandom(77.0);
        ASSERT_TRUE(generateUniformPoints(mesh.get(), table->data(), 20, false, 42));
    }
    // No tolerance is needed: the same seed replays the same draws through the same arithmetic, so
    // the differences are exactly zero.
    for (unsigned i = 0; i < 20; ++i)
        EXPECT_EQ((a[i] - b[i]).SquaredLength(), 0.0);
}

TEST(OlderSeedPoints, UniformRequestIntoATinyMeshEndsAtTheNinthRejectionInARow)
{
    // A thin rod: room for a few dozen points 0.0316 apart, not for 200.
    support::DFMeshPtr rod = boxMesh(0.01, 0.01, 0.5);
    std::vector<MgcVector3> table(200);
    unsigned made = 0;
    // A request that runs out of room returns false but still reports how many points it placed,
    // and those entries of the table are valid.
    EXPECT_FALSE(generateUniformPoints(rod.get(), table.data(), 200, false, 8, &made));
    ASSERT_GT(made, 1u);
    ASSERT_LT(made, 200u);
    EXPECT_TRUE(keptApart(table.data(), made));
    EXPECT_TRUE(insideHullOf(*rod, table.data(), made));
    // Asking for exactly those points succeeds; asking for one more draws
    // nine more candidates (three box draws and one push draw each).
    unsigned again = 0;
    ASSERT_TRUE(generateUniformPoints(rod.get(), table.data(), made, false, 8, &again));
    EXPECT_EQ(again, made);
    // The run above stopped at its last accepted point, so this is the number of draws up to
    // there. It must be read before the next call, which seeds itself with 8 again and repeats
    // those same draws first.
    const long filled = drawsSince(8);
    EXPECT_FALSE(generateUniformPoints(rod.get(), table.data(), made + 1, false, 8, &again));
    EXPECT_EQ(again, made);
    // Nine rejected candidates at four draws each make 36 draws beyond the filled position. A
    // different limit, or a different number of draws per candidate, changes this sum.
    EXPECT_EQ(drawsSince(8), filled + 9 * 4);
}

TEST(OlderSeedPoints, AroundPositionsEndsAfterAHundredAndOneRejectionsInARow)
{
    support::DFMeshPtr rod = boxMesh(0.01, 0.01, 0.5);
    const MgcVector3 origin(0, 0, 0);
    std::vector<MgcVector3> table(200);
    unsigned made = 0;
    EXPECT_FALSE(generatePointsAroundPositions(rod.get(), table.data(), 200, 0, 1.0, &origin, 4, &made));
    ASSERT_GT(made, 1u);
    EXPECT_TRUE(keptApart(table.data(), made));
    unsigned again = 0;
    // Same method as for the uniform points: a request for exactly `made` points marks the draw at
    // which the last one was accepted.
    ASSERT_TRUE(generatePointsAroundPositions(rod.get(), table.data(), made, 0, 1.0, &origin, 4, &again));
    const long filled = drawsSince(4);
    EXPECT_FALSE(generatePointsAroundPositions(rod.get(), table.data(), made + 1, 0, 1.0, &origin, 4, &again));
    EXPECT_EQ(again, made);
    // The limit is far more patient here: 101 rejected candidates at four draws each are 404 extra
    // draws, against 36 for the uniform generator.
    EXPECT_EQ(drawsSince(4), filled + 101 * 4);
}

TEST(OlderSeedPoints, RingTableGivesRadiiAndNoiseByRingCount)
{
    // Box axes x, y, z (spread increasing); axis 2 rings lie in the xy
    // plane with r0 = min(0.5, 1).
    support::DFMeshPtr mesh = support::dfMeshOf(support::slab());
    const MgcVector3& c = support::kSlabCentre;
    const double r0 = 0.5;
    const unsigned perRing = 6;
    // Ring i of n has radius (i + 1) / n, except that from three rings on the last one repeats the
    // radius before it, so the full r0 is not reached. With four rings that is 0.25, 0.5, 0.75,
    // 0.75. One or two rings take no noise even when it is asked for.
    const struct {
        int rings;
        double noise;
        std::vector<double> radii;  // per ring, in units of r0
        std::vector<bool> noisy;
    } cases[] = {
        {1, 0.8, {1.0}, {false}},
        {2, 0.8, {0.5, 1.0}, {false, false}},
        {3, 0.8, {1.0 / 3, 2.0 / 3, 2.0 / 3}, {false, false, true}},
        {4, 0.8, {0.25, 0.5, 0.75, 0.75}, {false, true, false, true}},
    };
    for (const auto& k : cases) {
        // A count a little above rings x perRing: the rest is not placed.
        const unsigned count = perRing * k.rings + (k.rings - 1);
        // The marker lies outside the slab, so an entry still holding it was not written. The
        // extra entry is needed for one ring, where the count is 6 and the first unwritten entry
        // is table[6].
        std::vector<MgcVector3> table(count + 1, MgcVector3(-9, -9, -9));
        ASSERT_TRUE(generateRingPoints(mesh.get(), k.rings, k.noise, 2, &c, table.data(), count, 17))
            << k.rings << " rings";
        // With four rings the count is 27, and 27 / 4 gives 6 points per ring, so 24 are placed
        // and table[24] keeps its marker.
        EXPECT_EQ(table[perRing * k.rings].x, -9.0) << "count / rings points per ring, no more";
        for (int ring = 0; ring < k.rings; ++ring) {
            double worst = 0.0;
            for (unsigned i = 0; i < perRing; ++i) {
                const MgcVector3& p = table[ring * perRing + i];
                EXPECT_NEAR(p.z, c.z, 1e-12);
                // Keeps the largest deviation from the expected radius over the ring, so one stray
                // point is enough to fail a quiet ring.
                worst = std::max(worst, std::fabs(radiusAbout(p, c, 2) - k.radii[ring] * r0));
            }
            if (k.noisy[ring]) {
                EXPECT_GT(worst, 1e-6) << k.rings << " rings, ring " << ring;
                // The repeated last ring gets only a tenth of the noise. For four rings the ring
                // step is 0.125, so ring 1 may stray by 0.8 x 0.125 / 2 = 0.05 and ring 3 by
                // 0.005.
                const double share = ring == k.rings - 1 && k.rings >= 3 ? 0.1 : 1.0;
                EXPECT_LE(worst, share * k.noise * (r0 / k.rings) / 2 + 1e-12) << k.rings << " rings, ring " << ring;
            } else {
                EXPECT_LT(worst, 1e-12) << k.rings << " rings, ring " << ring;
            }
        }
    }
}

TEST(OlderSeedPoints, SecondOfTheLastRingsIsTurnedByHalfAStep)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::slab());
    const MgcVector3& c = support::kSlabCentre;
    std::vector<MgcVector3> table(12);
    // Rings 1 and 2 of three share the same radius, so without the turn their points would
    // coincide. Zero noise keeps the angles comparable.
    ASSERT_TRUE(generateRingPoints(mesh.get(), 3, 0.0, 2, &c, table.data(), 12, 3));
    // Four points per ring, a quarter turn apart: ring 2 sits an eighth turn
    // from ring 1, between its points.
    for (unsigned i = 0; i < 4; ++i) {
        const MgcVector3& outer = table[4 + i];
        const MgcVector3& turned = table[8 + i];
        const double a = std::atan2(outer.y - c.y, outer.x - c.x);
        const double b = std::atan2(turned.y - c.y, turned.x - c.x);
        // Each ring repeats every quarter turn, so the difference is reduced by that before
        // comparing. A difference of 135 degrees becomes 45 degrees either way it is rounded, and
        // fabs removes the sign.
        double d = std::fabs(std::remainder(a - b, M_PI / 2));
        EXPECT_NEAR(d, M_PI / 4, 1e-9) << i;
    }
}

TEST(OlderSeedPoints, CentreOutsideTheBoxIsReplacedByTheBoxCentre)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::slab());
    const MgcVector3 far(10, 10, 10);
    std::vector<MgcVector3> table(12);
    ASSERT_TRUE(generateRingPoints(mesh.get(), 1, 0.0, 2, &far, table.data(), 6, 3));
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_NEAR(radiusAbout(table[i], support::kSlabCentre, 2), 0.5, 1e-12);

    ASSERT_TRUE(generatePointsAroundPositions(mesh.get(), table.data(), 8, 2, 0.0, &far, 3));
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_NEAR(table[i].z, 2.0, 0.02 + 1e-12) << "a slab through the box centre";

    zyk_shatter_params p = request(table, 8, 3);
    p.centre = far;
    // A narrow spread, so that points around the right centre stay well within the 1.5 allowed
    // below.
    p.width = 0.2;
    ASSERT_TRUE(generateGaussianPoints(mesh.get(), &p));
    // Around the box centre; around the far centre they would be pushed to
    // the box corner (1, 2, 4), 2.3 away.
    for (unsigned i = 0; i < p.numPoints; ++i)
        EXPECT_LT((table[i] - support::kSlabCentre).Length(), 1.5) << i;
}

TEST(OlderSeedPoints, RingsNeedARingAndAPointPerRing)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::slab());
    std::vector<MgcVector3> table(4, MgcVector3(-9, -9, -9));
    // No rings is refused, and so are five rings from four points, because 4 / 5 leaves zero
    // points per ring. Neither refusal may write to the table.
    EXPECT_FALSE(generateRingPoints(mesh.get(), 0, 0.0, 2, &support::kSlabCentre, table.data(), 4, 1));
    EXPECT_FALSE(generateRingPoints(mesh.get(), 5, 0.0, 2, &support::kSlabCentre, table.data(), 4, 1));
    EXPECT_EQ(table[0].x, -9.0);
}

TEST(OlderSeedPoints, PathThroughTheMeshMakesTheRequestedCount)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::slab());
    std::vector<MgcVector3> path = {{0.5, 1, 0.2}, {0.5, 1, 1.0}, {0.5, 1, 2.0}, {0.5, 1, 3.0}, {0.5, 1, 3.8}};
    // The whole path lies inside the box, so the filter has nothing to drop and both settings must
    // agree. Its length of 3.6 has room for over a hundred points at the required spacing, so 20
    // fit easily.
    for (bool filter : {true, false}) {
        std::vector<MgcVector3> table(40);
        zyk_shatter_params p = request(table, 20, 6);
        p.pathPoints = path.data();
        p.numPathPoints = 5;
        p.width = 0.0;  // every seed on the path itself
        ASSERT_TRUE(generatePathPoints(mesh.get(), &p, filter)) << filter;
        EXPECT_EQ(p.numPoints, 20u) << "all five points kept once each: ratio 1";
        EXPECT_TRUE(keptApart(table.data(), 20));
        for (unsigned i = 0; i < 20; ++i) {
            EXPECT_NEAR(table[i].x, 0.5, 1e-9);
            EXPECT_NEAR(table[i].y, 1.0, 1e-9);
        }
    }
}

TEST(OlderSeedPoints, PathSegmentWhollyBeyondOneFaceIsDropped)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::slab());
    std::vector<MgcVector3> table(10);
    // Both ends have x of 2 or more while the box ends at x = 1, so the only segment lies beyond
    // one face and the filter leaves no path.
    std::vector<MgcVector3> beyond = {{2, 0.5, 1}, {3, 1.5, 3}};
    zyk_shatter_params p = request(table, 10, 6);
    p.pathPoints = beyond.data();
    p.numPathPoints = 2;
    EXPECT_FALSE(generatePathPoints(mesh.get(), &p, true));
    EXPECT_EQ(p.numPoints, 12345u) << "left as it was";
    EXPECT_TRUE(generatePathPoints(mesh.get(), &p, false)) << "without the filter the whole path counts";

    std::vector<MgcVector3> single = {{0.5, 1, 2}};
    p.pathPoints = single.data();
    p.numPathPoints = 1;
    // The successful call above has written the count, so a fresh marker is set. The single point
    // lies inside the mesh, which leaves the number of path points as the reason for the refusal.
    p.numPoints = 7;
    EXPECT_FALSE(generatePathPoints(mesh.get(), &p, true));
    EXPECT_FALSE(generatePathPoints(mesh.get(), &p, false)) << "one point is no polyline";
    EXPECT_EQ(p.numPoints, 7u);
}

TEST(OlderSeedPoints, CrowdedPathRequestEnds)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::slab());
    std::vector<MgcVector3> path = {{0.5, 1, 1.9}, {0.5, 1, 2.1}};
    std::vector<MgcVector3> table(500);
    zyk_shatter_params p = request(table, 500, 2);
    p.pathPoints = path.data();
    p.numPathPoints = 2;
    p.width = 0.0;  // all on a segment of length 0.2: room for about seven
    // Unlike a path that is dropped whole, a request that runs out of room does write `numPoints`:
    // the points placed so far. On 0.2 of length, 0.2 / 0.0316 is about 6.3 gaps, hence seven
    // points at most.
    EXPECT_FALSE(generatePathPoints(mesh.get(), &p, true));
    EXPECT_GT(p.numPoints, 1u);
    EXPECT_LT(p.numPoints, 10u);
    EXPECT_TRUE(keptApart(table.data(), p.numPoints));
}

TEST(OlderSeedPoints, GaussianCountsFollowTheCentres)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::slab());
    const struct {
        unsigned count;
        int centres;
        unsigned made;
    } cases[] = {
        {1, 1, 0},              // one point is no pair
        {7, 1, 6},              // pairs until count - 1
        {8, 1, 8},  {8, 2, 8},  // four per centre
        {9, 4, 8},              // two per centre
        {9, 3, 8},              // three per centre, rounded up to two pairs: stops at count - 1
        {10, 4, 8},             // two per centre: the centres run out first
    };
    for (const auto& k : cases) {
        std::vector<MgcVector3> table(k.count + 2, MgcVector3(-9, -9, -9));
        zyk_shatter_params p = request(table, k.count, 12);
        // Both the single centre and the list are filled, so the expected counts don't depend on
        // which one a case reads.
        p.centre = support::kSlabCentre;
        p.numCenters = k.centres;
        for (int i = 0; i < k.centres; ++i)
            p.centres[i] = MgcVector3(0.5, 1.0, 0.5 + i);
        // Success doesn't mean the full count: a request for 1 succeeds with none made, and 9 over
        // 3 centres makes two pairs at each of the first two and stops at 8. Callers have to go by
        // `numPoints`.
        ASSERT_TRUE(generateGaussianPoints(mesh.get(), &p)) << k.count << " / " << k.centres;
        EXPECT_EQ(p.numPoints, k.made) << k.count << " / " << k.centres;
        EXPECT_EQ(table[k.made].x, -9.0) << k.count << " / " << k.centres;
    }
}

TEST(OlderSeedPoints, UnsatisfiableGaussianRequestEnds)
{
    // No spread at all: the first pair sits on the centre, every later pair
    // comes too close.
    support::DFMeshPtr mesh = support::dfMeshOf(support::slab());
    std::vector<MgcVector3> table(10);
    zyk_shatter_params p = request(table, 10, 12);
    p.centre = support::kSlabCentre;
    p.width = 0.0;
    EXPECT_FALSE(generateGaussianPoints(mesh.get(), &p));
    // The first pair has no earlier points to be too close to and is accepted; the rest are
    // rejected until the generator gives up.
    EXPECT_EQ(p.numPoints, 2u);
    p.count = 0;
    EXPECT_FALSE(generateGaussianPoints(mesh.get(), &p)) << "no point asked for";
}

TEST(OlderSeedPoints, MeshRecordFormsGiveTheSamePoints)
{
    const support::Solid slab = support::slab();
    support::DFMeshPtr df = support::dfMeshOf(slab);
    support::MeshPtr plain = support::meshOf(slab);
    std::vector<MgcVector3> path = {{0.5, 1, 0.2}, {0.5, 1, 3.8}};
    for (int style = 0; style < 2; ++style) {
        std::vector<MgcVector3> a(12), b(12);
        zyk_shatter_params pa = request(a, 12, 9), pb = request(b, 12, 9);
        for (zyk_shatter_params* p : {&pa, &pb}) {
            p->centre = support::kSlabCentre;
            p->pathPoints = path.data();
            p->numPathPoints = 2;
        }
        if (style == 0) {
            ASSERT_TRUE(generateGaussianPoints(df.get(), &pa));
            ASSERT_TRUE(generateGaussianPoints(plain.get(), &pb));
        } else {
            ASSERT_TRUE(generatePathPoints(df.get(), &pa, true));
            ASSERT_TRUE(generatePathPoints(plain.get(), &pb, true));
        }
        // Has to hold before the loop, which uses one count to index both tables.
        ASSERT_EQ(pa.numPoints, pb.numPoints);
        for (unsigned i = 0; i < pa.numPoints; ++i)
            EXPECT_EQ((a[i] - b[i]).SquaredLength(), 0.0) << "style " << style << " point " << i;
    }
}
