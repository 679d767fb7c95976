#include "engine/bodies/DampingFactor.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

namespace damping_factor_test {

// The factor as a fresh power every time.
double freshFactor(double coefficient, double dt)
{
    double base = 1.0 - coefficient;
    if (base < 0.0)
        base = 0.0;
    return std::pow(base, 100.0 * dt);
}

bool sameBits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

struct Call {
    double coefficient;
    double dt;
};

// Coefficients and steps of every kind, asked in an order that repeats
// pairs, alternates two, rotates three (so a kept power is replaced) and
// changes only the step or only the sign of a zero.
std::vector<Call> mixedCalls()
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double tiny = std::numeric_limits<double>::denorm_min();
    const std::vector<double> coefficients = {0.0,   -0.0,   0.01, 0.02, 0.5,  1.0, 1.5,
                                              -0.25, 1e-300, tiny, inf,  -inf, nan};
    const std::vector<double> steps = {1.0 / 300.0, 1.0 / 3000.0, 0.0, -0.0, 0.25, -1.0 / 300.0, 1e300, tiny, inf, nan};
    std::vector<Call> calls;
    for (double dt : steps) {
        for (double c : coefficients) {
            calls.push_back({c, dt});
            calls.push_back({c, dt});
        }
        for (std::size_t i = 0; i + 1 < coefficients.size(); ++i) {
            for (int k = 0; k < 3; ++k) {
                calls.push_back({coefficients[i], dt});
                calls.push_back({coefficients[i + 1], dt});
            }
        }
        for (std::size_t i = 0; i + 2 < coefficients.size(); ++i) {
            for (int k = 0; k < 3; ++k) {
                calls.push_back({coefficients[i], dt});
                calls.push_back({coefficients[i + 1], dt});
                calls.push_back({coefficients[i + 2], dt});
            }
        }
    }
    for (double c : coefficients) {
        for (double dt : steps)
            calls.push_back({c, dt});
    }
    return calls;
}

// Every call's factor has the bits of a fresh power, whatever was asked
// before it.
int mismatches(const std::vector<Call>& calls)
{
    int wrong = 0;
    for (const Call& call : calls) {
        if (!sameBits(dampingFactor(call.coefficient, call.dt), freshFactor(call.coefficient, call.dt)))
            ++wrong;
    }
    return wrong;
}

TEST(DampingFactorTest, RepeatedAndAlternatingCallsGiveTheFreshPowerBitForBit)
{
    const std::vector<Call> calls = mixedCalls();
    EXPECT_EQ(mismatches(calls), 0);
    // Again, from what the first pass left kept.
    EXPECT_EQ(mismatches(calls), 0);
}

TEST(DampingFactorTest, EveryThreadGetsTheFreshPowerBitForBit)
{
    const std::vector<Call> calls = mixedCalls();
    std::vector<int> wrong(4, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Each thread walks the calls from another start.
            std::vector<Call> mine(calls.begin() + std::ptrdiff_t(t) * 7, calls.end());
            mine.insert(mine.end(), calls.begin(), calls.begin() + std::ptrdiff_t(t) * 7);
            wrong[std::size_t(t)] = mismatches(mine);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int w : wrong)
        EXPECT_EQ(w, 0);
}

TEST(DampingFactorTest, KnownFactors)
{
    // No damping leaves the motion; full damping (or more) stops it.
    EXPECT_EQ(dampingFactor(0.0, 1.0 / 300.0), 1.0);
    EXPECT_EQ(dampingFactor(1.0, 1.0 / 300.0), 0.0);
    EXPECT_EQ(dampingFactor(2.0, 1.0 / 300.0), 0.0);
    // Half the motion per 0.01 s.
    EXPECT_DOUBLE_EQ(dampingFactor(0.5, 0.01), 0.5);
    EXPECT_DOUBLE_EQ(dampingFactor(0.5, 0.02), 0.25);
}

}  // namespace damping_factor_test
