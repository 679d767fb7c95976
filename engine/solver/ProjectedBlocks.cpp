#include "engine/solver/ProjectedBlocks.h"

#include "engine/solver/ImpulseMatrix.h"

#include "geometry/math/ProcessorFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

using Mgc::MgcVector3;

namespace {

// Entries (i, j) for j from `first` on, one at a time.
[[gnu::always_inline]] inline void writeProjectedTail(const DenseMatrix& K, uint32_t i, uint32_t first, uint32_t n,
                                                      const MgcVector3& normal, const MgcVector3* directions,
                                                      double* outRow)
{
    for (uint32_t j = first; j < n; ++j)
        outRow[j] = projectedBlockEntry(K, i, j, normal, directions[j]);
}

[[gnu::noinline]] void writePortable(const DenseMatrix& K, uint32_t n, const MgcVector3* rowNormals,
                                     const MgcVector3* directions, double* out, int64_t outStride)
{
    for (uint32_t i = 0; i < n; ++i)
        writeProjectedTail(K, i, 0, n, rowNormals[i], directions, out + int64_t(i) * outStride);
}

#if defined(__x86_64__) || defined(__i386__)
// Row r of four successive blocks (twelve entries from column 3j, three
// quads q0, q1, q2) turned into the blocks' columns: c0 holds entry (r, 0)
// of each block, c1 entry (r, 1), c2 entry (r, 2), block j + l in lane l.
struct BlockColumns {
    __m256d c0, c1, c2;
};

[[gnu::target("avx"), gnu::always_inline]] inline BlockColumns blockColumns(const double* row)
{
    const __m256d q0 = _mm256_loadu_pd(row);                      // a0 a1 a2 b0
    const __m256d q1 = _mm256_loadu_pd(row + 4);                  // b1 b2 c0 c1
    const __m256d q2 = _mm256_loadu_pd(row + 8);                  // c2 d0 d1 d2
    const __m256d middle = _mm256_permute2f128_pd(q0, q2, 0x21);  // a2 b0 c2 d0
    const __m256d low = _mm256_blend_pd(q0, q1, 0xc);             // a0 a1 c0 c1
    const __m256d high = _mm256_blend_pd(q1, q2, 0xc);            // b1 b2 d1 d2
    return {_mm256_shuffle_pd(low, middle, 0xa), _mm256_shuffle_pd(low, high, 0x5),
            _mm256_shuffle_pd(middle, high, 0xa)};
}

// The components of the directions, with room for a quad past the last
// contact: the four after it are zero.
struct DirectionQuads {
    alignas(32) double x[kMaxProjectedContacts + 4];
    alignas(32) double y[kMaxProjectedContacts + 4];
    alignas(32) double z[kMaxProjectedContacts + 4];
};

// Four entries (i, j .. j + 3) from the block row at row0, each lane as
// projectedBlockEntry works out its entry.
[[gnu::target("avx"), gnu::always_inline]] inline __m256d projectedQuad(const double* row0, int64_t stride, __m256d nx,
                                                                        __m256d ny, __m256d nz, const DirectionQuads& d,
                                                                        uint32_t j)
{
    const __m256d dx = _mm256_load_pd(d.x + j);
    const __m256d dy = _mm256_load_pd(d.y + j);
    const __m256d dz = _mm256_load_pd(d.z + j);
    const double* at = row0 + 3 * j;
    const BlockColumns r0 = blockColumns(at);
    const BlockColumns r1 = blockColumns(at + stride);
    const BlockColumns r2 = blockColumns(at + 2 * stride);
    const __m256d x =
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(r0.c0, dx), _mm256_mul_pd(r0.c1, dy)), _mm256_mul_pd(r0.c2, dz));
    const __m256d y =
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(r1.c0, dx), _mm256_mul_pd(r1.c1, dy)), _mm256_mul_pd(r1.c2, dz));
    const __m256d z =
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(r2.c0, dx), _mm256_mul_pd(r2.c1, dy)), _mm256_mul_pd(r2.c2, dz));
    return _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(nx, x), _mm256_mul_pd(ny, y)), _mm256_mul_pd(nz, z));
}

// Whole quads of blocks, then the last blocks: two or three of them as a
// quad with only their lanes stored where the quad's twelve columns lie
// within K's rows, one at a time otherwise (one costs fewer instructions
// alone). The lanes past n read entries of K outside the 3n x 3n block (or
// stale ones) with zero directions; they are never stored.
[[gnu::target("avx"), gnu::noinline]] void writeWithAvx(const DenseMatrix& K, uint32_t n, const MgcVector3* rowNormals,
                                                        const MgcVector3* directions, double* out, int64_t outStride)
{
    DirectionQuads d;
    for (uint32_t j = 0; j < n; ++j) {
        d.x[j] = directions[j].x;
        d.y[j] = directions[j].y;
        d.z[j] = directions[j].z;
    }
    const __m256d zero = _mm256_setzero_pd();
    _mm256_storeu_pd(d.x + n, zero);
    _mm256_storeu_pd(d.y + n, zero);
    _mm256_storeu_pd(d.z + n, zero);
    const uint32_t whole = n & ~3u;
    const uint32_t rest = n - whole;
    const int64_t stride = K.stride;
    const bool restAsQuad = rest >= 2 && int64_t(3 * (whole + 4)) <= stride;
    const __m256i restLanes = _mm256_setr_epi64x(-1, -1, rest > 2 ? -1 : 0, 0);
    for (uint32_t i = 0; i < n; ++i) {
        const double* row0 = K.data + int64_t(3 * i) * stride;
        double* outRow = out + int64_t(i) * outStride;
        const __m256d nx = _mm256_set1_pd(rowNormals[i].x);
        const __m256d ny = _mm256_set1_pd(rowNormals[i].y);
        const __m256d nz = _mm256_set1_pd(rowNormals[i].z);
        for (uint32_t j = 0; j < whole; j += 4)
            _mm256_storeu_pd(outRow + j, projectedQuad(row0, stride, nx, ny, nz, d, j));
        if (restAsQuad)
            _mm256_maskstore_pd(outRow + whole, restLanes, projectedQuad(row0, stride, nx, ny, nz, d, whole));
        else if (rest != 0)
            writeProjectedTail(K, i, whole, n, rowNormals[i], directions, outRow);
    }
}

// Asked once, when the program starts: the writer then reads a plain flag.
const bool projectsWithAvx = processorRunsAvx();
#endif

}  // namespace

void writeManyProjectedBlocks(const DenseMatrix& K, uint32_t n, const MgcVector3* rowNormals,
                              const MgcVector3* directions, double* out, int64_t outStride)
{
    if (n > kMaxProjectedContacts)
        n = kMaxProjectedContacts;
#if defined(__x86_64__) || defined(__i386__)
    if (projectsWithAvx && vectorImpulseMatrixEnabled) {
        writeWithAvx(K, n, rowNormals, directions, out, outStride);
        return;
    }
#endif
    writePortable(K, n, rowNormals, directions, out, outStride);
}
