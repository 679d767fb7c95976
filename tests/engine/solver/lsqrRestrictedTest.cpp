#include "engine/solver/lsqr.h"

#include "engine/solver/WideProducts.h"

#include <gtest/gtest.h>

#include "support/Comparisons.h"
#include "support/LsqrProblems.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using support::MixedValues;
using support::Problem;

// Unknowns of a square system of n that may be left out together, drawn
// from `dropped` (one mark per unknown): runs of four successive dropped
// unknowns below the last whole group of four, each run taken or not as
// `take` says, and dropped unknowns after that group, one by one. Returns
// the kept unknowns in ascending order.
template <class Take>
std::vector<int32_t> keptWithLanes(int32_t n, const std::vector<bool>& dropped, Take take)
{
    const int32_t grouped = n / 4 * 4;
    std::vector<bool> leftOut(static_cast<size_t>(n), false);
    for (int32_t i = 0; i + 4 <= grouped;) {
        const bool run =
            dropped[size_t(i)] && dropped[size_t(i + 1)] && dropped[size_t(i + 2)] && dropped[size_t(i + 3)];
        if (run && take()) {
            for (int32_t k = i; k < i + 4; ++k)
                leftOut[size_t(k)] = true;
            i += 4;
        } else {
            ++i;
        }
    }
    for (int32_t i = grouped; i < n; ++i)
        leftOut[size_t(i)] = dropped[size_t(i)] && take();
    std::vector<int32_t> kept;
    for (int32_t i = 0; i < n; ++i)
        if (!leftOut[size_t(i)])
            kept.push_back(i);
    return kept;
}

// Copies the rows and columns of the kept unknowns, their b and x, from
// `larger` into `restricted` (of as many unknowns as `kept` lists).
void copyKept(Problem& larger, const std::vector<int32_t>& kept, Problem& restricted)
{
    const int32_t m = static_cast<int32_t>(kept.size());
    for (int32_t p = 0; p < m; ++p) {
        for (int32_t q = 0; q < m; ++q)
            restricted.A().at(p, q) = larger.A().at(kept[size_t(p)], kept[size_t(q)]);
        restricted.b()[p] = larger.b()[kept[size_t(p)]];
        restricted.x()[p] = larger.x()[kept[size_t(p)]];
    }
}

// Every kept element of x, and of the last bidiagonalization vectors u (left
// in b), v and w, is the larger solve's bit for bit.
void expectKeptElementsAlike(Problem& larger, Problem& restricted, const std::vector<int32_t>& kept,
                             const std::string& where)
{
    for (int32_t p = 0; p < static_cast<int32_t>(kept.size()); ++p) {
        const int32_t i = kept[size_t(p)];
        EXPECT_TRUE(support::sameBitsOrBothNaN(larger.x()[i], restricted.x()[p])) << where << ", x " << i;
        EXPECT_TRUE(support::sameBitsOrBothNaN(larger.b()[i], restricted.b()[p])) << where << ", u " << i;
        EXPECT_TRUE(support::sameBitsOrBothNaN((*larger.set.wrk->v)[i], (*restricted.set.wrk->v)[p]))
            << where << ", v " << i;
        EXPECT_TRUE(support::sameBitsOrBothNaN((*larger.set.wrk->w)[i], (*restricted.set.wrk->w)[p]))
            << where << ", w " << i;
    }
}

}  // namespace

// A system restricted to some of a larger system's unknowns, the larger
// one's others holding +0.0 in their rows, columns, b and x (dropped
// unknowns), solves as the larger one bit for bit on the kept unknowns
// whenever the steps stay finite: every output and every kept element of x,
// while the larger solve leaves the other elements of x at +0. Systems of
// 1 to 41 unknowns, a few to nearly all of them dropped, every kept unknown
// in its summing lane (runs of four successive dropped unknowns and dropped
// ones after the last group of four left out), from zero and from a start
// vector; with kept columns and rows of only zeros of either sign so that
// sums come out as zeros whose sign the left-out rows decide (start vectors
// of -0 there), with signed zeros, subnormals and huge values anywhere, and
// with infinities and NaNs, which the finiteness flag must report.
TEST(LsqrTest, RestrictedSolveIsTheLargerSolveOnTheKeptUnknownsBitForBit)
{
    MixedValues value(9241, 30);
    std::mt19937 random(5150);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int unusualCompared = 0;
    int unusualCases = 0;
    for (int32_t n = 1; n <= 41; ++n) {
        for (double dropShare : {0.3, 0.6, 0.95}) {
            for (int variant = 0; variant < 5; ++variant) {
                Problem larger(n, n, 48);
                std::vector<bool> dropped(static_cast<size_t>(n));
                for (int32_t i = 0; i < n; ++i)
                    dropped[size_t(i)] = unit(random) < dropShare;
                const std::vector<int32_t> kept = keptWithLanes(n, dropped, [&] { return unit(random) < 0.8; });
                const int32_t m = int32_t(kept.size());
                value.unusual = variant == 3 || variant == 4;
                // Variant 2: every third kept unknown has a zero row and
                // column and starts from -0.
                auto zeroLine = [&](int32_t i) { return variant == 2 && i % 3 == 0; };
                for (int32_t i = 0; i < n; ++i) {
                    for (int32_t j = 0; j < n; ++j) {
                        double a = (i == j ? 1.5 : 0.0) + value();
                        if (zeroLine(i) || zeroLine(j))
                            a = unit(random) < 0.5 ? 0.0 : -0.0;
                        if (dropped[size_t(i)] || dropped[size_t(j)])
                            a = 0.0;
                        larger.A().at(i, j) = a;
                    }
                    double rhs = value();
                    if (zeroLine(i))
                        rhs = unit(random) < 0.5 ? 0.0 : -0.0;
                    larger.b()[i] = dropped[size_t(i)] ? 0.0 : rhs;
                    double start = variant == 1 || variant == 4 ? value() : 0.0;
                    if (zeroLine(i))
                        start = -0.0;
                    larger.x()[i] = dropped[size_t(i)] ? 0.0 : start;
                }
                // Variant 4 keeps its start vector finite: the restricted
                // solve asks for that.
                if (variant == 4)
                    for (int32_t i = 0; i < n; ++i)
                        if (!std::isfinite(larger.x()[i]))
                            larger.x()[i] = 1.0;
                Problem restricted(m, m, 48);
                restricted.set.in->restricted = true;
                restricted.set.in->ITERLIM = larger.set.in->ITERLIM;
                copyKept(larger, kept, restricted);
                Problem laidOut(m, m, kLsqrLaidOutStride);
                laidOut.set.in->restricted = true;
                laidOut.set.in->standardErrors = false;
                laidOut.set.in->ITERLIM = larger.set.in->ITERLIM;
                copyKept(larger, kept, laidOut);
                larger.set.solve();
                restricted.set.solve();
                EXPECT_TRUE(larger.out().finiteSteps);
                unusualCases += value.unusual ? 1 : 0;
                if (!restricted.out().finiteSteps) {
                    EXPECT_TRUE(value.unusual) << n << ", " << variant;
                    continue;
                }
                unusualCompared += value.unusual ? 1 : 0;
                const LsqrOutput& a = larger.out();
                const LsqrOutput& b = restricted.out();
                const std::string where = std::to_string(n) + " unknowns, " + std::to_string(m) + " kept, share " +
                                          std::to_string(dropShare) + ", variant " + std::to_string(variant);
                EXPECT_EQ(a.ISTOP, b.ISTOP) << where;
                EXPECT_EQ(a.ITER, b.ITER) << where;
                for (double LsqrOutput::*field : {&LsqrOutput::normA, &LsqrOutput::condA, &LsqrOutput::normR,
                                                  &LsqrOutput::normATr, &LsqrOutput::normDx})
                    EXPECT_TRUE(support::sameBitsOrBothNaN(a.*field, b.*field)) << where;
                std::vector<bool> isKept(static_cast<size_t>(n), false);
                for (int32_t p = 0; p < m; ++p)
                    isKept[size_t(kept[size_t(p)])] = true;
                expectKeptElementsAlike(larger, restricted, kept, where);
                for (int32_t i = 0; i < n; ++i) {
                    if (!isKept[size_t(i)]) {
                        EXPECT_TRUE(support::sameBitsOrBothNaN(larger.x()[i], 0.0)) << where << ", left-out x " << i;
                    }
                }
            }
        }
    }
    // Every solve of ordinary values is compared, and many of the unusual ones.
    EXPECT_GT(unusualCompared, unusualCases / 4);
}

// The sums a restricted solve must complete with the left-out rows' +0
// terms: a kept unknown with a zero row and column (zeros of either sign)
// and a zero right-hand side beside one to three ordinary ones, where the
// sums of the products come out as zeros whose sign those rows decide.
// Every sign pattern of the zero entries, with four unknowns left out before
// the kept ones or among them; every output and every kept element of x, u,
// v and w is the larger solve's bit for bit, through the general steps and
// through the solve laid out for the restricted width.
TEST(LsqrTest, RestrictedSolveGivesZeroSumsTheLargerSolvesSign)
{
    for (int32_t ordinary = 1; ordinary <= 3; ++ordinary) {
        const int32_t m = ordinary + 1;
        const int32_t n = m + 4;
        const int32_t signs = 2 * ordinary + 2;
        for (int32_t pattern = 0; pattern < (1 << signs); ++pattern) {
            for (bool leftOutFirst : {true, false}) {
                std::vector<int32_t> kept;
                for (int32_t i = 0; i < n; ++i) {
                    const bool leftOut = leftOutFirst ? i < 4 : i >= ordinary && i < ordinary + 4;
                    if (!leftOut)
                        kept.push_back(i);
                }
                Problem larger(n, n, 16);
                Problem restricted(m, m, 16);
                restricted.set.in->restricted = true;
                restricted.set.in->ITERLIM = larger.set.in->ITERLIM;
                larger.A().setIdentity(0.0);
                for (int32_t i = 0; i < n; ++i)
                    larger.b()[i] = larger.x()[i] = 0.0;
                int32_t bit = 0;
                auto signedZero = [&] { return (pattern >> (bit++ % signs)) & 1 ? -0.0 : 0.0; };
                for (int32_t p = 0; p < m; ++p) {
                    for (int32_t q = 0; q < m; ++q) {
                        double a = -0.0;
                        if (p < ordinary && q < ordinary)
                            a = p == q ? 2.0 : 0.3 * (p + 1) - 0.2 * (q + 1);
                        else if (p != q)
                            a = signedZero();
                        larger.A().at(kept[size_t(p)], kept[size_t(q)]) = a;
                    }
                    if (p < ordinary)
                        larger.b()[kept[size_t(p)]] = 1.0 - 0.7 * p;
                }
                larger.b()[kept[size_t(ordinary)]] = (pattern >> (signs - 1)) & 1 ? -0.0 : 0.0;
                larger.x()[kept[size_t(ordinary)]] = -0.0;
                copyKept(larger, kept, restricted);
                Problem laidOut(m, m, kLsqrLaidOutStride);
                laidOut.set.in->restricted = true;
                laidOut.set.in->standardErrors = false;
                laidOut.set.in->ITERLIM = larger.set.in->ITERLIM;
                copyKept(larger, kept, laidOut);
                larger.set.solve();
                restricted.set.solve();
                const std::string where = std::to_string(ordinary) + " ordinary, pattern " + std::to_string(pattern) +
                                          (leftOutFirst ? ", left out first" : ", left out among");
                ASSERT_TRUE(restricted.out().finiteSteps) << where;
                const LsqrOutput& a = larger.out();
                const LsqrOutput& b = restricted.out();
                EXPECT_EQ(a.ISTOP, b.ISTOP) << where;
                EXPECT_EQ(a.ITER, b.ITER) << where;
                for (double LsqrOutput::*field : {&LsqrOutput::normA, &LsqrOutput::condA, &LsqrOutput::normR,
                                                  &LsqrOutput::normATr, &LsqrOutput::normDx})
                    EXPECT_TRUE(support::sameBitsOrBothNaN(a.*field, b.*field)) << where;
                expectKeptElementsAlike(larger, restricted, kept, where);
                if (wideProductsSupported()) {
                    lsqrLaidOut(laidOut.set.in, laidOut.set.out, laidOut.set.wrk, laidOut.set.fnc, &laidOut.A());
                    expectSameSolves(restricted, laidOut, m, false, where + ", laid out");
                    expectKeptElementsAlike(larger, laidOut, kept, where + ", laid out");
                }
            }
        }
    }
}
