// The bookkeeping behind both point choices of the hull builder: for every
// pending point the first face (in list order) it lies in front of, kept up
// to date as faces come and go, and the best point by the choice rule.
//
// Faces never move in the list and new faces are pushed in front of all old
// ones, so the first face in front of a point is either a face made since
// its last scan, or its cached face while that is alive, or else the first
// face behind the cached one: the same answer as a full rescan, read from
// the point's record of the faces it lies in front of. The record also lets
// the step that adds the point check its walk to the faces it sees. After a
// step only the points whose cached face died and the
// points a k-d tree finds possibly in front of a new face are looked at
// again; the others keep their face and key. Every filter is conservative
// and the exact tests decide, so the hull is the one the rule gives.
//
// The two rules read the same bookkeeping:
//  * highest score: the key of a point is its projection on the normal of
//    its first face; the greatest key (then the highest index) is added.
//    Points in front of no face are inside the hull and dropped for good
//    (under the strict rules they stay pending, as with the rule below).
//  * per face: the first face in list order that any pending point lies in
//    front of is the newest face that is some point's first face, so the
//    key is that face's stamp; of the points whose first face it is, the
//    one with the largest projection on its normal (then the highest index)
//    is added. That point is the largest projection over all pending points
//    too, since every point with a projection as large lies in front of the
//    face. Points in front of no face are never dropped.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "geometry/math/ProcessorFeatures.h"
#include "geometry/mesh/ConvexHull3DBestPoint.h"
#include "geometry/mesh/ConvexHull3DBuilder.h"

namespace convex_hull {
namespace {

// Values filed under small integer keys: a chain per key through one pool
// of links, so that filing a value allocates nothing per key. The links of
// a released chain, and of values dropped from one, are used again. Two
// are kept:
//  * under the per-face rule, for each face, the points whose first face
//    it was made (some have moved on since);
//  * for each pending point, the faces it was found in front of past the
//    few its own record holds (see FrontFaces).
class Chains {
public:
    explicit Chains(size_t keys) { head_.reserve(keys); }

    // Inlined where it is called: it runs a few times per point tested,
    // and a call costs about as much as the filing itself.
    [[gnu::always_inline]] void add(uint32_t key, uint32_t value)
    {
        if (key >= head_.size())
            grow(key);
        uint32_t at = free_;
        if (at == kEnd && !freeChains_.empty()) [[unlikely]] {
            at = freeChains_.back();
            freeChains_.pop_back();
        }
        if (at != kEnd) {
            free_ = links_[at].next;
            links_[at] = {value, head_[key]};
        } else {
            at = static_cast<uint32_t>(links_.size());
            links_.push_back({value, head_[key]});
        }
        head_[key] = at;
    }

    // Calls visit(value) for the values filed under the key.
    template <class Visit>
    void forEach(uint32_t key, Visit&& visit) const
    {
        if (key >= head_.size())
            return;
        for (uint32_t at = head_[key]; at != kEnd; at = links_[at].next)
            visit(links_[at].value);
    }

    // Keeps the values filed under the key for which keep(value) holds.
    template <class Keep>
    void keepIf(uint32_t key, Keep&& keep)
    {
        if (key >= head_.size())
            return;
        uint32_t* from = &head_[key];
        while (*from != kEnd) {
            const uint32_t at = *from;
            if (keep(links_[at].value)) {
                from = &links_[at].next;
                continue;
            }
            *from = links_[at].next;
            links_[at].next = free_;
            free_ = at;
        }
    }

    // Calls visit(value) for the values filed under the key, then forgets
    // them.
    template <class Visit>
    void release(uint32_t key, Visit&& visit)
    {
        if (key >= head_.size() || head_[key] == kEnd)
            return;
        uint32_t at = head_[key];
        for (;;) {
            visit(links_[at].value);
            if (links_[at].next == kEnd)
                break;
            at = links_[at].next;
        }
        links_[at].next = free_;
        free_ = head_[key];
        head_[key] = kEnd;
    }

    // Calls visit(value) for the values filed under the key until it
    // returns false, then forgets them all. The chain is set aside whole,
    // its links taken one by one again once the free ones run out: the
    // values past the last one visited are never read.
    template <class Visit>
    void releaseWhile(uint32_t key, Visit&& visit)
    {
        if (key >= head_.size() || head_[key] == kEnd)
            return;
        for (uint32_t at = head_[key]; at != kEnd && visit(links_[at].value); at = links_[at].next) {
        }
        forget(key);
    }

    // Forgets the values filed under the key without reading them.
    void forget(uint32_t key)
    {
        if (key >= head_.size() || head_[key] == kEnd)
            return;
        freeChains_.push_back(head_[key]);
        head_[key] = kEnd;
    }

private:
    // Out of line: the filing itself stays small enough to inline. Keys
    // come one at a time (a face's stamp, a point's number), so the table
    // takes up to twice its keys at once, within the room it has: a call
    // per key cost as much as a tenth of the filing.
    [[gnu::noinline]] void grow(uint32_t key)
    {
        head_.resize(std::max(static_cast<size_t>(key) + 1, std::min(2 * head_.size(), head_.capacity())), kEnd);
    }

    static constexpr uint32_t kEnd = 0xffffffffu;
    struct Link {
        uint32_t value;
        uint32_t next;
    };
    std::vector<uint32_t> head_;  // by key
    std::vector<Link> links_;
    uint32_t free_ = kEnd;
    std::vector<uint32_t> freeChains_;  // heads of released chains, each of links all free
};

// For each pending point, every face it was found in front of (some have
// died since), in no particular order. A point is tested against every face
// made while it is pending that the tree does not rule out for it (it lies
// behind the others), either at the start or as a point the tree reports
// near a new face, so its live faces here are exactly the live faces it
// lies in front of. The first few are kept in a record of the point's own,
// read and compacted in place (the size of a cache line), the rest filed in
// chains: a point lies in front of only a few live faces at a time on most
// sets, and its dead faces are dropped when its first face dies with no new
// face in its place, or when its record fills, so most of its faces stay in
// its own record; points pending through many steps of a
// large or lattice-like set also fill chains. Records of 15 faces rather
// than 7 left fewer faces to the chains: 512 points on a sphere 0.5% fewer
// instructions, 20,000 1.3%, 100,000 1.4%; records of 31 were slower again.
class FrontFaces {
public:
    explicit FrontFaces(size_t points) : records_(points), more_(0) {}

    // `live(face)`: whether a face is still alive. A full record drops its
    // dead faces before a face goes to the chains.
    template <class Live>
    [[gnu::always_inline]] void add(uint32_t point, uint32_t face, Live&& live)
    {
        Record& r = records_[point];
        if (r.count == kInPlace) [[unlikely]]
            r.count = compact(r, r.count, live);
        if (r.count < kInPlace) {
            r.faces[r.count++] = face;
            return;
        }
        more_.add(point, face);
    }

    // add(point, stampAt[i], live) for each bit i of `planes`, lowest
    // first. The count is kept in a register across the faces: written back
    // to the record after each one, the next face's read of it waited on
    // that store.
    template <class Live>
    [[gnu::always_inline]] void addEach(uint32_t point, uint64_t planes, const int64_t* stampAt, Live&& live)
    {
        Record& r = records_[point];
        uint32_t count = r.count;
        for (; planes != 0; planes &= planes - 1) {
            const uint32_t face = static_cast<uint32_t>(stampAt[std::countr_zero(planes)]);
            if (count == kInPlace) [[unlikely]]
                count = compact(r, count, live);
            if (count < kInPlace) {
                r.faces[count++] = face;
                continue;
            }
            more_.add(point, face);
        }
        r.count = count;
    }

    // Asks for the point's record ahead of its use.
    void prefetch(uint32_t point) const { __builtin_prefetch(&records_[point], 1); }

    // Keeps the faces for which keep(face) holds.
    template <class Keep>
    void keepIf(uint32_t point, Keep&& keep)
    {
        Record& r = records_[point];
        r.count = compact(r, r.count, keep);
        more_.keepIf(point, keep);
    }

    // Calls visit(face) for the point's faces, then forgets them.
    template <class Visit>
    void release(uint32_t point, Visit&& visit)
    {
        Record& r = records_[point];
        for (uint32_t i = 0; i < r.count; ++i)
            visit(r.faces[i]);
        r.count = 0;
        more_.release(point, visit);
    }

private:
    static constexpr uint32_t kInPlace = 15;
    // A record fills one cache line, aligned to it: at the 16-byte
    // alignment of an ordinary allocation most records spanned two lines,
    // and reading one point's record could wait on both.
    struct alignas(64) Record {
        uint32_t count = 0;
        uint32_t faces[kInPlace];
    };
    // Moves the faces for which keep(face) holds, of the first `count` of
    // the record, to its front; returns how many.
    template <class Keep>
    static uint32_t compact(Record& r, uint32_t count, Keep& keep)
    {
        uint32_t kept = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t face = r.faces[i];
            r.faces[kept] = face;
            kept += keep(face) ? 1 : 0;
        }
        return kept;
    }
    std::vector<Record> records_;  // by point
    Chains more_;                  // by point: the faces past the first kInPlace
};

// Points from which the pending points are renumbered in space order: below
// that the copy of the points costs more than the cache misses it saves
// (512 points on a sphere: 0.4% more instructions, no faster).
constexpr uint32_t kFewestRenumberedPoints = 4096;
// Squared length of the largest input point up to which the pending points
// are renumbered: coordinates below 1e50 keep every product of the build
// (normals, projections) finite.
constexpr double kLargestRenumberedSquared = 1e100;
// A set of at least this many points whose box centre lies farther from
// the origin than this many times its widest extent scores its points from
// that centre (see insertPendingBy).
constexpr uint32_t kFewestCentredScorePoints = 4096;
constexpr double kFarCentreExtents = 1.0;

// The new planes as the leaf tests read them: for each plane its normal's
// coordinates, its front level and its bit in a plane mask (as the bits of
// a double), each repeated over four lanes, so that one plane is tested
// against four points at once.
constexpr size_t kLanes = 4;
constexpr size_t kPlaneRow = 5 * kLanes;
using LeafPoints = PendingPointTree::LeafPoints;
static_assert(PendingPointTree::kLanePadding >= kLanes);

// Writes the rows of `plane`, the i-th new plane (i below 64), into `rows`
// (room for kMaskedPlanes planes, made once: growing the rows plane by
// plane cost 100,000 points on a sphere 1% of the build).
void writePlaneRow(std::vector<double>& rows, const FacePlane& plane, size_t i)
{
    // Each value written to its lanes one by one: looped over, the writing
    // cost twice the instructions (1.5% of a hull of 512 sphere points).
    static_assert(kLanes == 4 && kPlaneRow == 5 * kLanes);
    double* row = rows.data() + i * kPlaneRow;
    const auto spread = [&row](double v) {
        row[0] = v;
        row[1] = v;
        row[2] = v;
        row[3] = v;
        row += kLanes;
    };
    spread(plane.normal.x);
    spread(plane.normal.y);
    spread(plane.normal.z);
    spread(plane.frontLevel);
    spread(std::bit_cast<double>(uint64_t{1} << i));
}

// The mask of a leaf's first `count` points (bit k: point k).
inline uint64_t firstPoints(uint32_t count)
{
    return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
}

// For each of the leaf's points, the planes among `planes` (bit i: the
// plane of row i) it lies in front of, in fronts[k]: the same test as
// HullBuilder::inFront, p·n > frontLevel with the products summed in the
// same order, on the same coordinates. Returns the points in front of some
// plane (bit k: point k); fronts[k] is zero for the others.
// Each lane rounds as the scalar form does (no fused products).
uint64_t frontsOfLeaf(const LeafPoints& leaf, uint64_t planes, const double* rows, uint64_t* fronts)
{
    uint64_t hits = 0;
    for (uint32_t k = 0; k < leaf.count; ++k) {
        uint64_t front = 0;
        for (uint64_t left = planes; left != 0; left &= left - 1) {
            const double* row = rows + kPlaneRow * static_cast<size_t>(std::countr_zero(left));
            const bool inFrontOfIt =
                leaf.x[k] * row[0] + leaf.y[k] * row[kLanes] + leaf.z[k] * row[2 * kLanes] > row[3 * kLanes];
            front |= inFrontOfIt ? std::bit_cast<uint64_t>(row[4 * kLanes]) : 0;
        }
        fronts[k] = front;
        hits |= static_cast<uint64_t>(front != 0) << k;
    }
    return hits;
}

#if defined(__GNUC__) && defined(__x86_64__)
// The tests of frontsOfLeafAvx against the planes whose rows are
// listed[0..planeCount) or, kInPlace, the first planeCount rows in place.
template <bool kInPlace>
[[gnu::target("avx"), gnu::always_inline]] inline uint64_t frontsOfPointsAvx(const LeafPoints& leaf,
                                                                             const double* const* listed,
                                                                             const double* rows, uint32_t planeCount,
                                                                             uint64_t* fronts)
{
    uint64_t hits = 0;
    for (uint32_t k = 0; k < leaf.count; k += kLanes) {
        const __m256d x = _mm256_loadu_pd(leaf.x + k), y = _mm256_loadu_pd(leaf.y + k),
                      z = _mm256_loadu_pd(leaf.z + k);
        __m256d front = _mm256_setzero_pd(), any = _mm256_setzero_pd();
        for (uint32_t i = 0; i < planeCount; ++i) {
            const double* row = kInPlace ? rows + kPlaneRow * i : listed[i];
            const __m256d xy =
                _mm256_add_pd(_mm256_mul_pd(x, _mm256_loadu_pd(row)), _mm256_mul_pd(y, _mm256_loadu_pd(row + kLanes)));
            const __m256d along = _mm256_add_pd(xy, _mm256_mul_pd(z, _mm256_loadu_pd(row + 2 * kLanes)));
            const __m256d inFront = _mm256_cmp_pd(along, _mm256_loadu_pd(row + 3 * kLanes), _CMP_GT_OQ);
            front = _mm256_or_pd(front, _mm256_and_pd(inFront, _mm256_loadu_pd(row + 4 * kLanes)));
            any = _mm256_or_pd(any, inFront);
        }
        _mm256_storeu_pd(reinterpret_cast<double*>(fronts + k), front);
        hits |= static_cast<uint64_t>(_mm256_movemask_pd(any)) << k;
    }
    return hits & firstPoints(leaf.count);
}

// The same four points at a time, where the processor has AVX: one plane
// against four points, the masks of the planes in front gathered per lane
// by the planes' bits (each lane rounds alike: the products and sums are
// the separate IEEE operations of the scalar form). Lanes past the count
// read the padding or points no longer pending, and are dropped.
[[gnu::target("avx")]] uint64_t frontsOfLeafAvx(const LeafPoints& leaf, uint64_t planes, const double* rows,
                                                uint64_t* fronts)
{
    // A leaf that gets the first planes, every one of them, reads their
    // rows in place; the rows of other planes are listed once for all
    // the points.
    if ((planes & (planes + 1)) == 0)
        return frontsOfPointsAvx<true>(leaf, nullptr, rows, static_cast<uint32_t>(std::popcount(planes)), fronts);
    const double* listed[PendingPointTree::kMaskedPlanes];
    uint32_t planeCount = 0;
    for (uint64_t left = planes; left != 0; left &= left - 1)
        listed[planeCount++] = rows + kPlaneRow * static_cast<uint32_t>(std::countr_zero(left));
    return frontsOfPointsAvx<false>(leaf, listed, rows, planeCount, fronts);
}

#endif

}  // namespace

bool HullBuilder::insertPendingBy(const int32_t simplex[4], const MgcVector3& interior, ChoiceRule rule)
{
    const bool perFace = rule == ChoiceRule::PerFace;
    // Pending points: every input index but the four simplex points, from
    // index count-1 down to 0 (the order that breaks ties).
    std::vector<uint32_t> pending;
    pending.reserve(count_);
    for (uint32_t i = count_; i-- > 0;) {
        const int32_t ii = static_cast<int32_t>(i);
        if (ii != simplex[0] && ii != simplex[1] && ii != simplex[2] && ii != simplex[3])
            pending.push_back(i);
    }
    if (pending.empty())
        return true;

    double largestSquared = 0.0;
    for (uint32_t i = 0; i < count_; ++i)
        largestSquared = std::max(largestSquared, points_[i].SquaredLength());
    pointNormBound_ = std::sqrt(largestSquared);
    PendingPointTree tree(points_, pending, count_ >= FaceNormalGrid::kFinePoints);
    // The pending points are numbered here by their place in the tree, so
    // that the tables by point are read near where they were last read
    // (input order is scattered in space: a large set waited on memory).
    // indexOf gives each number's input index, which breaks every tie as
    // before; no other choice reads the numbers. Nor do the keys, which
    // depend only on the point and the face: the best point is the same
    // whatever the numbering. Small sets, whose tables stay in the cache
    // anyway, and sets far too large for the face normals to stay finite
    // (whose keys then compare out of any order) keep their input
    // numbering.
    const bool renumbered = count_ >= kFewestRenumberedPoints && largestSquared < kLargestRenumberedSquared;
    const std::vector<uint32_t> indexOf = renumbered ? tree.renumber() : std::vector<uint32_t>();
    const uint32_t numbers = renumbered ? static_cast<uint32_t>(indexOf.size()) : count_;
    auto inputIndex = [&](uint32_t idx) { return renumbered ? indexOf[idx] : idx; };
    std::vector<MgcVector3> ownPoints;
    if (renumbered) {
        ownPoints.resize(numbers);
        for (uint32_t k = 0; k < numbers; ++k)
            ownPoints[k] = points_[indexOf[k]];
    }
    const MgcVector3* points = renumbered ? ownPoints.data() : points_;

    // The score of the highest-score rule is a projection from the origin.
    // For a large set lying far from the origin, compared with its size,
    // that ranks points by how far the set's centre lies along each face's
    // normal rather than by how far they stand out of the hull: the faces
    // turned away from the origin are built up point by point while the
    // few large faces on the other side keep nearly every point in front
    // of them, and each step then re-files most of the set (30,000 points
    // on a sphere a few hundred units out took minutes). Such a set is
    // scored from the centre of its box instead, as a set around the
    // origin is. Smaller or centred sets keep the projection from the
    // origin, and their hulls are as they were.
    bool scoreFromCentre = false;
    MgcVector3 scoreOrigin;
    if (!perFace && count_ >= kFewestCentredScorePoints) {
        MgcVector3 lo, hi;
        hullPointBox(points_, count_, lo, hi);  // the points are finite: non-finite input has no hull
        const MgcVector3 extent = hi - lo;
        const double widest = std::max(extent.x, std::max(extent.y, extent.z));
        const MgcVector3 centre = (lo + hi) * 0.5;
        scoreFromCentre =
            std::isfinite(widest) && std::isfinite(centre.Length()) && centre.Length() > kFarCentreExtents * widest;
        if (scoreFromCentre)
            scoreOrigin = centre;
    }

    std::vector<int64_t> cached(numbers, -1);  // first face (list order) each point lies in front of
    std::vector<char> isPending(numbers, renumbered ? 1 : 0);
    if (!renumbered)
        for (uint32_t idx : pending)
            isPending[idx] = 1;
    // By face, under the per-face rule only: the points whose cache named
    // it (some stale).
    Chains owners(perFace ? faces_.capacity() : 0);
    // By face: how many pending points it is the first face of (the points
    // its chain of owners still holds for it), covering every stamp before
    // points are settled on it. When a face dies, nearly always every point
    // it was the first face of has moved on to a new face already (100,000
    // points on a sphere: 337,094 of 341,844 faces), and its chain, some
    // fifteen links scattered over the pool, is let go unread: walking the
    // chains waited on memory for a fifth of the build.
    std::vector<uint32_t> owned;
    owned.reserve(faces_.capacity());
    auto coverStamps = [&]() {
        if (owned.size() < faces_.size())
            owned.resize(std::max(faces_.size(), std::min(2 * owned.size(), owned.capacity())), 0);
    };
    auto disown = [&] [[gnu::always_inline]] (uint32_t idx) {
        if (cached[idx] >= 0)
            owned[cached[idx]] -= 1;
    };
    BestPointTree best(numbers, renumbered ? indexOf.data() : nullptr);
    FrontFaces fronts(numbers);  // by point: faces it lies in front of (some dead)
    auto isLive = [this](uint32_t s) { return live(s); };

    // No longer pending (its chain of faces is the caller's to release).
    auto drop = [&](uint32_t idx) {
        disown(idx);
        isPending[idx] = 0;
        tree.remove(idx);
        best.clear(idx);
    };
    // `p`: the point's coordinates (points[idx], or the same values as a
    // caller holds them).
    auto settleAt = [&] [[gnu::always_inline]] (uint32_t idx, int64_t f, MgcVector3 p) {
        if (f < 0) {
            if (perFace || strict_) {
                disown(idx);
                cached[idx] = -1;
                best.clear(idx);
            } else {
                drop(idx);
                fronts.release(idx, [](uint32_t) {});
            }
            return;
        }
        if (f == cached[idx])
            return;  // same face, same key
        disown(idx);
        cached[idx] = f;
        owned[f] += 1;
        if (perFace)
            owners.add(static_cast<uint32_t>(f), idx);
        best.set(idx, perFace           ? static_cast<double>(f)
                      : scoreFromCentre ? (p - scoreOrigin).Dot(planes_[f].normal)
                                        : p.Dot(planes_[f].normal));
    };
    auto settle = [&, points] [[gnu::always_inline]] (uint32_t idx, int64_t f) { settleAt(idx, f, points[idx]); };
    // The point to add next, or kNone.
    auto choose = [&]() -> uint32_t {
        const uint32_t top = best.best();
        if (!perFace || top == BestPointTree::kNone)
            return top;
        const int64_t face = cached[top];
        const MgcVector3& n = planes_[face].normal;
        uint32_t chosen = top;
        double chosenScore = points[top].Dot(n);
        owners.forEach(static_cast<uint32_t>(face), [&](uint32_t idx) {
            if (!isPending[idx] || cached[idx] != face)
                return;
            const double score = points[idx].Dot(n);
            if (score > chosenScore || (score == chosenScore && inputIndex(idx) > inputIndex(chosen))) {
                chosen = idx;
                chosenScore = score;
            }
        });
        return chosen;
    };

    int64_t top = static_cast<int64_t>(faces_.size());
    const int side = FaceNormalGrid::sideFor(count_);
    if (ws_->grid == nullptr || ws_->grid->side() != side)
        ws_->grid = std::make_unique<FaceNormalGrid>(side);
    else
        ws_->grid->clear();
    // The grid gets the faces only once a point's visible faces cannot be
    // found by the walk (seldom, and on many sets never).
    grid_ = ws_->grid.get();
    coverStamps();
    auto scanStart = [&](uint32_t idx) {
        // Its first face is the newest it lies in front of.
        int64_t first = -1;
        for (uint32_t s = 0; s < faces_.size(); ++s)
            if (live(s) && inFront(points[idx], s)) {
                fronts.add(idx, s, isLive);
                first = s;
            }
        settle(idx, first);
    };
    if (renumbered)
        for (uint32_t k = 0; k < numbers; ++k)
            scanStart(k);
    else
        for (uint32_t idx : pending)
            scanStart(idx);
    int64_t newFrom = top;  // faces with a stamp >= newFrom are new since the last scan

    std::vector<uint32_t> touched;
    std::vector<uint32_t> touchMark(numbers, 0);
    // By touched point: the new planes it may lie in front of. Written when
    // a point is first touched in a step, so left unset until then: only
    // the pages of points touched are ever written (zeroed, all of them
    // were, 800 KB for 100,000 points).
    const std::unique_ptr<uint64_t[]> planesOf(new uint64_t[numbers]);
    uint32_t touchStamp = 0;
    std::vector<FacePlane> newPlanes;  // the live faces made by the last addition, oldest first
    std::vector<FacePlane> orphanPlanes;  // the faces it killed that are still some point's first face
    std::vector<int64_t> newStamps;    // and their stamps
    std::vector<double> planeRows(PendingPointTree::kMaskedPlanes * kPlaneRow);  // and their rows for the leaf tests
#if defined(__GNUC__) && defined(__x86_64__)
    const bool avx = vectorLeafTestsEnabled && processorRunsAvx();
#endif
    bool gaveUp = false;
    while (numVertices_ < count_) {
        const uint32_t chosen = choose();
        if (chosen == BestPointTree::kNone)
            break;
        // The walk to its visible faces starts from its first face and
        // checks the others it lies in front of.
        std::vector<uint32_t>& seen = ws_->fronts;
        seen.clear();
        fronts.release(chosen, [&](uint32_t s) {
            if (live(s))
                seen.push_back(s);
        });
        walkSeed_ = cached[chosen];
        drop(chosen);
        if (strict_ && nearVertex(points[chosen])) {
            // Two vertices closer than the tolerance would give the faces
            // between them planes no better than rounding.
            walkSeed_ = -1;
            continue;
        }
        killed_.clear();
        logKills_ = true;
        const bool added = addPoint(points[chosen], interior);
        logKills_ = false;
        walkSeed_ = -1;
        if (!added)
            break;
        if (perFace && numLiveFaces_ > uint64_t{4} * numVertices_) {
            gaveUp = true;
            break;
        }
        top = static_cast<int64_t>(faces_.size());
        coverStamps();

        // Only two kinds of point can change their first face: those whose
        // face just died, and those in front of a new face (new faces come
        // first in list order). Every other point keeps its face and key.
        ++touchStamp;
        touched.clear();
        auto touch = [&](uint32_t idx, uint64_t planes) {
            if (touchMark[idx] == touchStamp) {
                planesOf[idx] |= planes;
                return;
            }
            touchMark[idx] = touchStamp;
            planesOf[idx] = planes;
            touched.push_back(idx);
        };
        // A point whose face died lies in front of no new plane unless the
        // tree reports it too, with the planes it lies in front of.
        // Under the highest-score rule no chains are kept: the points whose
        // face died are pending points in front of it (their first face is
        // one they were tested in front of), which the tree reports for the
        // few dying faces that still are some point's first face. Filing
        // every point in a chain as it settled read a link from the scattered
        // pool per point (100,000 points on a sphere: some five million).
        auto touchOrphans = [&]() {
            if (!perFace) {
                orphanPlanes.clear();
                for (uint32_t s : killed_)
                    if (owned[s] != 0)
                        orphanPlanes.push_back(planes_[s]);
                if (orphanPlanes.empty())
                    return;
                // A pending point whose first face is dead lost it in this
                // step: every other was settled on a live face when its own
                // died.
                tree.collectInFront(orphanPlanes, [&](uint32_t idx) {
                    if (isPending[idx] && cached[idx] >= 0 && !live(static_cast<uint32_t>(cached[idx])))
                        touch(idx, 0);
                });
                return;
            }
            for (uint32_t s : killed_) {
                // The chain is read only up to the last of the face's
                // pending points.
                uint32_t left = owned[s];
                if (left == 0) {
                    owners.forget(s);
                    continue;
                }
                // A point can be filed twice under a face (when it came back
                // to it): it is counted once.
                owners.releaseWhile(s, [&](uint32_t idx) {
                    if (isPending[idx] && cached[idx] == static_cast<int64_t>(s) && touchMark[idx] != touchStamp) {
                        touch(idx, 0);
                        left -= 1;
                    }
                    return left != 0;
                });
            }
        };
        newPlanes.clear();
        newStamps.clear();
        for (int64_t s = newFrom; s < top; ++s)
            if (live(static_cast<uint32_t>(s))) {
                const FacePlane& plane = planes_[s];
                if (newPlanes.size() < PendingPointTree::kMaskedPlanes)
                    writePlaneRow(planeRows, plane, newPlanes.size());
                newPlanes.push_back(plane);
                newStamps.push_back(s);
            }
        const size_t planeCount = newPlanes.size();
        const FacePlane* const planeAt = newPlanes.data();
        const int64_t* const stampAt = newStamps.data();
        const bool everyPlane = planeCount > PendingPointTree::kMaskedPlanes;
        // With a mask per point, the points the tree reports are tested
        // here against the planes it leaves them (every other plane has them
        // behind it): those in front of a new plane are settled at once,
        // with exactly the planes they lie in front of, and only the points
        // whose face died and that lie behind every new plane are touched. A
        // point reported that lies behind every new plane keeps its face.
        // The tree reports many such points: with boxes alone most of those
        // it reports, and even with the cones of larger sets, testing them
        // here costs less than touching them (100,000 points on a sphere: 3%
        // fewer instructions). Otherwise every point reported is touched and
        // tested below.
        if (everyPlane) {
            touchOrphans();
            tree.collectInFrontOf(newPlanes, touch);
        } else {
            tree.collectLeavesInFrontOf(newPlanes, [&](const LeafPoints& leaf, uint64_t planes) {
                uint64_t front[PendingPointTree::kLeafSize + kLanes];
                uint64_t hits;
#if defined(__GNUC__) && defined(__x86_64__)
                if (avx)
                    hits = frontsOfLeafAvx(leaf, planes, planeRows.data(), front);
                else
#endif
                    hits = frontsOfLeaf(leaf, planes, planeRows.data(), front);
                // A point in front of a new plane is settled here at once:
                // its first face is the newest new one in front, whatever
                // else this step does, and whether its old face died or
                // not. Listing it to be settled below with the others cost
                // 512 points on a sphere about 3.5% more instructions.
                // Its score is taken from the leaf's copy of its
                // coordinates, just read by the test, rather than from the
                // points by number.
                // The records of a large set's points are asked for first,
                // all at once: read one by one, each waited on memory
                // (100,000 points on a sphere: 3% of the build).
                if (renumbered)
                    for (uint64_t left = hits; left != 0; left &= left - 1)
                        fronts.prefetch(leaf.indices[std::countr_zero(left)]);
                for (; hits != 0; hits &= hits - 1) {
                    const uint32_t k = static_cast<uint32_t>(std::countr_zero(hits));
                    const uint32_t idx = leaf.indices[k];
                    const uint64_t inFront = front[k];
                    fronts.addEach(idx, inFront, stampAt, isLive);
                    const MgcVector3 p(leaf.x[k], leaf.y[k], leaf.z[k]);
                    settleAt(idx, stampAt[63 - std::countl_zero(inFront)], p);
                }
            });
            // Those whose face died and that were settled above have a new
            // face now, and are not touched.
            touchOrphans();
        }
        // The order the touched points are settled in changes nothing: each
        // gets its own first face, and the best point is the same whatever
        // order the keys were set in.
        // The two forms are compiled apart: deciding between them per point
        // cost the larger sets about 1% of the build.
        auto settleTouched = [&]<bool kBehindNewPlanes>() {
            for (uint32_t idx : touched) {
                const MgcVector3& p = points[idx];
                // The newest live new face it lies in front of, each new face
                // it lies in front of filed in its record, oldest first. When
                // the points were tested as collected, those touched lie behind
                // every new plane; else every plane is to be tested: each in
                // turn, the last one in front kept (stopping at the first hit
                // from the newest end was a branch the processor mostly
                // guessed wrong).
                int64_t f = -1;
                auto test = [&] [[gnu::always_inline]] (size_t i) {
                    const bool front = p.Dot(planeAt[i].normal) > planeAt[i].frontLevel;
                    const int64_t stamp = stampAt[i];
                    f = front ? stamp : f;
                    if (front)
                        fronts.add(idx, static_cast<uint32_t>(stamp), isLive);
                };
                if (!kBehindNewPlanes && planesOf[idx] != 0)
                    for (size_t i = 0; i < planeCount; ++i)
                        test(i);
                // A point in front of a new face has the newest of them as its
                // first face, whether its old one died or not. A point in
                // front of no face stays so: faces only die. One in front of
                // no new face whose face died has as its first face the newest
                // live one of its record (every face older than the dead one
                // it lies in front of is there). Its record drops its dead
                // faces then, so that records stay short: a point pending
                // through many steps is in front of many faces in turn. (The
                // records of points with a new face keep theirs until then, or
                // until they fill: compacting them at once cost 512 points on a
                // sphere 4.5% more instructions, 100,000 points 5%.)
                if (f < 0 && cached[idx] >= 0 && !live(static_cast<uint32_t>(cached[idx]))) {
                    int64_t older = -1;
                    fronts.keepIf(idx, [&](uint32_t s) {
                        if (!live(s))
                            return false;
                        older = std::max<int64_t>(older, s);
                        return true;
                    });
                    f = older;
                } else if (f < 0) {
                    f = cached[idx];
                }
                // When the reported points were not tested against every new
                // plane (more new planes than one test takes), many touched
                // points lie near a new face but in front of none and keep
                // their face: nothing to settle then.
                if (f >= 0 && f == cached[idx])
                    continue;
                settle(idx, f);
            }
        };
        if (!everyPlane)
            settleTouched.template operator()<true>();
        else
            settleTouched.template operator()<false>();
        newFrom = top;
    }
    gridActive_ = false;
    grid_ = nullptr;
    return !gaveUp;
}

}  // namespace convex_hull
