#include "engine/solver/ImpulseMatrix.h"

#include <cmath>

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {

// ([r_i]x W) for every contact i, and [r_j]x for every contact j. True when
// every entry of every ([r_i]x W) is finite.
bool sideFactors(uint32_t n, const MgcVector3* levers, const MgcMatrix3& weighted, MgcMatrix3* left, MgcMatrix3* right)
{
    bool finite = true;
    for (uint32_t i = 0; i < n; ++i) {
        right[i] = Mgc::SkewSymmetric(levers[i]);
        left[i] = right[i] * weighted;
        for (int k = 0; k < 9; ++k)
            finite = finite && std::isfinite(left[i][k / 3][k % 3]);
    }
    return finite;
}

// P [r]x without the three terms P(r, c) [r]x(c, c), whose factor
// [r]x(c, c) is the literal 0: entry (r, c) is the sum of the other two
// terms, added in the same order.
MgcMatrix3 timesCrossMatrix(const MgcMatrix3& P, const MgcMatrix3& S)
{
    MgcMatrix3 r;
    for (int row = 0; row < 3; ++row) {
        r(row, 0) = P(row, 1) * S(1, 0) + P(row, 2) * S(2, 0);
        r(row, 1) = P(row, 0) * S(0, 1) + P(row, 2) * S(2, 1);
        r(row, 2) = P(row, 0) * S(0, 2) + P(row, 1) * S(1, 2);
    }
    return r;
}

void writeBlock(DenseMatrix& K, uint32_t i, uint32_t j, const MgcMatrix3& block)
{
    double* row = K.data + int64_t(3 * i) * K.stride + 3 * j;
    for (int r = 0; r < 3; ++r, row += K.stride)
        for (int c = 0; c < 3; ++c)
            row[c] = block(r, c);
}

}  // namespace

void writeImpulseMatrix(DenseMatrix& K, uint32_t n, double linear, const MgcVector3* leverA,
                        const MgcMatrix3& weightedInertiaA, const MgcVector3* leverB,
                        const MgcMatrix3& weightedInertiaB)
{
    if (n > kMaxImpulseContacts)
        n = kMaxImpulseContacts;
    MgcMatrix3 leftA[kMaxImpulseContacts];
    MgcMatrix3 rightA[kMaxImpulseContacts];
    MgcMatrix3 leftB[kMaxImpulseContacts];
    MgcMatrix3 rightB[kMaxImpulseContacts];
    bool finite = sideFactors(n, leverA, weightedInertiaA, leftA, rightA);
    if (leverB)
        finite = sideFactors(n, leverB, weightedInertiaB, leftB, rightB) && finite;
    const MgcMatrix3 diagonal(linear, 0.0, 0.0, 0.0, linear, 0.0, 0.0, 0.0, linear);

    // The terms P(r, c) [r_j]x(c, c) of the block products may be left out
    // when every left factor P is finite and `linear` is not -0. Each such
    // term is then +0 or -0, so leaving it out of a sum of three changes the
    // sum at most from one zero to the other. The block entry subtracts the
    // product from an entry of the diagonal matrix, which is +0 or `linear`,
    // never -0; a difference x - y with x not -0 is the same for y = +0 and
    // y = -0, and is itself never -0, so the second subtraction (body B)
    // does not see the sign of a zero either: every entry is bit for bit the
    // full expression's.
    const bool dropZeroTerms = finite && !(linear == 0.0 && std::signbit(linear));
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t j = 0; j < n; ++j) {
            MgcMatrix3 block;
            if (dropZeroTerms) {
                block = diagonal - timesCrossMatrix(leftA[i], rightA[j]);
                if (leverB)
                    block = block - timesCrossMatrix(leftB[i], rightB[j]);
            } else {
                block = diagonal - leftA[i] * rightA[j];
                if (leverB)
                    block = block - leftB[i] * rightB[j];
            }
            writeBlock(K, i, j, block);
        }
    }
}
