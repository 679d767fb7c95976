/*
 * Supplies the scalar functions of Mgc::Math: plain forwards to the standard library, clamped
 * inverse sine and cosine, a random sequence and polynomial approximations. The random functions
 * share one generator state: SeedRandom overwrites it and Random advances it, while the Unit,
 * Symmetric and Interval variants may reseed first, then take one draw and scale it, so a call by
 * one user changes what the next user receives. The other functions keep no state and depend on
 * their arguments alone.
 */
#include "geometry/math/MgcMath.h"
#include "geometry/math/Constants.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Mgc {

const double Math::MAX_REAL = std::numeric_limits<double>::max();

namespace {

// One process-wide generator state. Linear congruential generator
// (multiplier 214013, increment 2531011) with the draw taken from bits 16..30,
// so every draw lies in 0..32767. Starts as if seeded with 1.
std::uint32_t g_randomState = 1u;

// Coefficients of the approximations are single-precision values widened to
// double; arithmetic stays in double.
constexpr double f(float value)
{
    return static_cast<double>(value);
}

// Truncates a positive seed toward zero and keeps its low 32 bits, as srand
// does with an integer seed. Values beyond the integer range are reduced
// modulo 2^32 instead of overflowing; infinity reseeds with 0.
void reseedFrom(double seed)
{
    if (!(seed > 0.0))
        return;
    // A seed between 0 and 1 passes the test above yet truncates to 0, so 0.5 reseeds with 0. A
    // seed of 4294967298.7 becomes 4294967298 and then 2.
    double whole = std::trunc(seed);
    double low = std::fmod(whole, 4294967296.0);
    // fmod of infinity is NaN, and casting NaN to an integer is undefined, hence the test before
    // the cast. A finite remainder is below 2^32 and fits.
    std::uint32_t value = std::isfinite(low) ? static_cast<std::uint32_t>(low) : 0u;
    Math::SeedRandom(value);
}

}  // namespace

double Math::ATan(double x)
{
    return std::atan(x);
}
double Math::ATan2(double y, double x)
{
    // The signs of both arguments pick the quadrant: ATan2(1, -1) is 3 pi / 4, where ATan(1 / -1)
    // gives -pi / 4.
    return std::atan2(y, x);
}
double Math::Ceil(double x)
{
    return std::ceil(x);
}
double Math::Cos(double x)
{
    return std::cos(x);
}
double Math::Exp(double x)
{
    return std::exp(x);
}
double Math::FAbs(double x)
{
    return std::fabs(x);
}
double Math::Floor(double x)
{
    return std::floor(x);
}
double Math::Log(double x)
{
    return std::log(x);
}
double Math::Pow(double base, double exponent)
{
    return std::pow(base, exponent);
}
double Math::Sin(double x)
{
    return std::sin(x);
}
double Math::Sqrt(double x)
{
    return std::sqrt(x);
}
double Math::Tan(double x)
{
    return std::tan(x);
}

double Math::ACos(double x)
{
    // Rounding can push a cosine just past 1, where std::acos returns NaN; the clamp returns 0
    // instead. MgcMatrix3::ToAxisAngle depends on this, as it compares the result with exactly 0.0
    // and with pi.
    if (x > -1.0) {
        if (x < 1.0)
            return std::acos(x);
        return 0.0;
    }
    return zyk::kPi;  // x <= -1 or NaN
}

double Math::ASin(double x)
{
    if (x > -1.0) {
        if (x < 1.0)
            return std::asin(x);
        return zyk::kHalfPi;
    }
    return -zyk::kHalfPi;  // x <= -1 or NaN
}

double Math::Sqr(double x)
{
    return x * x;
}

double Math::InvSqrt(double x)
{
    return 1.0 / std::sqrt(x);
}

int Math::Sign(int x)
{
    if (x > 0)
        return 1;
    if (x < 0)
        return -1;
    return 0;
}

double Math::Sign(double x)
{
    if (x > 0.0)
        return 1.0;
    if (x < 0.0)
        return -1.0;
    return 0.0;
}

double Math::FastSqrt(double x)
{
    // Two's-complement arithmetic on the pattern read as a signed 32-bit
    // integer; done in unsigned form so that negative inputs wrap instead of
    // overflowing.
    const std::uint32_t one = 0x3F800000u;
    // For 4.0 the pattern 0x40800000 less that of 1.0 leaves 0x01000000; half of it is 0x00800000,
    // and adding the pattern of 1.0 back gives 0x40000000, which is 2.0. For 2.0 the same steps
    // give 1.5 against a true 1.414.
    std::uint32_t bits = std::bit_cast<std::uint32_t>(static_cast<float>(x));
    std::int32_t centred = std::bit_cast<std::int32_t>(bits - one);
    // The shift must keep the sign, because inputs below 1 are negative here: 0.25 goes from
    // -0x01000000 to -0x00800000 and ends as 0.5.
    std::int32_t halved = centred >> 1;  // arithmetic shift
    std::uint32_t result = std::bit_cast<std::uint32_t>(halved) + one;
    return static_cast<double>(std::bit_cast<float>(result));
}

void Math::SeedRandom(unsigned int seed)
{
    g_randomState = static_cast<std::uint32_t>(seed);
}

int Math::Random()
{
    // The generator relies on unsigned wrap-around modulo 2^32. From state 1 the new state is
    // 2745024, whose bits 16 to 30 give the first draw, 41.
    g_randomState = g_randomState * 214013u + 2531011u;
    return static_cast<int>((g_randomState >> 16) & 0x7FFFu);
}

double Math::UnitRandom(double seed)
{
    // Passing the same positive seed on each call restarts the sequence each time: UnitRandom(1.0)
    // returns 41 / 32767 however often it is called.
    reseedFrom(seed);
    // Both ends can occur: draw 0 gives 0 and draw 32767 gives exactly 1, which matters when the
    // result is scaled to an index.
    return static_cast<double>(Random()) / 32767.0;
}

double Math::SymmetricRandom(double seed)
{
    reseedFrom(seed);
    // Draws 16383 and 16384 give -1/32767 and +1/32767, so the result is never exactly 0.
    return (static_cast<double>(Random()) * 2.0) / 32767.0 - 1.0;
}

double Math::IntervalRandom(double min, double max, double seed)
{
    reseedFrom(seed);
    return (static_cast<double>(Random()) * (max - min)) / 32767.0 + min;
}

double Math::FastSin0(double x)
{
    // Nested evaluation of x (1 - 0.16605 s + 0.00761 s^2). The last factor x makes the result odd
    // in x. At x = 1 it gives about 0.84156 against a sine of 0.84147.
    double s = x * x;
    double result = f(0.00761f);
    result *= s;
    result -= f(0.16605f);
    result *= s;
    result += 1.0;
    result *= x;
    return result;
}

double Math::FastSin1(double x)
{
    double s = x * x;
    double result = -f(2.39e-08f);
    result *= s;
    result += f(2.7526e-06f);
    result *= s;
    result -= f(0.000198409f);
    result *= s;
    result += f(0.008333332f);
    result *= s;
    result -= f(0.16666667f);
    result *= s;
    result += 1.0;
    result *= x;
    return result;
}

double Math::FastCos0(double x)
{
    double s = x * x;
    double result = f(0.03705f);
    result *= s;
    result -= f(0.4967f);
    result *= s;
    result += 1.0;
    return result;
}

double Math::FastCos1(double x)
{
    double s = x * x;
    double result = -f(2.605e-07f);
    result *= s;
    result += f(2.47609e-05f);
    result *= s;
    result -= f(0.0013888397f);
    result *= s;
    result += f(0.04166664f);
    result *= s;
    result -= 0.5;
    result *= s;
    result += 1.0;
    return result;
}

double Math::FastTan0(double x)
{
    // At pi/4 this gives very nearly 1, but at pi/2, where the tangent has its pole, it stays
    // finite at about 4.75.
    double s = x * x;
    double result = f(0.2033f);
    result *= s;
    result += f(0.31755f);
    result *= s;
    result += 1.0;
    result *= x;
    return result;
}

double Math::FastTan1(double x)
{
    double s = x * x;
    double result = f(0.009516809f);
    result *= s;
    result += f(0.002900525f);
    result *= s;
    result += f(0.02456509f);
    result *= s;
    result += f(0.05337406f);
    result *= s;
    result += f(0.1333924f);
    result *= s;
    result += f(0.3333314f);
    result *= s;
    result += 1.0;
    result *= x;
    return result;
}

namespace {

// ((-0.0187293 x + 0.074261) x - 0.2121144) x + 1.5707288
double invSinCosPolynomial(double x)
{
    // Both callers multiply this by sqrt(1 - x) to approximate the arc cosine. The root supplies
    // the vertical slope at x = 1, which a polynomial alone cannot have.
    double result = -f(0.0187293f);
    result *= x;
    result += f(0.074261f);
    result *= x;
    result -= f(0.2121144f);
    result *= x;
    result += f(1.5707288f);
    return result;
}

}  // namespace

double Math::FastInvSin(double x)
{
    return zyk::kHalfPi - std::sqrt(1.0 - x) * invSinCosPolynomial(x);
}

double Math::FastInvCos(double x)
{
    // Close to the arc cosine on 0..1 only: at x = -1 the result is about 2.65 instead of pi, and
    // x above 1 gives NaN.
    return std::sqrt(1.0 - x) * invSinCosPolynomial(x);
}

double Math::FastInvTan0(double x)
{
    double s = x * x;
    double result = f(0.0208351f);
    result *= s;
    result -= f(0.085133f);
    result *= s;
    result += f(0.180141f);
    result *= s;
    result -= f(0.3302995f);
    result *= s;
    result += f(0.999866f);
    result *= x;
    return result;
}

double Math::FastInvTan1(double x)
{
    double s = x * x;
    double result = f(0.0028662258f);
    result *= s;
    result -= f(0.016165737f);
    result *= s;
    result += f(0.042909615f);
    result *= s;
    result -= f(0.07528964f);
    result *= s;
    result += f(0.10656264f);
    result *= s;
    result -= f(0.142089f);
    result *= s;
    result += f(0.19993551f);
    result *= s;
    result -= f(0.33333147f);
    result *= s;
    result += 1.0;
    result *= x;
    return result;
}

}  // namespace Mgc
