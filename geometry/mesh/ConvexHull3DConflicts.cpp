#include "geometry/mesh/ConvexHull3DConflicts.h"

#include <bit>
#include <cmath>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "geometry/mesh/ConvexHull3DBuilder.h"

namespace convex_hull {
namespace {

using Mgc::MgcVector3;

// How far a rounded projection q·n (three products, two sums) can lie from
// the exact one, per unit of |q|, for a normal of about unit length: under
// 4e-16, taken with room to spare. The absolute floor covers products
// rounded among the subnormal numbers (a few units of 2^-1074).
constexpr double kProjectionError = 1e-14;
constexpr double kAbsoluteFloor = 1e-300;
// How far the rounded residual r = n_F - a n_V - b n_N (summed over its
// axes) can lie from the exact one, per unit of 1 + a + b: under 2e-15.
constexpr double kResidualError = 1e-14;
// Room for the rounding of the bound itself (a few operations), per unit of
// the size of its terms.
constexpr double kBoundSlack = 1e-12;
// Below this, 1 - (n_V·n_N)^2 is too small for the two-face split to be
// worth solving (the faces are all but parallel).
constexpr double kLeastSplitDeterminant = 1e-12;

// The least list level a face may keep by the split (a, b): see the header.
double boundBySplit(const FacePlane& face, const FacePlane& v, double levelV, const FacePlane* n, double levelN,
                    double a, double b, double reach)
{
    MgcVector3 r = face.normal - v.normal * a;
    if (n != nullptr)
        r = r - n->normal * b;
    const double rLength = std::fabs(r.x) + std::fabs(r.y) + std::fabs(r.z) + kResidualError * (1.0 + a + b);
    const double e = kProjectionError * reach + kAbsoluteFloor;
    const double fromV = a * levelV;
    const double fromN = n != nullptr ? b * levelN : 0.0;
    const double bound = fromV + fromN + (a + b + 1.0) * e + reach * rLength;
    return bound + kBoundSlack * (std::fabs(fromV) + std::fabs(fromN) + std::fabs(bound)) + kAbsoluteFloor;
}

#if defined(__GNUC__) && defined(__x86_64__)
[[gnu::target("avx")]] void levelsOfLeafAvx(const MgcVector3* points, const uint32_t* indices, uint32_t count,
                                             uint64_t planes, const LevelColumns& c, uint64_t* fronts,
                                             uint64_t* listed)
{
    const int first = std::countr_zero(planes) & ~3;
    const int end = 64 - std::countl_zero(planes);
    if (end - first <= 8) {
        // Eight planes at most (nearly always): the planes stay in
        // registers over the points. With four planes or fewer the second
        // four are the first again.
        const int second = first + 4 < end ? first + 4 : first;
        const __m256d nx0 = _mm256_loadu_pd(c.nx + first), ny0 = _mm256_loadu_pd(c.ny + first),
                      nz0 = _mm256_loadu_pd(c.nz + first), front0 = _mm256_loadu_pd(c.front + first),
                      list0 = _mm256_loadu_pd(c.listed + first);
        const __m256d nx1 = _mm256_loadu_pd(c.nx + second), ny1 = _mm256_loadu_pd(c.ny + second),
                      nz1 = _mm256_loadu_pd(c.nz + second), front1 = _mm256_loadu_pd(c.front + second),
                      list1 = _mm256_loadu_pd(c.listed + second);
        for (uint32_t k = 0; k < count; ++k) {
            const MgcVector3& p = points[indices[k]];
            const __m256d x = _mm256_set1_pd(p.x), y = _mm256_set1_pd(p.y), z = _mm256_set1_pd(p.z);
            const __m256d along0 =
                _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(x, nx0), _mm256_mul_pd(y, ny0)), _mm256_mul_pd(z, nz0));
            const __m256d along1 =
                _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(x, nx1), _mm256_mul_pd(y, ny1)), _mm256_mul_pd(z, nz1));
            const uint64_t f0 = static_cast<uint64_t>(_mm256_movemask_pd(_mm256_cmp_pd(along0, front0, _CMP_GT_OQ)));
            const uint64_t f1 = static_cast<uint64_t>(_mm256_movemask_pd(_mm256_cmp_pd(along1, front1, _CMP_GT_OQ)));
            const uint64_t l0 = static_cast<uint64_t>(_mm256_movemask_pd(_mm256_cmp_pd(along0, list0, _CMP_GT_OQ)));
            const uint64_t l1 = static_cast<uint64_t>(_mm256_movemask_pd(_mm256_cmp_pd(along1, list1, _CMP_GT_OQ)));
            fronts[k] = ((f0 << first) | (f1 << second)) & planes;
            listed[k] = ((l0 << first) | (l1 << second)) & planes;
        }
        return;
    }
    for (uint32_t k = 0; k < count; ++k) {
        const MgcVector3& p = points[indices[k]];
        const __m256d x = _mm256_set1_pd(p.x), y = _mm256_set1_pd(p.y), z = _mm256_set1_pd(p.z);
        uint64_t front = 0, list = 0;
        for (int i = first; i < end; i += 4) {
            const __m256d xy =
                _mm256_add_pd(_mm256_mul_pd(x, _mm256_loadu_pd(c.nx + i)), _mm256_mul_pd(y, _mm256_loadu_pd(c.ny + i)));
            const __m256d along = _mm256_add_pd(xy, _mm256_mul_pd(z, _mm256_loadu_pd(c.nz + i)));
            front |= static_cast<uint64_t>(_mm256_movemask_pd(_mm256_cmp_pd(along, _mm256_loadu_pd(c.front + i), _CMP_GT_OQ)))
                     << i;
            list |= static_cast<uint64_t>(_mm256_movemask_pd(_mm256_cmp_pd(along, _mm256_loadu_pd(c.listed + i), _CMP_GT_OQ)))
                    << i;
        }
        fronts[k] = front & planes;
        listed[k] = list & planes;
    }
}

bool hasAvx()
{
    static const bool has = __builtin_cpu_supports("avx");
    return has;
}
#endif

}  // namespace

void levelsOfLeaf(const MgcVector3* points, const uint32_t* indices, uint32_t count, uint64_t planes,
                  const LevelColumns& c, uint64_t* fronts, uint64_t* listed)
{
#if defined(__GNUC__) && defined(__x86_64__)
    if (hasAvx()) {
        levelsOfLeafAvx(points, indices, count, planes, c, fronts, listed);
        return;
    }
#endif
    const int first = std::countr_zero(planes);
    const int end = 64 - std::countl_zero(planes);
    for (uint32_t k = 0; k < count; ++k) {
        const MgcVector3& p = points[indices[k]];
        uint64_t front = 0, list = 0;
#if defined(__SSE2__)
        // Two planes at a time, from an even place.
        const __m128d x = _mm_set1_pd(p.x), y = _mm_set1_pd(p.y), z = _mm_set1_pd(p.z);
        for (int i = first & ~1; i < end; i += 2) {
            const __m128d xy = _mm_add_pd(_mm_mul_pd(x, _mm_loadu_pd(c.nx + i)), _mm_mul_pd(y, _mm_loadu_pd(c.ny + i)));
            const __m128d along = _mm_add_pd(xy, _mm_mul_pd(z, _mm_loadu_pd(c.nz + i)));
            front |= static_cast<uint64_t>(_mm_movemask_pd(_mm_cmpgt_pd(along, _mm_loadu_pd(c.front + i)))) << i;
            list |= static_cast<uint64_t>(_mm_movemask_pd(_mm_cmpgt_pd(along, _mm_loadu_pd(c.listed + i)))) << i;
        }
#else
        for (int i = first; i < end; ++i) {
            const double along = p.x * c.nx[i] + p.y * c.ny[i] + p.z * c.nz[i];
            front |= static_cast<uint64_t>(along > c.front[i]) << i;
            list |= static_cast<uint64_t>(along > c.listed[i]) << i;
        }
#endif
        fronts[k] = front & planes;
        listed[k] = list & planes;
    }
}

ListSources listLevelFrom(const FacePlane& face, uint32_t visible, const FacePlane& v, double levelV,
                          uint32_t across, const FacePlane* n, double levelN, double reach)
{
    ListSources sources{visible, across, std::numeric_limits<double>::quiet_NaN()};
    const double fv = face.normal.Dot(v.normal);
    if (n != nullptr) {
        // The split of n_F over n_V and n_N (all three nearly at right
        // angles to the side they share) by least squares.
        const double cosine = v.normal.Dot(n->normal);
        const double fn = face.normal.Dot(n->normal);
        const double determinant = 1.0 - cosine * cosine;
        if (determinant > kLeastSplitDeterminant) {
            const double a = (fv - cosine * fn) / determinant;
            const double b = (fn - cosine * fv) / determinant;
            if (a >= 0.0 && b >= 0.0) {
                const double bound = boundBySplit(face, v, levelV, n, levelN, a, b, reach);
                if (bound <= face.frontLevel) {
                    sources.level = bound;
                    return sources;
                }
            }
        }
    }
    // Faces all but parallel (a flat stretch of the hull): the visible face
    // alone.
    sources.across = kNoFace;
    if (fv >= 0.0) {
        const double bound = boundBySplit(face, v, levelV, nullptr, 0.0, fv, 0.0, reach);
        if (bound <= face.frontLevel)
            sources.level = bound;
    }
    return sources;
}

}  // namespace convex_hull
