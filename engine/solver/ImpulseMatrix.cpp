#include "engine/solver/ImpulseMatrix.h"

#include "geometry/math/DoublePair.h"
#include "geometry/math/ProcessorFeatures.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {

// ([r_i]x W) for every contact i, and [r_j]x for every contact j. True when
// every entry of every ([r_i]x W) is finite.
// Finiteness is read from a running sum of e - e over the entries: each
// term is +0 for a finite e and NaN for an infinite or NaN one, so the sum
// stays +0 exactly while every entry is finite.
[[gnu::always_inline]] inline bool sideFactors(uint32_t n, const MgcVector3* levers, const MgcMatrix3& weighted, MgcMatrix3* left, MgcMatrix3* right)
{
    DoublePair spread = splatPair(0.0);
    double last = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        right[i] = Mgc::SkewSymmetric(levers[i]);
        left[i] = right[i] * weighted;
        const double* e = left[i];
        for (int k = 0; k < 8; k += 2) {
            const DoublePair entries = loadPair(e + k);
            spread += entries - entries;
        }
        last += e[8] - e[8];
    }
    return (spread[0] + spread[1]) + last == 0.0;
}

// sideFactors with each entry of ([r_i]x W) summed without the term of
// [r_i]x's diagonal, whose factor is the literal 0 (the other two terms
// added in the same order). An entry can then differ from sideFactors'
// only when both are zero, and then only in its sign: x + (+-0) is x for
// every x but a zero. The result is the same, and it is sideFactors': an
// entry that is not finite there holds 0 times a non-finite W(k, c), and
// that W(k, c) enters the entries (j, c) of the two other rows j with the
// factor [r_i]x(j, k) here, which makes them infinite or NaN.
[[gnu::always_inline]] inline bool leanSideFactors(uint32_t n, const MgcVector3* levers, const MgcMatrix3& weighted, MgcMatrix3* left,
                     MgcMatrix3* right)
{
    DoublePair spread = splatPair(0.0);
    double last = 0.0;
    const DoublePair w0 = DoublePair{weighted(0, 0), weighted(0, 1)};
    const DoublePair w1 = DoublePair{weighted(1, 0), weighted(1, 1)};
    const DoublePair w2 = DoublePair{weighted(2, 0), weighted(2, 1)};
    for (uint32_t i = 0; i < n; ++i) {
        const MgcMatrix3 s = Mgc::SkewSymmetric(levers[i]);
        right[i] = s;
        // Columns 0 and 1 of each row side by side, column 2 alone.
        const DoublePair row0 = splatPair(s(0, 1)) * w1 + splatPair(s(0, 2)) * w2;
        const DoublePair row1 = splatPair(s(1, 0)) * w0 + splatPair(s(1, 2)) * w2;
        const DoublePair row2 = splatPair(s(2, 0)) * w0 + splatPair(s(2, 1)) * w1;
        const double e02 = s(0, 1) * weighted(1, 2) + s(0, 2) * weighted(2, 2);
        const double e12 = s(1, 0) * weighted(0, 2) + s(1, 2) * weighted(2, 2);
        const double e22 = s(2, 0) * weighted(0, 2) + s(2, 1) * weighted(1, 2);
        left[i] = MgcMatrix3(row0[0], row0[1], e02, row1[0], row1[1], e12, row2[0], row2[1], e22);
        spread += (row0 - row0) + (row1 - row1) + (row2 - row2);
        last += (e02 - e02) + (e12 - e12) + (e22 - e22);
    }
    return (spread[0] + spread[1]) + last == 0.0;
}

[[gnu::always_inline]] inline void writeBlock(DenseMatrix& K, uint32_t i, uint32_t j, const MgcMatrix3& block)
{
    double* row = K.data + int64_t(3 * i) * K.stride + 3 * j;
    for (int r = 0; r < 3; ++r, row += K.stride)
        for (int c = 0; c < 3; ++c)
            row[c] = block(r, c);
}

// The six entries of [r]x that are not the literal 0, for contacts j and
// j + 1 side by side (lane 0 and lane 1).
struct CrossPairs {
    DoublePair s01, s02, s10, s12, s20, s21;
};

[[gnu::always_inline]] inline CrossPairs crossPairs(const MgcMatrix3& first, const MgcMatrix3& second)
{
    auto both = [&](int r, int c) { return DoublePair{first(r, c), second(r, c)}; };
    return {both(0, 1), both(0, 2), both(1, 0), both(1, 2), both(2, 0), both(2, 1)};
}

// Row r of the blocks (i, j) for every even j < 2 * pairs together with
// (i, j + 1) in the other lane, then (with `single`) of the block (i, 2 *
// pairs) alone, from crossA[pairs] and crossB[pairs] whose lanes hold the
// same contact: only lane 0 is stored. Each entry is P [r]x without the three
// terms P(r, c) [r]x(c, c), whose factor is the literal 0 (the sum of the
// other two terms, added in the same order), subtracted from the diagonal's
// entry and then (with B) the B sum subtracted, as the block expression
// subtracts them.
template <bool withB>
[[gnu::always_inline]] inline void writePairedBlockRow(double* row, uint32_t pairs, bool single, const MgcMatrix3& diagonal, int r,
                         const MgcMatrix3& leftA, const CrossPairs* crossA, const MgcMatrix3& leftB,
                         const CrossPairs* crossB)
{
    const DoublePair d0 = splatPair(diagonal(r, 0)), d1 = splatPair(diagonal(r, 1)), d2 = splatPair(diagonal(r, 2));
    const DoublePair a0 = splatPair(leftA(r, 0)), a1 = splatPair(leftA(r, 1)), a2 = splatPair(leftA(r, 2));
    const DoublePair b0 = splatPair(leftB(r, 0)), b1 = splatPair(leftB(r, 1)), b2 = splatPair(leftB(r, 2));
    auto entries = [&](uint32_t p, DoublePair& e0, DoublePair& e1, DoublePair& e2) {
        const CrossPairs& s = crossA[p];
        e0 = d0 - (a1 * s.s10 + a2 * s.s20);
        e1 = d1 - (a0 * s.s01 + a2 * s.s21);
        e2 = d2 - (a0 * s.s02 + a1 * s.s12);
        if (withB) {
            const CrossPairs& t = crossB[p];
            e0 = e0 - (b1 * t.s10 + b2 * t.s20);
            e1 = e1 - (b0 * t.s01 + b2 * t.s21);
            e2 = e2 - (b0 * t.s02 + b1 * t.s12);
        }
    };
    DoublePair e0, e1, e2;
    for (uint32_t p = 0; p < pairs; ++p, row += 6) {
        entries(p, e0, e1, e2);
        row[0] = e0[0];
        row[1] = e1[0];
        row[2] = e2[0];
        row[3] = e0[1];
        row[4] = e1[1];
        row[5] = e2[1];
    }
    if (single) {
        entries(pairs, e0, e1, e2);
        row[0] = e0[0];
        row[1] = e1[0];
        row[2] = e2[0];
    }
}

#if defined(__x86_64__) || defined(__i386__)
#define QUAD_INLINE [[gnu::target("avx"), gnu::always_inline]] inline

// Lane l of a quad of a row's entries that starts at column 4k holds block
// column c = (k + l) mod 3, so the quads of a row repeat the same three
// column patterns, phases 0, 1 and 2.
// The blend takes the lanes as an immediate: a constant, not a call, so
// that builds without optimisation (where the blend is a macro, hence the
// parentheses around each use) see a constant too.
template <int phase, int column>
inline constexpr int kLanesOfColumn = [] {
    int mask = 0;
    for (int l = 0; l < 4; ++l)
        if ((phase + l) % 3 == column)
            mask |= 1 << l;
    return mask;
}();

// The factors of one row of a body's term in the three phases: `first`
// multiplies the entries of [r_j]x in `cross.first`, `second` those in
// `cross.second` (see QuadCrossRows).
struct QuadFactors {
    __m256d first[3];
    __m256d second[3];
};

// The factors of row r of a left factor P, for entry (r, c) of a block
// P [r_j]x less its zero terms: P(r, 1) [r_j]x(1, 0) + P(r, 2) [r_j]x(2, 0)
// for c = 0, P(r, 0) [r_j]x(0, 1) + P(r, 2) [r_j]x(2, 1) for c = 1 and
// P(r, 0) [r_j]x(0, 2) + P(r, 1) [r_j]x(1, 2) for c = 2.
template <int phase>
QUAD_INLINE void setQuadFactors(QuadFactors& f, __m256d p0, __m256d p1, __m256d p2)
{
    f.first[phase] = _mm256_blend_pd(p0, p1, (kLanesOfColumn<phase, 0>));
    f.second[phase] = _mm256_blend_pd(p2, p1, (kLanesOfColumn<phase, 2>));
}

// A left factor ([r_i]x W) laid out by rows padded to four entries, so that
// a row is worked out and stored as one quad (lane 3 is never read).
struct QuadLeft {
    alignas(32) double row[3][4];
};

QUAD_INLINE void quadFactors(QuadFactors& f, const double* leftRow)
{
    const __m256d p0 = _mm256_broadcast_sd(leftRow + 0);
    const __m256d p1 = _mm256_broadcast_sd(leftRow + 1);
    const __m256d p2 = _mm256_broadcast_sd(leftRow + 2);
    setQuadFactors<0>(f, p0, p1, p2);
    setQuadFactors<1>(f, p0, p1, p2);
    setQuadFactors<2>(f, p0, p1, p2);
}

// The entries of [r_j]x that the factors multiply, in the columns' order
// along a row: at column 3j + c, first holds [r_j]x(1, 0), [r_j]x(0, 1),
// [r_j]x(0, 2) and second [r_j]x(2, 0), [r_j]x(2, 1), [r_j]x(1, 2) for
// c = 0, 1, 2; the entries past the last contact's are zeros up to a whole
// quad (a row of one contact reads one of them).
struct QuadCrossRows {
    static constexpr uint32_t kLength = 3 * kMaxImpulseContacts + 4;
    alignas(32) double first[kLength];
    alignas(32) double second[kLength];
};

// leanSideFactors for the quad writer: the same entries of [r_i]x, put
// straight into the cross rows, and each row of ([r_i]x W) as the same two
// products and one sum per entry, three entries side by side (lane 3 holds
// a product with zeros and is left out of the finiteness test).
// True only when every entry is finite: each column's entries are summed,
// and a sum with an infinite or NaN term is infinite or NaN, so s - s is
// not 0. The test may fail for finite entries whose sum overflows; the
// matrix is then worked out as without AVX, with the same bits.
QUAD_INLINE bool quadSideFactors(uint32_t n, const MgcVector3* levers, const MgcMatrix3& weighted, QuadLeft* left,
                                 QuadCrossRows& cross)
{
    const __m256d w0 = _mm256_setr_pd(weighted(0, 0), weighted(0, 1), weighted(0, 2), 0.0);
    const __m256d w1 = _mm256_setr_pd(weighted(1, 0), weighted(1, 1), weighted(1, 2), 0.0);
    const __m256d w2 = _mm256_setr_pd(weighted(2, 0), weighted(2, 1), weighted(2, 2), 0.0);
    // Negation flips the sign bit, as the unary minus does.
    const __m256d sign = _mm256_set1_pd(-0.0);
    __m256d total = _mm256_setzero_pd();
    for (uint32_t i = 0; i < n; ++i) {
        const MgcVector3& v = levers[i];
        // [r]x = (0, -z, y; z, 0, -x; -y, x, 0), each entry in all lanes.
        const __m256d x = _mm256_broadcast_sd(&v.x);
        const __m256d y = _mm256_broadcast_sd(&v.y);
        const __m256d z = _mm256_broadcast_sd(&v.z);
        const __m256d s01 = _mm256_xor_pd(z, sign), s02 = y, s10 = z;
        const __m256d s12 = _mm256_xor_pd(x, sign), s20 = _mm256_xor_pd(y, sign), s21 = x;
        double* a = cross.first + 3 * i;
        double* b = cross.second + 3 * i;
        a[0] = s10[0];
        a[1] = s01[0];
        a[2] = s02[0];
        b[0] = s20[0];
        b[1] = s21[0];
        b[2] = s12[0];
        const __m256d row0 = _mm256_add_pd(_mm256_mul_pd(s01, w1), _mm256_mul_pd(s02, w2));
        const __m256d row1 = _mm256_add_pd(_mm256_mul_pd(s10, w0), _mm256_mul_pd(s12, w2));
        const __m256d row2 = _mm256_add_pd(_mm256_mul_pd(s20, w0), _mm256_mul_pd(s21, w1));
        _mm256_store_pd(left[i].row[0], row0);
        _mm256_store_pd(left[i].row[1], row1);
        _mm256_store_pd(left[i].row[2], row2);
        total = _mm256_add_pd(total, _mm256_add_pd(_mm256_add_pd(row0, row1), row2));
    }
    const __m256d zero = _mm256_setzero_pd();
    _mm256_storeu_pd(cross.first + 3 * n, zero);
    _mm256_storeu_pd(cross.second + 3 * n, zero);
    const __m256d spread = _mm256_sub_pd(total, total);
    return (_mm256_movemask_pd(_mm256_cmp_pd(spread, zero, _CMP_EQ_OQ)) & 7) == 7;
}

// The entries of the quad of a row that starts at column `at` (at mod 3 =
// phase): the diagonal's entry less body A's sum of the two terms, then
// less body B's, each entry as the block expression less its zero terms
// works it out.
template <bool withB, int phase>
QUAD_INLINE __m256d quadEntries(int at, const __m256d* diagonal, const QuadFactors& a, const QuadCrossRows& crossA,
                                const QuadFactors& b, const QuadCrossRows& crossB)
{
    __m256d e = _mm256_sub_pd(diagonal[phase],
                              _mm256_add_pd(_mm256_mul_pd(a.first[phase], _mm256_loadu_pd(crossA.first + at)),
                                            _mm256_mul_pd(a.second[phase], _mm256_loadu_pd(crossA.second + at))));
    if (withB)
        e = _mm256_sub_pd(e, _mm256_add_pd(_mm256_mul_pd(b.first[phase], _mm256_loadu_pd(crossB.first + at)),
                                           _mm256_mul_pd(b.second[phase], _mm256_loadu_pd(crossB.second + at))));
    return e;
}

// One row's 3n entries: the whole quads in order, then, when 3n is no
// multiple of four, the quad that ends at the row's last entry (columns
// 3n - 4 on, phase 2), which writes some entries again with the same bits.
// A row of one contact (three entries) writes its quad's first three lanes.
template <bool withB, uint32_t n, int... quad>
QUAD_INLINE void writeQuadRow(std::integer_sequence<int, quad...>, double* row, const __m256d* diagonal,
                              const QuadFactors& a, const QuadCrossRows& crossA, const QuadFactors& b,
                              const QuadCrossRows& crossB)
{
    constexpr int kEntries = int(3 * n);
    (_mm256_storeu_pd(row + 4 * quad, quadEntries<withB, quad % 3>(4 * quad, diagonal, a, crossA, b, crossB)), ...);
    if constexpr (kEntries < 4) {
        _mm256_maskstore_pd(row, _mm256_setr_epi64x(-1, -1, -1, 0),
                            quadEntries<withB, 0>(0, diagonal, a, crossA, b, crossB));
    } else if constexpr (kEntries % 4 != 0) {
        _mm256_storeu_pd(row + kEntries - 4, quadEntries<withB, 2>(kEntries - 4, diagonal, a, crossA, b, crossB));
    }
}

// The blocks less their zero terms, as writePairedBlockRow works them out,
// with four entries of a row side by side, for n contacts.
template <uint32_t n, bool withB>
[[gnu::target("avx")]] void writeQuadBlocksOf(DenseMatrix& K, double linear, const QuadLeft* leftA,
                                              const QuadCrossRows& crossA, const QuadLeft* leftB,
                                              const QuadCrossRows& crossB)
{
    // Row r of the diagonal matrix in the three phases: linear at column r,
    // 0.0 elsewhere.
    const __m256d zero = _mm256_set1_pd(0.0);
    const __m256d onDiagonal = _mm256_set1_pd(linear);
    const __m256d diagonal[3][3] = {
        {_mm256_blend_pd(zero, onDiagonal, (kLanesOfColumn<0, 0>)), _mm256_blend_pd(zero, onDiagonal, (kLanesOfColumn<1, 0>)),
         _mm256_blend_pd(zero, onDiagonal, (kLanesOfColumn<2, 0>))},
        {_mm256_blend_pd(zero, onDiagonal, (kLanesOfColumn<0, 1>)), _mm256_blend_pd(zero, onDiagonal, (kLanesOfColumn<1, 1>)),
         _mm256_blend_pd(zero, onDiagonal, (kLanesOfColumn<2, 1>))},
        {_mm256_blend_pd(zero, onDiagonal, (kLanesOfColumn<0, 2>)), _mm256_blend_pd(zero, onDiagonal, (kLanesOfColumn<1, 2>)),
         _mm256_blend_pd(zero, onDiagonal, (kLanesOfColumn<2, 2>))},
    };
    constexpr auto kWholeQuads = std::make_integer_sequence<int, int(3 * n / 4)>();
    // The rows' stores could alias K's fields as far as the compiler knows:
    // read them once.
    double* const data = K.data;
    const int64_t stride = K.stride;
    QuadFactors a;
    QuadFactors b;
    double* row = data;
    for (uint32_t i = 0; i < n; ++i) {
#pragma GCC unroll 3
        for (int r = 0; r < 3; ++r, row += stride) {
            quadFactors(a, leftA[i].row[r]);
            if (withB)
                quadFactors(b, leftB[i].row[r]);
            writeQuadRow<withB, n>(kWholeQuads, row, diagonal[r], a, crossA, withB ? b : a, withB ? crossB : crossA);
        }
    }
}

using QuadBlocks = void (*)(DenseMatrix&, double, const QuadLeft*, const QuadCrossRows&, const QuadLeft*,
                            const QuadCrossRows&);

template <bool withB, std::size_t... count>
constexpr std::array<QuadBlocks, sizeof...(count)> quadBlockTable(std::index_sequence<count...>)
{
    return {&writeQuadBlocksOf<uint32_t(count + 1), withB>...};
}

// The quad writer for every contact count 1..kMaxImpulseContacts, with and
// without body B.
constexpr auto kQuadBlocks = quadBlockTable<false>(std::make_index_sequence<kMaxImpulseContacts>());
constexpr auto kQuadBlocksWithB = quadBlockTable<true>(std::make_index_sequence<kMaxImpulseContacts>());

// The blocks less their zero terms four entries at a time, when they are
// the full expression's (see writeMatrix); false, with nothing written,
// when they may not be.
[[gnu::target("avx")]] bool writeQuadMatrix(DenseMatrix& K, uint32_t n, double linear,
                                                                     const MgcVector3* leverA,
                                                                     const MgcMatrix3& weightedInertiaA,
                                                                     const MgcVector3* leverB,
                                                                     const MgcMatrix3& weightedInertiaB)
{
    if (linear == 0.0 && std::signbit(linear))
        return false;
    QuadLeft leftA[kMaxImpulseContacts];
    QuadLeft leftB[kMaxImpulseContacts];
    QuadCrossRows crossA;
    QuadCrossRows crossB;
    bool finite = quadSideFactors(n, leverA, weightedInertiaA, leftA, crossA);
    if (leverB)
        finite = quadSideFactors(n, leverB, weightedInertiaB, leftB, crossB) && finite;
    if (!finite)
        return false;
    if (n > 0)
        (leverB ? kQuadBlocksWithB : kQuadBlocks)[n - 1](K, linear, leftA, crossA, leftB, crossB);
    return true;
}
#undef QUAD_INLINE
#endif

// Room for the side factors of kMaxImpulseContacts contacts, left
// uninitialised: sideFactors writes every factor the products read, and
// zeroing four such arrays on every call cost a third of the matrix's
// writing. (An array of bytes holds matrices of a trivially copyable type
// once they are assigned.)
class FactorArray {
    static_assert(std::is_trivially_copyable_v<MgcMatrix3> && std::is_trivially_destructible_v<MgcMatrix3>);

public:
    MgcMatrix3* data() { return std::launder(reinterpret_cast<MgcMatrix3*>(bytes)); }

private:
    alignas(MgcMatrix3) unsigned char bytes[kMaxImpulseContacts * sizeof(MgcMatrix3)];
};

// writeImpulseMatrix's work, laid in place in each of its two builds; the
// AVX build (`quads`) works out the blocks less their zero terms four
// entries at a time.
template <bool quads>
[[gnu::always_inline]] inline void writeMatrix(DenseMatrix& K, uint32_t n, double linear, const MgcVector3* leverA,
                                               const MgcMatrix3& weightedInertiaA, const MgcVector3* leverB,
                                               const MgcMatrix3& weightedInertiaB)
{
    if (n > kMaxImpulseContacts)
        n = kMaxImpulseContacts;
#if defined(__x86_64__) || defined(__i386__)
    if constexpr (quads) {
        if (writeQuadMatrix(K, n, linear, leverA, weightedInertiaA, leverB, weightedInertiaB))
            return;
    }
#endif
    FactorArray leftAStorage, rightAStorage, leftBStorage, rightBStorage;
    MgcMatrix3* leftA = leftAStorage.data();
    MgcMatrix3* rightA = rightAStorage.data();
    MgcMatrix3* leftB = leftBStorage.data();
    MgcMatrix3* rightB = rightBStorage.data();
    // The lean factors decide finiteness as the full ones would; the paired
    // blocks below take them as they are (see leanSideFactors), the full
    // expression at the end takes the full factors.
    bool finite = leanSideFactors(n, leverA, weightedInertiaA, leftA, rightA);
    if (leverB)
        finite = leanSideFactors(n, leverB, weightedInertiaB, leftB, rightB) && finite;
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
    // Without the zero terms, blocks (i, j) and (i, j + 1) are worked out
    // side by side, each lane computing one block's entry (the full
    // expression below less the zero terms); with n odd, the last block column goes through the same lanes, both
    // holding its contact.
    if (dropZeroTerms) {
        const uint32_t pairs = n / 2;
        const bool single = n % 2 != 0;
        CrossPairs crossA[(kMaxImpulseContacts + 1) / 2];
        CrossPairs crossB[(kMaxImpulseContacts + 1) / 2];
        for (uint32_t p = 0; p < pairs; ++p) {
            crossA[p] = crossPairs(rightA[2 * p], rightA[2 * p + 1]);
            if (leverB)
                crossB[p] = crossPairs(rightB[2 * p], rightB[2 * p + 1]);
        }
        if (single) {
            crossA[pairs] = crossPairs(rightA[n - 1], rightA[n - 1]);
            if (leverB)
                crossB[pairs] = crossPairs(rightB[n - 1], rightB[n - 1]);
        }
        for (uint32_t i = 0; i < n; ++i) {
            double* row = K.data + int64_t(3 * i) * K.stride;
            for (int r = 0; r < 3; ++r, row += K.stride) {
                if (leverB) {
                    writePairedBlockRow<true>(row, pairs, single, diagonal, r, leftA[i], crossA, leftB[i], crossB);
                } else {
                    // Without body B the B factors are never read: body A's
                    // only fill their places.
                    writePairedBlockRow<false>(row, pairs, single, diagonal, r, leftA[i], crossA, leftA[i], crossA);
                }
            }
        }
        return;
    }
    sideFactors(n, leverA, weightedInertiaA, leftA, rightA);
    if (leverB)
        sideFactors(n, leverB, weightedInertiaB, leftB, rightB);
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t j = 0; j < n; ++j) {
            MgcMatrix3 block = diagonal - leftA[i] * rightA[j];
            if (leverB)
                block = block - leftB[i] * rightB[j];
            writeBlock(K, i, j, block);
        }
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The same work built for processors with AVX: the same operations on the
// same values in the same order, in their three-operand forms.
[[gnu::target("avx"), gnu::noinline]] void writeMatrixWithAvx(DenseMatrix& K, uint32_t n, double linear,
                                                              const MgcVector3* leverA,
                                                              const MgcMatrix3& weightedInertiaA,
                                                              const MgcVector3* leverB,
                                                              const MgcMatrix3& weightedInertiaB)
{
    writeMatrix<true>(K, n, linear, leverA, weightedInertiaA, leverB, weightedInertiaB);
}
#endif

}  // namespace

void writeImpulseMatrix(DenseMatrix& K, uint32_t n, double linear, const MgcVector3* leverA,
                        const MgcMatrix3& weightedInertiaA, const MgcVector3* leverB,
                        const MgcMatrix3& weightedInertiaB)
{
#if defined(__x86_64__) || defined(__i386__)
    if (vectorImpulseMatrixEnabled && processorRunsAvx()) {
        writeMatrixWithAvx(K, n, linear, leverA, weightedInertiaA, leverB, weightedInertiaB);
        return;
    }
#endif
    writeMatrix<false>(K, n, linear, leverA, weightedInertiaA, leverB, weightedInertiaB);
}
