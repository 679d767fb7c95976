#include "engine/solver/ImpulseMatrix.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {

// ([r_i]x W) for every contact i, and [r_j]x for every contact j.
void sideFactors(uint32_t n, const MgcVector3* levers, const MgcMatrix3& weighted, MgcMatrix3* left, MgcMatrix3* right)
{
    for (uint32_t i = 0; i < n; ++i) {
        right[i] = Mgc::SkewSymmetric(levers[i]);
        left[i] = right[i] * weighted;
    }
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
    sideFactors(n, leverA, weightedInertiaA, leftA, rightA);
    if (leverB)
        sideFactors(n, leverB, weightedInertiaB, leftB, rightB);
    const MgcMatrix3 diagonal(linear, 0.0, 0.0, 0.0, linear, 0.0, 0.0, 0.0, linear);
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t j = 0; j < n; ++j) {
            MgcMatrix3 block = diagonal - leftA[i] * rightA[j];
            if (leverB)
                block = block - leftB[i] * rightB[j];
            double* row = K.data + int64_t(3 * i) * K.stride + 3 * j;
            for (int r = 0; r < 3; ++r, row += K.stride)
                for (int c = 0; c < 3; ++c)
                    row[c] = block(r, c);
        }
    }
}
