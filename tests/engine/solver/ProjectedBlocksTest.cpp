#include "engine/solver/ProjectedBlocks.h"

#include "engine/solver/ImpulseMatrix.h"

#include <gtest/gtest.h>

#include "support/Comparisons.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {

// Entry (i, j) as the matrix and vector types work it out.
double expressionEntry(const DenseMatrix& K, uint32_t i, uint32_t j, const MgcVector3& n, const MgcVector3& d)
{
    MgcMatrix3 block;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            block[r][c] = K.at(int32_t(3 * i) + r, int32_t(3 * j) + c);
    return n.Dot(block * d);
}

// Kind 0: ordinary values of mixed magnitude. Kind 1: exact small values and
// zeros of either sign, so that sums cancel to zeros of either sign. Kind 2:
// ordinary values mixed with signed zeros, subnormals, overflowing
// magnitudes, infinities and NaNs.
double drawValue(std::mt19937& rng, int kind)
{
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    if (kind == 1) {
        const double exact[] = {0.0, -0.0, 1.0, -1.0, 2.0, -0.5, 0.0, -0.0};
        return exact[std::uniform_int_distribution<int>(0, 7)(rng)];
    }
    switch (std::uniform_int_distribution<int>(0, kind == 2 ? 9 : 3)(rng)) {
    case 4: return 0.0;
    case 5: return -0.0;
    case 6: return std::numeric_limits<double>::denorm_min() * 3.0;
    case 7: return unit(rng) * 1e308;
    case 8: return -std::numeric_limits<double>::infinity();
    case 9: return std::numeric_limits<double>::quiet_NaN();
    default: return std::ldexp(unit(rng), exponent(rng));
    }
}

// Runs a test with the vector form of the writer on (where the processor has
// AVX) or off (the portable form); both must give the same bits.
class ProjectedBlockForms : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { vectorImpulseMatrixEnabled = GetParam(); }
    void TearDown() override { vectorImpulseMatrixEnabled = true; }
};

}  // namespace

// Every written entry is the expression's bit for bit (or both NaN), for
// every contact count, on a matrix with room to spare right of its block and
// on one without any, with ordinary, cancelling and non-finite values;
// nothing else of the output is written.
TEST_P(ProjectedBlockForms, EveryEntryIsTheProjectedBlockBitForBit)
{
    std::mt19937 rng(20261218);
    const double guard = 4321.5;
    const int32_t outStride = int32_t(kMaxProjectedContacts) + 3;
    for (int kind : {0, 1, 2}) {
        for (uint32_t n = 1; n <= kMaxProjectedContacts; ++n) {
            for (bool tight : {false, true}) {
                const int32_t size = tight ? int32_t(3 * n) : int32_t(3 * kMaxProjectedContacts + 1);
                DenseMatrix K(size, size);
                for (int32_t r = 0; r < size; ++r)
                    for (int32_t c = 0; c < size; ++c)
                        K.at(r, c) = drawValue(rng, kind);
                std::vector<MgcVector3> normals(n), directions(n);
                for (uint32_t k = 0; k < n; ++k) {
                    normals[k] = MgcVector3(drawValue(rng, kind), drawValue(rng, kind), drawValue(rng, kind));
                    directions[k] = MgcVector3(drawValue(rng, kind), drawValue(rng, kind), drawValue(rng, kind));
                }
                std::vector<double> out(std::size_t(outStride) * (n + 1), guard);
                writeProjectedBlocks(K, n, normals.data(), directions.data(), out.data(), outStride);
                for (uint32_t i = 0; i <= n; ++i) {
                    for (int32_t j = 0; j < outStride; ++j) {
                        const double value = out[std::size_t(i) * std::size_t(outStride) + std::size_t(j)];
                        if (i == n || j >= int32_t(n)) {
                            ASSERT_EQ(value, guard) << "n " << n << " entry " << i << ", " << j;
                            continue;
                        }
                        const double expected = expressionEntry(K, i, uint32_t(j), normals[i], directions[j]);
                        ASSERT_TRUE(support::sameBitsOrBothNaN(value, expected))
                            << "kind " << kind << " n " << n << " tight " << tight << " entry " << i << ", " << j
                            << ": " << value << " against " << expected;
                    }
                }
            }
        }
    }
}

// The velocity change along the normal of a single contact of a free unit
// cube at its corner r = (1, 1, 1) / 2 with I^-1 = 6 I, for a unit impulse
// along the normal (0, 0, 1): 1 + 6 |r x n|^2 = 1 + 6 * 0.5.
TEST_P(ProjectedBlockForms, CubeCornerAlongItsNormalIsTheKnownValue)
{
    const MgcVector3 lever(0.5, 0.5, 0.5);
    const MgcMatrix3 inverseInertia(6.0, 0.0, 0.0, 0.0, 6.0, 0.0, 0.0, 0.0, 6.0);
    DenseMatrix K(3, 3);
    writeImpulseMatrix(K, 1, 1.0, &lever, inverseInertia, nullptr, MgcMatrix3());
    const MgcVector3 normal(0.0, 0.0, 1.0);
    double entry = 0.0;
    writeProjectedBlocks(K, 1, &normal, &normal, &entry, 1);
    EXPECT_DOUBLE_EQ(entry, 4.0);
}

INSTANTIATE_TEST_SUITE_P(VectorOnAndOff, ProjectedBlockForms, ::testing::Bool());
