// The older layout of the seed-point request record.
#include "geometry/shatter/ShatterParams.h"

#include <gtest/gtest.h>

#include <cstddef>

using Mgc::MgcVector3;

namespace {

// True when the member can be named on the type. In a concept a missing member gives false instead
// of a compile error, which lets the test below assert that a field is absent.
template <class T>
concept HasStyle = requires(T t)
{
    t.style;
};
template <class T>
concept HasSnapFlag = requires(T t)
{
    t.snapToSurface;
};
template <class T>
concept HasRingRangeLowEnd = requires(T t)
{
    t.minNumRings;
};
template <class T>
concept HasNoiseRangeLowEnd = requires(T t)
{
    t.minNoise;
};
// The call is only checked for validity and is never run, so the null argument is harmless.
template <class T>
concept Dispatches = requires(T t)
{
    t.generatePoints(nullptr);
};

}  // namespace

TEST(OlderShatterParams, LayoutHoldsSixteenCentresAndNoStyleSnapOrRanges)
{
    // These are settled while compiling: a change to the record that breaks one stops the build of
    // this test rather than failing a run.
    static_assert(kMaxSeedCentres == 16);
    static_assert(sizeof(zyk_shatter_params::centres) == 16 * sizeof(MgcVector3));
    static_assert(!HasStyle<zyk_shatter_params>);
    static_assert(!HasSnapFlag<zyk_shatter_params>);
    static_assert(!HasRingRangeLowEnd<zyk_shatter_params>);
    static_assert(!HasNoiseRangeLowEnd<zyk_shatter_params>);
    static_assert(!Dispatches<zyk_shatter_params>, "the older shatter picks the generator itself");
    // Fields in the order of the record.
    const std::size_t offsets[] = {
        offsetof(zyk_shatter_params, points),     offsetof(zyk_shatter_params, count),
        offsetof(zyk_shatter_params, numPoints),  offsetof(zyk_shatter_params, centre),
        offsetof(zyk_shatter_params, pathPoints), offsetof(zyk_shatter_params, numPathPoints),
        offsetof(zyk_shatter_params, width),      offsetof(zyk_shatter_params, numRings),
        offsetof(zyk_shatter_params, numCenters), offsetof(zyk_shatter_params, centres),
        offsetof(zyk_shatter_params, noise),      offsetof(zyk_shatter_params, radialAxis),
        offsetof(zyk_shatter_params, seed),
    };
    // Compares neighbours only, twelve pairs for thirteen fields. Strictly increasing offsets fix
    // the order but leave padding free, so the check doesn't depend on the platform's alignment.
    for (std::size_t i = 1; i < std::size(offsets); ++i)
        EXPECT_LT(offsets[i - 1], offsets[i]) << "field " << i;
}

TEST(OlderShatterParams, ConstructorClearsPointersCentreAndEveryCentre)
{
    zyk_shatter_params p;
    // Only the pointers and centres are checked. Nothing here promises a value for the counts,
    // width, noise or seed, so code filling a record should set those itself.
    EXPECT_EQ(p.points, nullptr);
    EXPECT_EQ(p.pathPoints, nullptr);
    EXPECT_EQ(p.centre.SquaredLength(), 0.0);
    for (const MgcVector3& c : p.centres)
        EXPECT_EQ(c.SquaredLength(), 0.0);
}

TEST(OlderShatterParams, CopiesShareTheArraysAndCopyEveryField)
{
    MgcVector3 table[4], path[2];
    zyk_shatter_params p;
    p.points = table;
    p.count = 4;
    p.numPoints = 3;
    p.centre = MgcVector3(1, 2, 3);
    p.pathPoints = path;
    p.numPathPoints = 2;
    p.width = 0.25;
    p.numRings = 5;
    p.numCenters = 16;
    // The last of the sixteen slots, so a copy that stopped short would be noticed.
    p.centres[15] = MgcVector3(7, 8, 9);
    p.noise = 0.5;
    p.radialAxis = 2;
    p.seed = 11;
    for (int way = 0; way < 2; ++way) {
        zyk_shatter_params q;
        if (way == 0)
            q = p;
        // The first pass goes through assignment and then copies the result; the second copies `p`
        // directly. The pointers must equal the originals, since the arrays stay the caller's and
        // are not duplicated.
        const zyk_shatter_params copy = way == 0 ? q : zyk_shatter_params(p);
        EXPECT_EQ(copy.points, table);
        EXPECT_EQ(copy.pathPoints, path);
        EXPECT_EQ(copy.count, 4u);
        EXPECT_EQ(copy.numPoints, 3u);
        EXPECT_EQ(copy.centre.z, 3.0);
        EXPECT_EQ(copy.numPathPoints, 2u);
        EXPECT_EQ(copy.width, 0.25);
        EXPECT_EQ(copy.numRings, 5);
        EXPECT_EQ(copy.numCenters, 16);
        EXPECT_EQ(copy.centres[15].y, 8.0);
        EXPECT_EQ(copy.noise, 0.5);
        EXPECT_EQ(copy.radialAxis, 2u);
        EXPECT_EQ(copy.seed, 11u);
    }
}
