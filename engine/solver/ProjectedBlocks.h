#pragma once

#include "engine/solver/DenseMatrix.h"

#include "geometry/math/MgcVector3.h"

#include <cstdint>

// The normal systems of a pair's contacts are projections of its impulse
// matrix K (see ImpulseMatrix.h): entry (i, j) is n_i . (K_ij d_j), the
// velocity change along contact i's normal n_i for a unit impulse along
// direction d_j at contact j, K_ij being the 3 x 3 block at rows and
// columns 3i and 3j.
//
// Each entry is summed as the matrix and vector types sum it: every row of
// K_ij times d_j as ((k0 dx + k1 dy) + k2 dz), and the three row sums
// projected on n_i as ((nx x + ny y) + nz z). Where the processor has AVX
// (and vectorImpulseMatrixEnabled is on), four blocks of a block row are
// worked out side by side, each lane doing one entry's operations in that
// order: every entry is the same bit for bit either way.
//
// Writes out[i * outStride + j] for i, j < n and nothing else. n is at most
// kMaxProjectedContacts; K must hold 3n rows and columns.
constexpr uint32_t kMaxProjectedContacts = 24;

// Entry (i, j), read in place.
[[gnu::always_inline]] inline double projectedBlockEntry(const DenseMatrix& K, uint32_t i, uint32_t j,
                                                         const Mgc::MgcVector3& n, const Mgc::MgcVector3& d)
{
    const double* row0 = K.data + int64_t(3 * i) * K.stride + 3 * j;
    const double* row1 = row0 + K.stride;
    const double* row2 = row1 + K.stride;
    const double x = row0[0] * d.x + row0[1] * d.y + row0[2] * d.z;
    const double y = row1[0] * d.x + row1[1] * d.y + row1[2] * d.z;
    const double z = row2[0] * d.x + row2[1] * d.y + row2[2] * d.z;
    return n.x * x + n.y * y + n.z * z;
}

// The entries of four contacts or more (see writeProjectedBlocks).
void writeManyProjectedBlocks(const DenseMatrix& K, uint32_t n, const Mgc::MgcVector3* rowNormals,
                              const Mgc::MgcVector3* directions, double* out, int64_t outStride);

// Up to three contacts' entries are worked out in place, one at a time
// (fewer instructions than the call and the quads' set-up); more go to
// writeManyProjectedBlocks.
inline void writeProjectedBlocks(const DenseMatrix& K, uint32_t n, const Mgc::MgcVector3* rowNormals,
                                 const Mgc::MgcVector3* directions, double* out, int64_t outStride)
{
    if (n >= 4) {
        writeManyProjectedBlocks(K, n, rowNormals, directions, out, outStride);
        return;
    }
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = 0; j < n; ++j)
            out[int64_t(i) * outStride + j] = projectedBlockEntry(K, i, j, rowNormals[i], directions[j]);
}
