#include "geometry/mesh/ConvexHull3DSearch.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <limits>
#include <utility>
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "geometry/math/ProcessorFeatures.h"

namespace convex_hull {

PendingPointTree::PendingPointTree(const MgcVector3* points, const std::vector<uint32_t>& indices, bool cones)
    : points_(points), cones_(cones)
{
    order_ = indices;
    uint32_t maxIndex = 0;
    for (uint32_t i : indices)
        maxIndex = std::max(maxIndex, i);
    leafOf_.assign(static_cast<size_t>(maxIndex) + 1, -1);
    atOf_.assign(leafOf_.size(), 0);
    // Median splits leave at least kLeafSize / 2 points in a leaf (but
    // in a lone root), so at most 4n / kLeafSize nodes.
    nodes_.reserve(4 * (indices.size() / kLeafSize + 1));
    keyed_.reserve(indices.size());
    if (cones_ && !order_.empty()) {
        // The apex is the centre of the points' box.
        MgcVector3 lo = points_[order_[0]], hi = lo;
        for (uint32_t i : order_) {
            const MgcVector3& p = points_[i];
            lo = MgcVector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = MgcVector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
        apex_ = (lo + hi) * 0.5;
        apexNorm_ = apex_.Length();
        // Each point's direction and distance from the apex, once.
        toApex_.assign(leafOf_.size(), {MgcVector3(), 0.0});
        for (uint32_t i : order_) {
            const MgcVector3 v = points_[i] - apex_;
            const double len = v.Length();
            toApex_[i] = {len > 0.0 ? v / len : MgcVector3(), len};
        }
    }
    if (order_.empty())
        return;
    buildNode(0, static_cast<uint32_t>(order_.size()), -1);
    // The padding repeats the last point: read past a leaf's points, it
    // gives values like theirs, which the readers leave unused.
    const size_t places = order_.size();
    xs_.resize(places + kLanePadding);
    ys_.resize(places + kLanePadding);
    zs_.resize(places + kLanePadding);
    for (size_t k = 0; k < places + kLanePadding; ++k) {
        const MgcVector3& p = points_[order_[std::min(k, places - 1)]];
        xs_[k] = p.x;
        ys_[k] = p.y;
        zs_[k] = p.z;
    }
    if (!cones_)
        listLeaves();
}

void PendingPointTree::listLeaves()
{
    leafNodes_.clear();
    for (size_t n = 0; n < nodes_.size(); ++n)
        if (nodes_[n].left < 0 && nodes_[n].alive != 0)
            leafNodes_.push_back(static_cast<int32_t>(n));
    const size_t groups = (leafNodes_.size() + kLeafLanes - 1) / kLeafLanes;
    leafBoxes_.assign(groups * 6 * kLeafLanes, 0.0);
    leafReach_.assign(groups * kLeafLanes, 0);
    for (size_t i = 0; i < leafNodes_.size(); ++i) {
        const Node& node = nodes_[leafNodes_[i]];
        double* group = leafBoxes_.data() + (i / kLeafLanes) * 6 * kLeafLanes + i % kLeafLanes;
        const double values[6] = {node.centre.x, node.centre.y, node.centre.z, node.half.x, node.half.y, node.half.z};
        for (size_t row = 0; row < 6; ++row)
            group[row * kLeafLanes] = values[row];
    }
    emptiedLeaves_ = 0;
}

namespace {

// The level a box's support is compared with for plane f: its front level
// less the slack, as the walk's queries hold it (boxLevel).
inline double boxLevelOf(const FacePlane& f, double levelFloor)
{
    return f.frontLevel - 1e-9 * (std::fabs(f.frontLevel) + levelFloor);
}

// Masks of the planes that may reach each of the first `count` leaf boxes
// (grouped by `lanes`), into reach[i]: the box test of
// PendingPointTree::boxMayReach, a plane per pass.
void reachOfLeafBoxes(const double* boxes, size_t count, const std::vector<FacePlane>& planes, double levelFloor,
                      size_t lanes, uint64_t* reach)
{
    for (size_t i = 0; i < count; ++i) {
        const double* box = boxes + (i / lanes) * 6 * lanes + i % lanes;
        const MgcVector3 centre(box[0], box[lanes], box[2 * lanes]), half(box[3 * lanes], box[4 * lanes], box[5 * lanes]);
        uint64_t mask = 0;
        for (size_t q = 0; q < planes.size(); ++q) {
            const MgcVector3& n = planes[q].normal;
            const MgcVector3 magnitude(std::fabs(n.x), std::fabs(n.y), std::fabs(n.z));
            const double support = n.Dot(centre) + magnitude.Dot(half);
            if (!(support <= boxLevelOf(planes[q], levelFloor)))
                mask |= uint64_t{1} << q;
        }
        reach[i] = mask;
    }
}

#if defined(__GNUC__) && defined(__x86_64__)
// The same four leaves at a time, where the processor has AVX: a plane at a
// time over all the leaves, its terms in registers.
[[gnu::target("avx")]] void reachOfLeafBoxesAvx(const double* boxes, size_t count, const std::vector<FacePlane>& planes,
                                                double levelFloor, uint64_t* reach)
{
    constexpr size_t lanes = 4;
    const size_t groups = (count + lanes - 1) / lanes;
    for (size_t g = 0; g < groups; ++g)
        _mm256_storeu_pd(reinterpret_cast<double*>(reach + g * lanes), _mm256_setzero_pd());
    for (size_t q = 0; q < planes.size(); ++q) {
        const MgcVector3& n = planes[q].normal;
        const __m256d nx = _mm256_set1_pd(n.x), ny = _mm256_set1_pd(n.y), nz = _mm256_set1_pd(n.z);
        const __m256d ax = _mm256_set1_pd(std::fabs(n.x)), ay = _mm256_set1_pd(std::fabs(n.y)),
                      az = _mm256_set1_pd(std::fabs(n.z));
        const __m256d level = _mm256_set1_pd(boxLevelOf(planes[q], levelFloor));
        const __m256d bit = _mm256_castsi256_pd(_mm256_set1_epi64x(static_cast<long long>(uint64_t{1} << q)));
        for (size_t g = 0; g < groups; ++g) {
            const double* box = boxes + g * 6 * lanes;
            const __m256d along = _mm256_add_pd(
                _mm256_add_pd(_mm256_mul_pd(nx, _mm256_loadu_pd(box)), _mm256_mul_pd(ny, _mm256_loadu_pd(box + lanes))),
                _mm256_mul_pd(nz, _mm256_loadu_pd(box + 2 * lanes)));
            const __m256d spread = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(ax, _mm256_loadu_pd(box + 3 * lanes)),
                                                               _mm256_mul_pd(ay, _mm256_loadu_pd(box + 4 * lanes))),
                                                 _mm256_mul_pd(az, _mm256_loadu_pd(box + 5 * lanes)));
            // Reached unless the support is not above the level (an
            // undefined support reaches).
            const __m256d reached = _mm256_cmp_pd(_mm256_add_pd(along, spread), level, _CMP_NLE_UQ);
            double* at = reinterpret_cast<double*>(reach + g * lanes);
            _mm256_storeu_pd(at, _mm256_or_pd(_mm256_loadu_pd(at), _mm256_and_pd(reached, bit)));
        }
    }
}
#endif

}  // namespace

void PendingPointTree::reachOfLeaves(const std::vector<FacePlane>& planes)
{
    if (emptiedLeaves_ >= kLeafLanes)
        listLeaves();
    const size_t count = leafNodes_.size();
#if defined(__GNUC__) && defined(__x86_64__)
    static_assert(kLeafLanes == 4);
    if (vectorLeafTestsEnabled && processorRunsAvx())
        reachOfLeafBoxesAvx(leafBoxes_.data(), count, planes, levelFloor_, leafReach_.data());
    else
#endif
        reachOfLeafBoxes(leafBoxes_.data(), count, planes, levelFloor_, kLeafLanes, leafReach_.data());
    reachedLeaves_.clear();
    for (size_t i = 0; i < count; ++i)
        if (leafReach_[i] != 0)
            reachedLeaves_.push_back(static_cast<uint32_t>(i));
}

std::vector<uint32_t> PendingPointTree::renumber()
{
    std::vector<uint32_t> indexOf = order_;
    std::vector<int32_t> leafOf(order_.size());
    for (uint32_t k = 0; k < order_.size(); ++k) {
        assert(leafOf_[order_[k]] >= 0);  // no point has left yet
        leafOf[k] = leafOf_[order_[k]];
        order_[k] = k;
    }
    leafOf_ = std::move(leafOf);
    atOf_.resize(order_.size());
    for (uint32_t k = 0; k < order_.size(); ++k)
        atOf_[k] = k;
    // The directions only bound the nodes while they are made.
    toApex_ = std::vector<Direction>();
    // The points are by input index, the tree now by number.
    points_ = nullptr;
    return indexOf;
}

void PendingPointTree::remove(uint32_t index)
{
    if (index >= leafOf_.size())
        return;
    int32_t n = leafOf_[index];
    if (n < 0)
        return;
    leafOf_[index] = -1;
    // Swapped behind the leaf's pending points.
    const uint32_t at = atOf_[index];
    const uint32_t last = nodes_[n].begin + nodes_[n].alive - 1;
    const uint32_t moved = order_[last];
    order_[at] = moved;
    atOf_[moved] = at;
    order_[last] = index;
    atOf_[index] = last;
    std::swap(xs_[at], xs_[last]);
    std::swap(ys_[at], ys_[last]);
    std::swap(zs_[at], zs_[last]);
    if (nodes_[n].alive == 1)
        ++emptiedLeaves_;
    for (; n >= 0; n = nodes_[n].parent)
        nodes_[n].alive -= 1;
}

bool PendingPointTree::mayReach(const Node& node) const
{
    if (!cones_) {
        for (const Query& q : queries_)
            if (boxMayReach(node, q))
                return true;
        return false;
    }
    for (const Query& q : queries_)
        if (coneMayReach(node, q) && boxMayReach(node, q))
            return true;
    return false;
}

void PendingPointTree::boundFan()
{
    fanUsed_ = false;
    // Only the masked walk reads the fan; a lone plane is its own fan.
    if (queries_.size() < 2 || queries_.size() > kMaskedPlanes)
        return;
    MgcVector3 sum;
    double level = std::numeric_limits<double>::infinity();
    for (const Query& q : queries_) {
        // A plane without a measured length (a level of -infinity), or with
        // an undefined level, is never ruled out: nor is the fan.
        if (!std::isfinite(q.coneLevel))
            return;
        sum += q.unitNormal;
        level = std::min(level, q.coneLevel / q.normalLength);
    }
    const double sumLen = sum.Length();
    if (!(sumLen > 0.0) || !std::isfinite(sumLen) || !std::isfinite(level))
        return;
    fanAxis_ = sum / sumLen;
    double cosine = 1.0;
    for (const Query& q : queries_)
        cosine = std::min(cosine, fanAxis_.Dot(q.unitNormal));
    // Widened past the rounding of the unit normals, of the axis and of
    // this product, as a node's cone is. A fan wider than this rules out
    // too little to pay for its test.
    cosine -= 1e-9;
    if (!(cosine >= kLeastFanCos))
        return;
    fanCos_ = cosine;
    fanSin_ = std::sqrt(1.0 - cosine * cosine) + 1e-9;
    // Each plane's level less its slack, per unit of its normal: the
    // quotient's rounding (relative, or below 1e-307 among the subnormal
    // numbers) is taken off, so that a bound not above fanLevel_, times a
    // plane's normal length, is not above that plane's level.
    fanLevel_ = level - (1e-12 * std::fabs(level) + kLevelFloor);
    fanUsed_ = true;
}

void PendingPointTree::boundCone(Node& node) const
{
    MgcVector3 sum;
    double radius = 0.0;
    for (uint32_t k = node.begin; k < node.end; ++k) {
        const Direction& d = toApex_[order_[k]];
        radius = std::max(radius, d.length);
        if (d.length > 0.0)
            sum += d.unit;
    }
    node.radius = radius * (1.0 + 1e-12);
    const double sumLen = sum.Length();
    if (!(sumLen > 0.0) || !std::isfinite(sumLen) || !std::isfinite(radius))
        return;
    node.axis = sum / sumLen;
    double cosine = 1.0;
    for (uint32_t k = node.begin; k < node.end; ++k) {
        const Direction& d = toApex_[order_[k]];
        if (d.length > 0.0)
            cosine = std::min(cosine, node.axis.Dot(d.unit));
    }
    // Widen the cone past the rounding of the directions and the test.
    cosine -= 1e-9;
    if (cosine <= 0.0)
        return;  // a cone this wide passes over nothing the box does not
    node.coneCos = cosine;
    node.coneSin = std::sqrt(1.0 - cosine * cosine) + 1e-9;
    node.coneRadius = node.radius;
}

int32_t PendingPointTree::buildNode(uint32_t begin, uint32_t end, int32_t parent)
{
    const int32_t id = static_cast<int32_t>(nodes_.size());
    nodes_.emplace_back();
    Node node;
    node.begin = begin;
    node.end = end;
    node.parent = parent;
    node.alive = end - begin;
    MgcVector3 lo = points_[order_[begin]], hi = lo;
    for (uint32_t k = begin + 1; k < end; ++k) {
        const MgcVector3& p = points_[order_[k]];
        lo = MgcVector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = MgcVector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    // Halves first: the sum of two coordinates beyond half the largest
    // double would overflow.
    node.centre = lo * 0.5 + hi * 0.5;
    // The box test's slack rides on the half extent: |n|·half then carries
    // 1e-9 of the reach times |n| summed over the axes, at no cost per test.
    const double reach = std::max(std::fabs(lo.x), std::fabs(hi.x)) + std::max(std::fabs(lo.y), std::fabs(hi.y)) +
                         std::max(std::fabs(lo.z), std::fabs(hi.z));
    const double slack = 1e-9 * reach;
    node.half = (hi - lo) * 0.5 + MgcVector3(slack, slack, slack);
    if (parent < 0) {
        // The root's reach is the set's: exactly 1 for a reach of 1 or
        // more (the floor vanishes beside it).
        levelFloor_ = std::min(1.0, reach) + kLevelFloor;
        if (!(reach >= kLeastConeReach))
            cones_ = false;
    }
    if (cones_)
        boundCone(node);
    if (parent < 0)
        rootRadius_ = node.radius;
    if (end - begin <= kLeafSize) {
        for (uint32_t k = begin; k < end; ++k) {
            leafOf_[order_[k]] = id;
            atOf_[order_[k]] = k;
        }
        nodes_[id] = node;
        return id;
    }
    const MgcVector3 extent = hi - lo;
    const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);
    const uint32_t mid = begin + (end - begin) / 2;
    // Split at the median by the coordinate along the axis, then the index.
    // The coordinates are copied beside the indices first, so that the
    // selection compares them without looking them up. Undefined
    // coordinates sort last, so the order stays strict.
    keyed_.clear();
    for (uint32_t k = begin; k < end; ++k) {
        const MgcVector3& p = points_[order_[k]];
        const double c = axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
        keyed_.push_back({c == c ? c : std::numeric_limits<double>::infinity(), order_[k]});
    }
    std::nth_element(keyed_.begin(), keyed_.begin() + (mid - begin), keyed_.end(), [](const Keyed& a, const Keyed& b) {
        return a.key < b.key || (!(b.key < a.key) && a.index < b.index);
    });
    for (uint32_t k = begin; k < end; ++k)
        order_[k] = keyed_[k - begin].index;
    nodes_[id] = node;
    const int32_t left = buildNode(begin, mid, id);
    const int32_t right = buildNode(mid, end, id);
    nodes_[id].left = left;
    nodes_[id].right = right;
    return id;
}

FaceNormalGrid::FaceNormalGrid(int side)
    : side_(side), regionSide_(regionSideFor(side)), regionShift_(std::countr_zero(static_cast<unsigned>(regionSide_))),
      regionsPerSide_(side / regionSide_), cells_(6 * static_cast<size_t>(side) * side),
      regions_(6 * static_cast<size_t>(regionsPerSide_) * regionsPerSide_)
{
    auto at = [](int i, int n) { return -1.0 + 2.0 * i / n; };
    for (int face = 0; face < 6; ++face)
        for (int iu = 0; iu < side_; ++iu)
            for (int iv = 0; iv < side_; ++iv)
                shape(cells_[cellIndex(face, iu, iv)], face, at(iu, side_), at(iu + 1, side_), at(iv, side_),
                      at(iv + 1, side_));
    const int n = regionsPerSide_;
    for (size_t r = 0; r < regions_.size(); ++r) {
        const int face = static_cast<int>(r) / (n * n);
        const int ru = (static_cast<int>(r) / n) % n, rv = static_cast<int>(r) % n;
        shape(regions_[r], face, at(ru, n), at(ru + 1, n), at(rv, n), at(rv + 1, n));
    }
}

void FaceNormalGrid::shape(Bound& b, int face, double a0, double a1, double b0, double b1)
{
    b.centre = direction(face, 0.5 * (a0 + a1), 0.5 * (b0 + b1));
    // The direction farthest from the centre is at a corner: the directions
    // within an angle of the centre make a convex patch of the cube face.
    double chord = 0.0;
    for (double a : {a0, a1})
        for (double bb : {b0, b1})
            chord = std::max(chord, (direction(face, a, bb) - b.centre).Length());
    // Margin for rounding and for normals a hair off unit length.
    b.chord = chord * 1.01 + 1e-6;
}

void FaceNormalGrid::file(Bound& b, const FacePlane& plane, double cornerNorm)
{
    if (!b.used) {
        b.used = true;
        b.anchor = plane.corner;
        b.anchorNorm = cornerNorm;
        b.height = 0.0;
    }
    b.height = std::max(b.height, (b.anchor - plane.corner).Dot(plane.normal));
    b.maxCornerNorm = std::max(b.maxCornerNorm, cornerNorm);
    b.filed += 1;
}

void FaceNormalGrid::restart(Bound& b)
{
    b.used = false;
    b.anchorNorm = b.height = b.maxCornerNorm = 0.0;
    b.filed = b.erased = 0;
}

void FaceNormalGrid::clear()
{
    for (Cell& cell : cells_) {
        restart(cell);
        cell.faces.stamps.clear();
        cell.faces.planes.clear();
    }
    for (Bound& region : regions_)
        restart(region);
    loose_.stamps.clear();
    loose_.planes.clear();
    where_.clear();
}

void FaceNormalGrid::insert(uint32_t stamp, const FacePlane& plane)
{
    // Grown a few pages at a time: doubling would write up to twice the
    // entries the build uses (the vector still moves to a doubled array
    // when its room runs out).
    if (stamp >= where_.size())
        where_.resize(std::max(static_cast<size_t>(stamp) + 1, where_.size() + kWhereGrowth), {-1, kNowhere});
    const int c = cellOf(plane.normal);
    FaceList& list = c < 0 ? loose_ : cells_[c].faces;
    if (c >= 0) {
        const double cornerNorm = plane.corner.Length();
        file(cells_[c], plane, cornerNorm);
        file(regions_[regionOf(c)], plane, cornerNorm);
    }
    where_[stamp] = {c, static_cast<uint32_t>(list.stamps.size())};
    list.stamps.push_back(stamp);
    list.planes.push_back(plane);
}

void FaceNormalGrid::erase(uint32_t stamp)
{
    if (stamp >= where_.size() || where_[stamp].position == kNowhere)
        return;
    const int c = where_[stamp].cell;
    FaceList& list = c < 0 ? loose_ : cells_[c].faces;
    const uint32_t at = where_[stamp].position;
    const uint32_t last = list.stamps.back();
    list.stamps[at] = last;
    list.planes[at] = list.planes.back();
    where_[last].position = at;
    list.stamps.pop_back();
    list.planes.pop_back();
    where_[stamp].position = kNowhere;
    if (c >= 0) {
        cells_[c].filed -= 1;
        cells_[c].erased += 1;
        regions_[regionOf(c)].filed -= 1;
        regions_[regionOf(c)].erased += 1;
        tighten(c);
    }
}

void FaceNormalGrid::tighten(int c)
{
    Cell& cell = cells_[c];
    if (cell.erased >= std::max<uint32_t>(4, cell.filed)) {
        restart(cell);
        for (const FacePlane& f : cell.faces.planes)
            file(cell, f, f.corner.Length());
    }
    const int r = regionOf(c);
    Bound& region = regions_[r];
    if (region.erased < std::max<uint32_t>(16, region.filed))
        return;
    restart(region);
    forEachCell(r, [&](const Cell& each) {
        for (const FacePlane& f : each.faces.planes)
            file(region, f, f.corner.Length());
    });
}

MgcVector3 FaceNormalGrid::direction(int face, double a, double b)
{
    const double sign = (face & 1) ? -1.0 : 1.0;
    MgcVector3 d;
    switch (face / 2) {
    case 0: d = MgcVector3(sign, a, b); break;
    case 1: d = MgcVector3(a, sign, b); break;
    default: d = MgcVector3(a, b, sign); break;
    }
    return d / d.Length();
}

int FaceNormalGrid::cellOf(const MgcVector3& n) const
{
    const double len2 = n.SquaredLength();
    if (!(std::fabs(len2 - 1.0) < 1e-9))
        return -1;
    const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    int axis;
    double major, a, b;
    if (ax >= ay && ax >= az) {
        axis = 0, major = n.x, a = n.y, b = n.z;
    } else if (ay >= az) {
        axis = 1, major = n.y, a = n.x, b = n.z;
    } else {
        axis = 2, major = n.z, a = n.x, b = n.y;
    }
    const double m = std::fabs(major);
    const int side = side_;
    auto slot = [m, side](double t) {
        const int i = static_cast<int>((t / m + 1.0) * 0.5 * side);
        return std::min(std::max(i, 0), side - 1);
    };
    const int face = axis * 2 + (major < 0.0 ? 1 : 0);
    return cellIndex(face, slot(a), slot(b));
}

}  // namespace convex_hull
