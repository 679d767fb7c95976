#pragma once
// The LSQR problems of the solver tests: problem sets sized as the impulse
// workspaces size theirs, and the values of the bit-for-bit tests.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "engine/solver/lsqr.h"
#include "support/Comparisons.h"

namespace support {

// A problem set of a given capacity, sized to m x n with the workspace
// parameters (all tolerances 0, ITERLIM = floor(3n/2) for square systems).
struct Problem {
    LsqrProblemSet set;
    Problem(int32_t m, int32_t n, int32_t capacity = 0)
    {
        const int32_t c = capacity > 0 ? capacity : (m > n ? m : n);
        set.allocate(c, c);
        setLsqrSizes(set.in, set.out, set.wrk, set.fnc, m, n);
        set.in->DAMP = 0.0;
        set.in->ATOL = 0.0;
        set.in->BTOL = 0.0;
        set.in->CONDLIM = 0.0;
        set.in->ITERLIM = (3 * n) / 2;
        if (m == n) {
            set.prepareSquare(n);
        }
    }
    DenseMatrix& A() { return *set.fnc->A; }
    DenseVector& b() { return *set.in->b; }
    DenseVector& x() { return *set.in->x; }
    LsqrOutput& out() { return *set.out; }
};

// Two solved problems of n unknowns gave the same outputs bit for bit (NaNs
// as NaNs): the stop code, the iterations, the norms, x, u (left in b) and,
// with `errors`, the standard errors.
inline void expectSameSolves(Problem& p, Problem& q, int32_t n, bool errors, const std::string& label)
{
    const LsqrOutput& a = p.out();
    const LsqrOutput& b = q.out();
    EXPECT_EQ(a.ISTOP, b.ISTOP) << label;
    EXPECT_EQ(a.ITER, b.ITER) << label;
    for (double LsqrOutput::*field :
         {&LsqrOutput::normA, &LsqrOutput::condA, &LsqrOutput::normR, &LsqrOutput::normATr, &LsqrOutput::normDx})
        EXPECT_TRUE(sameBitsOrBothNaN(a.*field, b.*field)) << label;
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_TRUE(sameBitsOrBothNaN(p.x()[i], q.x()[i])) << label << ", x " << i;
        EXPECT_TRUE(sameBitsOrBothNaN(p.b()[i], q.b()[i])) << label << ", u " << i;
        if (errors) {
            EXPECT_TRUE(sameBitsOrBothNaN((*a.e)[i], (*b.e)[i])) << label << ", e " << i;
        }
    }
}

// Values for the bit-for-bit tests: ordinary ones far apart in magnitude
// and, while `unusual` is set, signed zeros, subnormals, huge values,
// infinities and NaNs among them. Each value draws a pick from 0 to `picks`;
// picks 1 to 8 give the unusual values, the others ordinary ones.
class MixedValues {
public:
    MixedValues(unsigned seed, int picks) : random(seed), pick(0, picks) {}

    bool unusual = false;

    double operator()()
    {
        switch (unusual ? pick(random) : 0) {
        case 1: return 0.0;
        case 2: return -0.0;
        case 3: return std::numeric_limits<double>::denorm_min() * 7.0;
        case 4: return -1e-310;
        case 5: return mantissa(random) * 1e300;
        case 6: return std::numeric_limits<double>::infinity();
        case 7: return -std::numeric_limits<double>::infinity();
        case 8: return std::numeric_limits<double>::quiet_NaN();
        default: return std::ldexp(mantissa(random), exponent(random));
        }
    }

private:
    std::mt19937 random;
    std::uniform_real_distribution<double> mantissa{-1.0, 1.0};
    std::uniform_int_distribution<int> exponent{-30, 30};
    std::uniform_int_distribution<int> pick;
};

}  // namespace support
