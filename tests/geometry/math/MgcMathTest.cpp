/*
 * Pins the results of the Mgc::Math scalar functions and random draws. Exact rules run through a
 * table of function pointers, while the fast approximations are compared with the standard library
 * within a tolerance set for each function. The random functions share one sequence held by Math,
 * so each random test seeds it first, and the order of draws inside a test decides which values
 * are compared.
 */
#include "geometry/math/MgcMath.h"
#include "geometry/math/Constants.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

using Mgc::Math;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A row is checked with ==, so expected can never be NaN, which equals nothing, and a zero result
// passes with either sign.
struct ScalarCase {
    const char* name;
    double (*fn)(double);
    double input;
    double expected;
};

}  // namespace

TEST(MgcMath, ExactRuleTable)
{
    // Out-of-range and NaN inputs have fixed results: NaN gives the same value as an input below
    // -1. FastSqrt is held to its rough answer, 1.5 for 2 rather than 1.414, though 0.25, 1 and 4
    // come out exact.
    const ScalarCase cases[] = {
        {"ACos above 1 is 0", Math::ACos, 1.5, 0.0},
        {"ACos of 1 is 0", Math::ACos, 1.0, 0.0},
        {"ACos of -1 is pi", Math::ACos, -1.0, zyk::kPi},
        {"ACos below -1 is pi", Math::ACos, -3.0, zyk::kPi},
        {"ACos of NaN is pi", Math::ACos, kNaN, zyk::kPi},
        {"ASin of 2 is pi/2", Math::ASin, 2.0, 1.5707963267948966},
        {"ASin of -1 is -pi/2", Math::ASin, -1.0, -1.5707963267948966},
        {"ASin of NaN is -pi/2", Math::ASin, kNaN, -1.5707963267948966},
        {"ASin inside uses asin", Math::ASin, 0.5, std::asin(0.5)},
        {"Sign of -0.0 is 0", Math::Sign, -0.0, 0.0},
        {"Sign of NaN is 0", Math::Sign, kNaN, 0.0},
        {"Sign of -3 is -1", Math::Sign, -3.0, -1.0},
        {"Sign of tiny positive is 1", Math::Sign, 1e-300, 1.0},
        {"FastSqrt of 4 is 2", Math::FastSqrt, 4.0, 2.0},
        {"FastSqrt of 0.25 is 0.5", Math::FastSqrt, 0.25, 0.5},
        {"FastSqrt of 2 is 1.5", Math::FastSqrt, 2.0, 1.5},
        {"FastSqrt of 1 is 1", Math::FastSqrt, 1.0, 1.0},
        {"InvSqrt of 0 is infinity", Math::InvSqrt, 0.0, std::numeric_limits<double>::infinity()},
        {"Sqr", Math::Sqr, -3.0, 9.0},
    };
    for (const ScalarCase& c : cases)
        EXPECT_EQ(c.fn(c.input), c.expected) << c.name;
}

TEST(MgcMath, SignOfIntegers)
{
    // INT_MIN has no positive counterpart in int, so a sign found by negating it would overflow.
    EXPECT_EQ(Math::Sign(INT_MIN), -1);
    EXPECT_EQ(Math::Sign(0), 0);
    EXPECT_EQ(Math::Sign(42), 1);
}

TEST(MgcMath, MaxRealIsLargestFiniteDouble)
{
    EXPECT_EQ(Math::MAX_REAL, 1.7976931348623157e308);
}

TEST(MgcMath, FastSqrtOfNegativeInputDoesNotTrap)
{
    // Rough result only; what matters is that sign-bit patterns are handled
    // with defined arithmetic.
    double r = Math::FastSqrt(-4.0);
    (void)r;
    // Negative zero has the sign bit set and all other bits clear, a separate pattern from -4.0.
    double z = Math::FastSqrt(-0.0);
    (void)z;
    SUCCEED();
}

TEST(MgcMath, FastApproximationsAreCloseOnTheirRange)
{
    for (double x = -0.75; x <= 0.75; x += 0.05) {
        EXPECT_NEAR(Math::FastSin0(x), std::sin(x), 2e-3);
        EXPECT_NEAR(Math::FastSin1(x), std::sin(x), 1e-6);
        EXPECT_NEAR(Math::FastCos0(x), std::cos(x), 2e-3);
        EXPECT_NEAR(Math::FastCos1(x), std::cos(x), 1e-6);
        EXPECT_NEAR(Math::FastTan0(x), std::tan(x), 2e-2);
        EXPECT_NEAR(Math::FastTan1(x), std::tan(x), 1e-5);
        EXPECT_NEAR(Math::FastInvTan0(x), std::atan(x), 1e-4);
        EXPECT_NEAR(Math::FastInvTan1(x), std::atan(x), 1e-6);
    }
    // Arcsine and arccosine get their own loop over 0 to 1; the loop condition keeps rounding in
    // the step from carrying x past 1, where std::asin returns NaN.
    for (double x = 0.0; x <= 1.0; x += 0.05) {
        EXPECT_NEAR(Math::FastInvSin(x), std::asin(x), 1e-4);
        EXPECT_NEAR(Math::FastInvCos(x), std::acos(x), 1e-4);
    }
}

TEST(MgcMath, FastSin0UsesSinglePrecisionCoefficients)
{
    // x (1 - 0.16605 s + 0.00761 s^2) at x = 1, coefficients widened from float.
    double expected = ((double)0.00761f * 1.0 - (double)0.16605f) * 1.0 + 1.0;
    // At x = 1 every power of x is 1, so only the coefficients and the order of rounding matter,
    // and exact equality is possible.
    EXPECT_EQ(Math::FastSin0(1.0), expected);
    EXPECT_EQ((double)0.00761f, 0.00761000020429492);
}

TEST(MgcMath, RandomDrawsStayInRange)
{
    Math::SeedRandom(12345u);
    for (int i = 0; i < 100000; ++i) {
        int r = Math::Random();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
    }
}

TEST(MgcMath, ReseedTruncatesTowardZero)
{
    // A positive argument reseeds before drawing and 0.0 just draws the next value, so a and a2
    // are the first two draws for seed 7, and b and b2 must repeat them if 7.9 is cut to 7.
    double a = Math::UnitRandom(7.0);
    double a2 = Math::UnitRandom(0.0);
    double b = Math::UnitRandom(7.9);
    double b2 = Math::UnitRandom(0.0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a2, b2);
    // The same seed gives the same sequence whichever member draws.
    Math::SeedRandom(7u);
    int r = Math::Random();
    EXPECT_EQ(a, r / 32767.0);
}

TEST(MgcMath, SeedZeroOrNegativeContinuesTheSequence)
{
    // Four raw draws are recorded, then the same seed is replayed through the scaled functions,
    // one draw each. Zero, negative and NaN arguments must not reseed, or the later values would
    // not line up.
    Math::SeedRandom(99u);
    int r1 = Math::Random();
    int r2 = Math::Random();
    int r3 = Math::Random();
    int r4 = Math::Random();
    Math::SeedRandom(99u);
    EXPECT_EQ(Math::UnitRandom(0.0), r1 / 32767.0);
    EXPECT_EQ(Math::UnitRandom(-5.0), r2 / 32767.0);
    EXPECT_EQ(Math::SymmetricRandom(kNaN), (r3 * 2.0) / 32767.0 - 1.0);
    // The draw is scaled by the width 2 and shifted by the lower bound 2, so 0 gives 2.0 and 32767
    // gives 4.0.
    EXPECT_EQ(Math::IntervalRandom(2.0, 4.0, 0.0), (r4 * 2.0) / 32767.0 + 2.0);
}

TEST(MgcMath, IntervalRandomOfEqualBoundsStillConsumesOneDraw)
{
    Math::SeedRandom(3u);
    Math::Random();
    int second = Math::Random();
    Math::SeedRandom(3u);
    EXPECT_EQ(Math::IntervalRandom(5.0, 5.0, 0.0), 5.0);
    // IntervalRandom must have used up the first draw even though its result was already fixed.
    EXPECT_EQ(Math::Random(), second);
}

TEST(MgcMath, IntervalRandomAcceptsReversedBounds)
{
    Math::SeedRandom(11u);
    for (int i = 0; i < 1000; ++i) {
        double v = Math::IntervalRandom(4.0, -2.0);
        ASSERT_GE(v, -2.0);
        ASSERT_LE(v, 4.0);
    }
}

TEST(MgcMath, ExtremeDrawsMapToTheEnds)
{
    // Find seeds whose first draw is 32767 and 0.
    unsigned int seedMax = 0, seedMin = 0;
    bool haveMax = false, haveMin = false;
    // The search starts at 1 because a seed of 0 passed to UnitRandom later would continue the
    // sequence instead of reseeding.
    for (unsigned int s = 1; s < 2000000u && !(haveMax && haveMin); ++s) {
        Math::SeedRandom(s);
        int r = Math::Random();
        if (r == 32767 && !haveMax) {
            seedMax = s;
            haveMax = true;
        }
        if (r == 0 && !haveMin) {
            seedMin = s;
            haveMin = true;
        }
    }
    ASSERT_TRUE(haveMax);
    ASSERT_TRUE(haveMin);
    // Passing the seed repeats its first draw: 32767 / 32767 is 1 and 2 * 1 - 1 is 1, while a draw
    // of 0 gives 0 and -1. Both ends of each range are therefore reachable.
    EXPECT_EQ(Math::UnitRandom(seedMax), 1.0);
    EXPECT_EQ(Math::SymmetricRandom(seedMax), 1.0);
    EXPECT_EQ(Math::UnitRandom(seedMin), 0.0);
    EXPECT_EQ(Math::SymmetricRandom(seedMin), -1.0);
}

TEST(MgcMath, HugeAndInfiniteSeedsReseedWithoutOverflow)
{
    // 2^32 + 7 keeps its low 32 bits: the same as seed 7.
    double a = Math::UnitRandom(4294967303.0);
    double b = Math::UnitRandom(7.0);
    EXPECT_EQ(a, b);
    // Only the range is checked here, so the seed that such values turn into is not pinned.
    double c = Math::UnitRandom(1e300);
    double d = Math::UnitRandom(std::numeric_limits<double>::infinity());
    EXPECT_GE(c, 0.0);
    EXPECT_LE(c, 1.0);
    EXPECT_GE(d, 0.0);
    EXPECT_LE(d, 1.0);
}
