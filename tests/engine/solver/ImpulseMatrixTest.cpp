#include "engine/solver/ImpulseMatrix.h"

#include <gtest/gtest.h>

#include "support/Comparisons.h"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {

// Block (i, j) as the matrix expression states it, formed anew for each block.
MgcMatrix3 expressionBlock(double linear, const MgcVector3* leverA, const MgcMatrix3& inertiaA, double weightA,
                           const MgcVector3* leverB, const MgcMatrix3& inertiaB, double weightB, uint32_t i, uint32_t j)
{
    MgcMatrix3 block = MgcMatrix3(linear, 0.0, 0.0, 0.0, linear, 0.0, 0.0, 0.0, linear);
    block = block - Mgc::SkewSymmetric(leverA[i]) * (inertiaA * weightA) * Mgc::SkewSymmetric(leverA[j]);
    if (leverB)
        block = block - Mgc::SkewSymmetric(leverB[i]) * (inertiaB * weightB) * Mgc::SkewSymmetric(leverB[j]);
    return block;
}

// Every 3x3 block of the first n of K against expressionBlock, bit for bit
// (or both NaN); the first entry that differs is named.
::testing::AssertionResult blocksAreTheExpression(const DenseMatrix& K, uint32_t n, double linear,
                                                  const MgcVector3* leverA, const MgcMatrix3& inertiaA, double weightA,
                                                  const MgcVector3* leverB, const MgcMatrix3& inertiaB, double weightB)
{
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t j = 0; j < n; ++j) {
            const MgcMatrix3 expected = expressionBlock(linear, leverA, inertiaA, weightA, leverB, inertiaB, weightB, i, j);
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    if (!support::sameBitsOrBothNaN(K.at(int32_t(3 * i) + r, int32_t(3 * j) + c), expected(r, c)))
                        return ::testing::AssertionFailure()
                               << "block " << i << ", " << j << " entry " << r << ", " << c;
        }
    }
    return ::testing::AssertionSuccess();
}

struct Values {
    std::mt19937 rng;
    explicit Values(uint32_t seed) : rng(seed) {}

    // Kind 0: ordinary values of mixed magnitude. Kind 1: exact small
    // values, signed zeros and subnormals, so that products cancel to zeros
    // of either sign and underflow. Kind 2: ordinary values mixed with signed
    // zeros, subnormals, huge values, infinities and NaNs.
    double next(int kind)
    {
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        std::uniform_int_distribution<int> exponent(-40, 40);
        if (kind == 1) {
            const double exact[] = {0.0,     -0.0,  0.0,  -0.0, 1.0,
                                    -1.0,    2.0,   -0.5, 3.0,  std::numeric_limits<double>::denorm_min() * 3.0,
                                    -1e-310, 1e-160};
            std::uniform_int_distribution<int> pick(0, int(std::size(exact)) - 1);
            return exact[pick(rng)];
        }
        std::uniform_int_distribution<int> pick(0, kind == 2 ? 11 : 3);
        switch (pick(rng)) {
        case 4: return 0.0;
        case 5: return -0.0;
        case 6: return std::numeric_limits<double>::denorm_min() * (unit(rng) < 0 ? -3.0 : 5.0);
        case 7: return unit(rng) * 1e308;
        case 8:
            return unit(rng) < 0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        case 9: return std::numeric_limits<double>::quiet_NaN();
        case 10: return 1e-310 * unit(rng);
        case 11: return -0.0;
        default: return std::ldexp(unit(rng), exponent(rng));
        }
    }
    MgcVector3 vector(int kind) { return MgcVector3(next(kind), next(kind), next(kind)); }
    // n levers of each body, drawn in turn (A's first, then B's, contact by contact).
    void levers(uint32_t n, int kind, std::vector<MgcVector3>& a, std::vector<MgcVector3>& b)
    {
        a.resize(n);
        b.resize(n);
        for (uint32_t k = 0; k < n; ++k) {
            a[k] = vector(kind);
            b[k] = vector(kind);
        }
    }
    MgcMatrix3 matrix(int kind)
    {
        MgcMatrix3 m;
        for (int k = 0; k < 9; ++k)
            m[k / 3][k % 3] = next(kind);
        return m;
    }
};

// Runs a test with the vector form of the matrix writer on (where the
// processor has AVX) or off (the portable form); both must give the same bits.
class ImpulseMatrixForms : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { vectorImpulseMatrixEnabled = GetParam(); }
    void TearDown() override { vectorImpulseMatrixEnabled = true; }
};

}  // namespace

// The written matrix is the block expression's, byte for byte, over every
// contact count, with and without the second body, on ordinary values, on
// exact small values with many zeros of either sign (sums that cancel to
// zero, +0 and -0 weights) and on values holding signed zeros, subnormals,
// overflowing magnitudes, infinities and NaNs; nothing outside the 3n x 3n
// block is written.
TEST_P(ImpulseMatrixForms, EveryEntryIsTheBlockExpressionBitForBit)
{
    Values values(20261215);
    const double guard = 1234.5;
    for (int kind : {0, 1, 1, 1, 2}) {
        for (uint32_t n = 1; n <= kMaxImpulseContacts; ++n) {
            for (bool withB : {false, true}) {
                std::vector<MgcVector3> leverA, leverB;
                values.levers(n, kind, leverA, leverB);
                const MgcMatrix3 inertiaA = values.matrix(kind);
                const MgcMatrix3 inertiaB = values.matrix(kind);
                const double weightA = n % 5 == 0 ? 0.0 : values.next(kind);
                const double weightB = values.next(kind);
                const double linear = n % 7 == 0 ? 0.0 : values.next(kind);

                DenseMatrix K(3 * kMaxImpulseContacts + 1, 3 * kMaxImpulseContacts + 1);
                for (int32_t r = 0; r < K.rowCapacity; ++r)
                    for (int32_t c = 0; c < K.stride; ++c)
                        K.at(r, c) = guard;
                writeImpulseMatrix(K, n, linear, leverA.data(), inertiaA * weightA, withB ? leverB.data() : nullptr,
                                   inertiaB * weightB);

                ASSERT_TRUE(blocksAreTheExpression(K, n, linear, leverA.data(), inertiaA, weightA,
                                                   withB ? leverB.data() : nullptr, inertiaB, weightB))
                    << "n " << n << " withB " << withB;
                for (int32_t r = 0; r < K.rowCapacity; ++r) {
                    for (int32_t c = 0; c < K.stride; ++c) {
                        if (r >= int32_t(3 * n) || c >= int32_t(3 * n)) {
                            ASSERT_EQ(K.at(r, c), guard) << r << ", " << c;
                        }
                    }
                }
            }
        }
    }
}

// A single contact on a free unit cube's corner, against the formula
// m^-1 I - [r]x I^-1 [r]x written out for r = (1, 1, 1) / 2 and I^-1 = 6 I.
TEST(ImpulseMatrixTest, OneContactOfAUnitCubeIsTheKnownMatrix)
{
    const MgcVector3 lever(0.5, 0.5, 0.5);
    const MgcMatrix3 inverseInertia(6.0, 0.0, 0.0, 0.0, 6.0, 0.0, 0.0, 0.0, 6.0);
    DenseMatrix K(3, 3);
    writeImpulseMatrix(K, 1, 1.0, &lever, inverseInertia, nullptr, MgcMatrix3());
    // -[r]x [r]x = |r|^2 I - r r^T = 0.75 I - 0.25 (all ones).
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_DOUBLE_EQ(K.at(r, c), (r == c ? 1.0 + 6.0 * 0.5 : -6.0 * 0.25)) << r << ", " << c;
}

// Finite factors so large that their sums over the contacts overflow: the
// matrix is still the block expression's (its entries overflow as the
// expression's do), for contact counts odd and even, with and without B.
TEST_P(ImpulseMatrixForms, FactorsWhoseSumsOverflowGiveTheBlockExpression)
{
    const MgcMatrix3 inertia(3.0, 1.0, 0.5, 1.0, 2.0, 0.25, 0.5, 0.25, 4.0);
    for (uint32_t n : {1u, 2u, 5u, 8u, kMaxImpulseContacts}) {
        for (bool withB : {false, true}) {
            std::vector<MgcVector3> leverA, leverB;
            for (uint32_t i = 0; i < n; ++i) {
                leverA.emplace_back(1e307, -2e307 * (i % 2 == 0 ? 1.0 : -1.0), 3e307);
                leverB.emplace_back(-4e307, 1e307, 2e307 * (i % 3 == 0 ? 1.0 : -1.0));
            }
            DenseMatrix K(3 * n, 3 * n);
            writeImpulseMatrix(K, n, 0.5, leverA.data(), inertia, withB ? leverB.data() : nullptr, inertia);
            ASSERT_TRUE(blocksAreTheExpression(K, n, 0.5, leverA.data(), inertia, 1.0,
                                               withB ? leverB.data() : nullptr, inertia, 1.0))
                << "n " << n << " withB " << withB;
        }
    }
}

// One entry that is not finite, in any contact's lever or in either body's
// weighted inertia, with every other value ordinary: its products with the
// literal zeros of [r]x are NaN, and the matrix is the block expression's
// with them, whichever contact, body, component and contact count carries
// it (the last contact included, and lever counts odd and even).
TEST_P(ImpulseMatrixForms, SingleNonFiniteEntryKeepsTheZeroTermsOfTheBlockExpression)
{
    Values values(1512);
    const double kinds[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN(), 1e308};
    for (uint32_t n = 1; n <= kMaxImpulseContacts; ++n) {
        for (uint32_t where = 0; where < 2 * n + 2; ++where) {
            const double bad = kinds[where % 4];
            std::vector<MgcVector3> leverA, leverB;
            values.levers(n, 0, leverA, leverB);
            MgcMatrix3 inertiaA = values.matrix(0);
            MgcMatrix3 inertiaB = values.matrix(0);
            const int component = int(where % 3);
            if (where < n)
                leverA[where][component] = bad;
            else if (where < 2 * n)
                leverB[where - n][component] = bad;
            else if (where == 2 * n)
                inertiaA[component][(component + 1) % 3] = bad;
            else
                inertiaB[component][component] = bad;
            const double weightA = values.next(0);
            const double weightB = values.next(0);
            const double linear = values.next(0);
            DenseMatrix K(3 * kMaxImpulseContacts + 1, 3 * kMaxImpulseContacts + 1);
            writeImpulseMatrix(K, n, linear, leverA.data(), inertiaA * weightA, leverB.data(), inertiaB * weightB);
            for (uint32_t i = 0; i < n; ++i) {
                for (uint32_t j = 0; j < n; ++j) {
                    const MgcMatrix3 expected = expressionBlock(linear, leverA.data(), inertiaA, weightA, leverB.data(),
                                                                inertiaB, weightB, i, j);
                    for (int r = 0; r < 3; ++r)
                        for (int c = 0; c < 3; ++c)
                            ASSERT_TRUE(support::sameBitsOrBothNaN(K.at(int32_t(3 * i) + r, int32_t(3 * j) + c),
                                                                   expected(r, c)))
                                << "n " << n << " at " << where << " block " << i << ", " << j << " entry " << r << ", "
                                << c;
                }
            }
        }
    }
}

// A single non-finite entry at each of the nine places of either body's
// weighted inertia (with B absent as well as present): whichever row of
// [r]x W holds the entry only through the literal zero of [r]x's diagonal,
// the entry still makes the matrix take the block expression, NaN for NaN,
// over a few contact counts, odd and even.
TEST_P(ImpulseMatrixForms, NonFiniteInertiaEntryAtEveryPlaceGivesTheBlockExpression)
{
    Values values(8191);
    const double kinds[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    for (uint32_t n : {1u, 2u, 3u, 8u}) {
        for (int place = 0; place < 18; ++place) {
            for (bool withB : {false, true}) {
                if (place >= 9 && !withB)
                    continue;
                std::vector<MgcVector3> leverA, leverB;
                values.levers(n, 0, leverA, leverB);
                MgcMatrix3 inertiaA = values.matrix(0);
                MgcMatrix3 inertiaB = values.matrix(0);
                MgcMatrix3& carrier = place < 9 ? inertiaA : inertiaB;
                carrier[(place % 9) / 3][place % 3] = kinds[place % 3];
                const double weightA = values.next(0);
                const double weightB = values.next(0);
                const double linear = values.next(0);
                DenseMatrix K(3 * kMaxImpulseContacts + 1, 3 * kMaxImpulseContacts + 1);
                writeImpulseMatrix(K, n, linear, leverA.data(), inertiaA * weightA,
                                   withB ? leverB.data() : nullptr, inertiaB * weightB);
                ASSERT_TRUE(blocksAreTheExpression(K, n, linear, leverA.data(), inertiaA, weightA,
                                                   withB ? leverB.data() : nullptr, inertiaB, weightB))
                    << "n " << n << " place " << place << " withB " << withB;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(VectorAndPortable, ImpulseMatrixForms, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Vector" : "Portable"; });
