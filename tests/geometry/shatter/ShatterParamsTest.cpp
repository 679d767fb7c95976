/*
 * Runs generatePoints on zyk_shatter_params against small test meshes and checks its result, its
 * point counts and its failure behaviour. A typical test builds a Request, changes a few fields,
 * calls the generator and then reads back both the fields it rewrote and the buffer. The buffer
 * starts out filled with a sentinel point, so a changed slot shows exactly where the generator
 * wrote. The tests about random values also depend on the shared Mgc::Math sequence, where the
 * order of seeding and drawing decides the numbers.
 */
#include "geometry/shatter/ShatterParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "geometry/math/MgcMath.h"
#include "support/TestMeshes.h"

using Mgc::MgcVector3;

namespace {

// A request for the box [0,1] x [0,2] x [0,4] (box axes x, y, z in order of
// spread) with a buffer of `room` points.
struct Request {
    // The buffer gets four points more than room, 68 for the default 64, so a short overrun still
    // lands in memory that untouchedFrom can inspect. params.points aims into this vector, so a
    // copied Request would still write to the original's storage.
    explicit Request(short style, unsigned room = 64) : buffer(room + 4, sentinel())
    {
        params.points = buffer.data();
        params.numShards = 10;
        params.numPoints = 10;
        params.center = MgcVector3(0.5, 1.0, 2.0);
        params.numPathPoints = 0;
        params.width = 0.5;
        params.numRings = 3;
        // Equal lower and upper limits, here for the rings and below for the noise, keep those two
        // values fixed instead of drawn.
        params.minNumRings = 3;
        params.numCenters = 1;
        params.centers[0] = MgcVector3(0.5, 1.0, 2.0);
        params.noise = 0.0;
        params.minNoise = 0.0;
        params.radialAxis = 2;
        params.seed = 1234;
        params.style = style;
    }
    static MgcVector3 sentinel() { return MgcVector3(-99.0, -99.0, -99.0); }
    // Exact comparison is fine because the sentinels are copied, not computed. The scan runs to
    // the end of the buffer, spare points included, so untouchedFrom(0) means that nothing was
    // written.
    bool untouchedFrom(unsigned first) const
    {
        for (size_t i = first; i < buffer.size(); ++i)
            if (buffer[i].x != -99.0 || buffer[i].y != -99.0 || buffer[i].z != -99.0)
                return false;
        return true;
    }
    std::vector<MgcVector3> buffer;
    zyk_shatter_params params;
};

// Compares bytes, which is stricter than ==: 0.0 and -0.0 count as different. The sizes are tested
// first so that memcmp cannot read past the shorter vector.
bool bitwiseEqual(const std::vector<MgcVector3>& a, const std::vector<MgcVector3>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(MgcVector3)) == 0;
}

}  // namespace

TEST(ShatterParams, ConstructorClearsPointersAndCentres)
{
    zyk_shatter_params p;
    EXPECT_EQ(p.points, nullptr);
    EXPECT_EQ(p.pathPoints, nullptr);
    EXPECT_EQ(p.snapToSurface, 0);
    EXPECT_EQ(p.pointsCapacity, 0u);
    // A squared length of zero means that x, y and z are all zero.
    for (const MgcVector3& c : p.centers)
        EXPECT_EQ(c.SquaredLength(), 0.0);
    EXPECT_EQ(p.center.SquaredLength(), 0.0);
}

TEST(ShatterParams, CopiesShareTheBuffersAndCopyEveryField)
{
    Request r(kSeedStyleRings);
    r.params.centers[4] = MgcVector3(1, 2, 3);
    r.params.noise = 0.25;
    zyk_shatter_params copy(r.params);
    // The pointer is copied, not the points, so a copy writes into the buffer of the same Request
    // and must not outlive it.
    EXPECT_EQ(copy.points, r.params.points);
    EXPECT_EQ(copy.centers[4].z, 3.0);
    EXPECT_EQ(copy.noise, 0.25);
    EXPECT_EQ(copy.style, kSeedStyleRings);
    zyk_shatter_params assigned;
    assigned = r.params;
    EXPECT_EQ(assigned.numShards, 10u);
    EXPECT_EQ(assigned.seed, 1234u);
}

TEST(ShatterParams, CompareSquaredLengthOrdersByDistanceFromOrigin)
{
    // The squared lengths are 1, 4 and 1. The negative component of c shows that direction and
    // sign play no part in the order.
    const MgcVector3 a(1, 0, 0), b(0, 2, 0), c(0, 0, -1);
    EXPECT_EQ(compareSquaredLength(&a, &b), -1);
    EXPECT_EQ(compareSquaredLength(&b, &a), 1);
    EXPECT_EQ(compareSquaredLength(&a, &c), 0);
}

TEST(ShatterParams, SameSeedGivesBitwiseIdenticalPointsInEveryStyle)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::slab());
    // The path runs along z through the middle of the box. Its first point, at z = -1, lies
    // outside and the other four lie inside.
    std::vector<MgcVector3> path = {{0.5, 1, -1}, {0.5, 1, 0.5}, {0.5, 1, 1.5}, {0.5, 1, 2.5}, {0.5, 1, 3.5}};
    for (short style : {0, 1, 2, 3, 4}) {
        std::vector<MgcVector3> runs[2];
        for (auto& run : runs) {
            // Each run needs a new Request because the generator rewrites fields such as
            // numPoints, which would change the input of the second run.
            Request r(style);
            r.params.pathPoints = path.data();
            r.params.numPathPoints = static_cast<unsigned>(path.size());
            r.params.noise = 0.3;
            r.params.minNoise = 0.1;
            Mgc::Math::UnitRandom(77.0);  // disturb the shared sequence between runs
            ASSERT_TRUE(r.params.generatePoints(mesh.get())) << "style " << style;
            // Styles 0 and 3 make exactly the 10 points asked for, while for the others the count
            // is read back from numPoints.
            const unsigned made = (style == 0 || style == 3) ? 10u : r.params.numPoints;
            run.assign(r.buffer.begin(), r.buffer.begin() + made);
            EXPECT_GT(made, 0u);
        }
        EXPECT_TRUE(bitwiseEqual(runs[0], runs[1])) << "style " << style;
    }
}

TEST(ShatterParams, CountsFollowTheStyleRules)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::slab());
    struct Case {
        short style;
        unsigned numShards, numPoints;
        int numCenters, numRings;
        unsigned expected;
    };
    // For style 2 the shards are divided evenly over the rings and the remainder is dropped: 10
    // over three rings gives 3 each, so 9, and 12 gives 4 each, so 12. For style 1 with one centre
    // the points come in pairs, so an odd shard count loses one.
    const Case cases[] = {
        {0, 0, 7, 1, 3, 7},                                            // uniform: exactly numPoints
        {-1, 0, 5, 1, 3, 5},                                           // any other style is uniform
        {7, 0, 4, 1, 3, 4},   {3, 0, 9, 1, 3, 9},                      // slab: exactly numPoints
        {1, 7, 0, 1, 3, 6},                                            // one centre, 7 shards: three pairs
        {1, 5, 0, 1, 3, 4},   {1, 2, 0, 1, 3, 2}, {1, 6, 0, 2, 3, 6},  // two centres: per 3, so 4 + 2
        {2, 10, 0, 1, 3, 9},                                           // three rings of three
        {2, 12, 0, 1, 1, 12},                                          // one ring of twelve
        {2, 12, 0, 1, 3, 12},
    };
    for (const Case& c : cases) {
        Request r(c.style);
        r.params.numShards = c.numShards;
        r.params.numPoints = c.numPoints;
        r.params.numCenters = c.numCenters;
        r.params.numRings = r.params.minNumRings = c.numRings;
        r.params.centers[1] = MgcVector3(0.5, 1.0, 3.0);
        ASSERT_TRUE(r.params.generatePoints(mesh.get())) << "style " << c.style << " shards " << c.numShards;
        // In these two styles numPoints is a result worked out from numShards; in the others it is
        // the request itself.
        if (c.style == 1 || c.style == 2) {
            EXPECT_EQ(r.params.numPoints, c.expected) << "style " << c.style;
        }
        EXPECT_TRUE(r.untouchedFrom(c.expected)) << "style " << c.style;
        // Together with the check above this pins the exact count: for 6 points, slot 6 onwards
        // keeps the sentinel and slot 5 does not. The subtraction is unsigned, so a case expecting
        // 0 points would wrap round and must not be added to this table.
        EXPECT_FALSE(r.untouchedFrom(c.expected - 1)) << "style " << c.style;
    }
}

TEST(ShatterParams, UniformWithZeroPointsSucceedsWithoutWriting)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::slab());
    Request r(kSeedStyleUniform);
    r.params.numPoints = 0;
    EXPECT_TRUE(r.params.generatePoints(mesh.get()));
    EXPECT_TRUE(r.untouchedFrom(0));
}

TEST(ShatterParams, GaussianClampsCentresToFiveAndTakesTheFirstAsPivot)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::slab());
    Request r(kSeedStyleGaussian);
    r.params.numCenters = 9;
    r.params.snapToSurface = 1;
    r.params.centers[0] = MgcVector3(0.25, 0.5, 1.0);
    ASSERT_TRUE(r.params.generatePoints(mesh.get()));
    EXPECT_EQ(r.params.numCenters, 5);
    EXPECT_EQ(r.params.snapToSurface, 0);
    // Request sets center.z to 2.0, so reading 1.0 proves that the pivot was overwritten from
    // centers[0].
    EXPECT_EQ(r.params.center.z, 1.0);
}

TEST(ShatterParams, GaussianWithFewerThanTwoShardsMakesNoPoint)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::slab());
    for (unsigned shards : {0u, 1u}) {
        Request r(kSeedStyleGaussian);
        r.params.numShards = shards;
        // A leftover count of 99 has to be replaced by 0, although the call itself succeeds.
        r.params.numPoints = 99;
        EXPECT_TRUE(r.params.generatePoints(mesh.get()));
        EXPECT_EQ(r.params.numPoints, 0u);
        EXPECT_TRUE(r.untouchedFrom(0));
    }
}

TEST(ShatterParams, RingsWithTooFewPointsFail)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::slab());
    Request r(kSeedStyleRings);
    r.params.numShards = 1;
    r.params.numRings = r.params.minNumRings = 1;
    r.params.numPoints = 5;
    EXPECT_FALSE(r.params.generatePoints(mesh.get()));
    EXPECT_EQ(r.params.numPoints, 0u);
    EXPECT_TRUE(r.untouchedFrom(0));
}

TEST(ShatterParams, RingCountOfZeroIsRaisedToOne)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::slab());
    // Given as 0, and drawn from [0, 1) (which truncates to 0).
    for (int upper : {0, 1}) {
        Request r(kSeedStyleRings);
        r.params.numShards = 8;
        r.params.minNumRings = 0;
        r.params.numRings = upper;
        ASSERT_TRUE(r.params.generatePoints(mesh.get()));
        EXPECT_EQ(r.params.numRings, 1);
        // With a single ring the whole shard count goes to it, so 8 shards give 8 points.
        EXPECT_EQ(r.params.numPoints, 8u);
    }
}

TEST(ShatterParams, RingAndNoiseDrawsOnlyWhenTheRangesDiffer)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::slab());
    Request r(kSeedStyleRings);
    r.params.numRings = 6;
    r.params.minNumRings = 2;
    r.params.noise = 0.5;
    r.params.minNoise = 0.1;
    // A seed of 0 makes the generator carry on from the current shared sequence, which lets the
    // test predict its draws.
    r.params.seed = 0;
    Mgc::Math::SeedRandom(5);
    // Repeats the generator's draws in the same order, rings before noise; swapping them would
    // give other numbers. The cast truncates, so a draw of 4.7 means 4 rings.
    const int expectedRings = static_cast<int>(Mgc::Math::IntervalRandom(2.0, 6.0));
    const double expectedNoise = Mgc::Math::IntervalRandom(0.1, 0.5);
    // Rewinds the sequence so that the generator starts from the same state as the two predictions
    // above.
    Mgc::Math::SeedRandom(5);
    r.params.numShards = 12;
    ASSERT_TRUE(r.params.generatePoints(mesh.get()));
    EXPECT_EQ(r.params.numRings, expectedRings);
    EXPECT_EQ(r.params.noise, expectedNoise);
}

TEST(ShatterParams, FlatMeshFailsInEveryStyle)
{
    support::DFMeshPtr square(support::makeDFMesh(support::unitSquare(), 1));
    // The path lies in the plane of the square, so the path style gets usable input too and still
    // has to fail on a mesh without volume.
    std::vector<MgcVector3> path = {{0.5, 0.5, 0}, {0.6, 0.5, 0}, {0.7, 0.5, 0}};
    for (short style : {0, 1, 2, 3, 4}) {
        Request r(style);
        r.params.pathPoints = path.data();
        r.params.numPathPoints = 3;
        EXPECT_FALSE(r.params.generatePoints(square.get())) << "style " << style;
        EXPECT_TRUE(r.untouchedFrom(0));
    }
}

TEST(ShatterParams, PathOutsideTheMeshFails)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::slab());
    // The box ends at (1, 2, 4), so the whole path is well clear of it.
    std::vector<MgcVector3> path = {{10, 10, 10}, {11, 10, 10}, {12, 10, 10}, {13, 10, 10}};
    Request r(kSeedStylePath);
    r.params.pathPoints = path.data();
    r.params.numPathPoints = 4;
    // A failing generator leaves a count of 2 or more as it was ...
    EXPECT_FALSE(r.params.generatePoints(mesh.get()));
    EXPECT_EQ(r.params.numPoints, 10u);
    EXPECT_TRUE(r.untouchedFrom(0));
    // ... and clears a smaller one.
    r.params.numPoints = 1;
    EXPECT_FALSE(r.params.generatePoints(mesh.get()));
    EXPECT_EQ(r.params.numPoints, 0u);
}

TEST(ShatterParams, MissingMeshOrBufferFails)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::slab());
    // The two causes are tested one at a time: first no mesh with a good buffer, then a good mesh
    // with no buffer.
    for (short style : {0, 1, 3}) {
        Request r(style);
        EXPECT_FALSE(r.params.generatePoints(nullptr));
        r.params.points = nullptr;
        EXPECT_FALSE(r.params.generatePoints(mesh.get()));
    }
}

TEST(ShatterParams, RequestLargerThanTheGivenBufferWritesNothing)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::slab());
    for (short style : {0, 1, 2, 3, 4}) {
        Request r(style, 4);
        // The constructor leaves the capacity at 0, which sets no limit, as the other tests show
        // by generating with it. Here 4 is less than the 10 points or shards requested.
        r.params.pointsCapacity = 4;
        EXPECT_FALSE(r.params.generatePoints(mesh.get())) << "style " << style;
        EXPECT_EQ(r.params.numPoints, 0u);
        EXPECT_TRUE(r.untouchedFrom(0)) << "style " << style;
    }
}

TEST(ShatterParams, LargeMeshIsHulledFromASample)
{
    // 300 vertices: a 10 x 30 grid of boxes' corners would do, but a prism over
    // a 150-gon is simpler and closed.
    std::vector<MgcVector3> polygon;
    // The prism repeats the 150 corners at z = 0 and z = 1, which gives the 300 vertices asserted
    // below.
    for (int k = 0; k < 150; ++k)
        polygon.emplace_back(std::cos(2 * M_PI * k / 150.0), std::sin(2 * M_PI * k / 150.0), 0.0);
    support::DFMeshPtr mesh = support::dfMeshOf(support::prism(polygon, 0.0, 1.0));
    ASSERT_EQ(mesh->numVertices, 300u);
    Request r(kSeedStyleUniform);
    ASSERT_TRUE(r.params.generatePoints(mesh.get()));
    for (unsigned i = 0; i < 10; ++i) {
        // The prism has radius 1 and height 1, so these limits let a point lie up to 0.4 outside
        // it.
        EXPECT_LT(std::hypot(r.buffer[i].x, r.buffer[i].y), 1.4);
        EXPECT_GT(r.buffer[i].z, -0.4);
        EXPECT_LT(r.buffer[i].z, 1.4);
    }
}
