#pragma once
// The search structures of the convex hull builder (ConvexHull3D.cpp): a
// k-d tree over the points still to be added and a grid of the live faces
// by normal direction. Both only narrow the candidates down; the builder's
// exact tests decide.

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "geometry/math/Constants.h"
#include "geometry/math/MgcVector3.h"

namespace convex_hull {

using Mgc::MgcVector3;

// Whether the leaf tests (the pending point tree's of leaf boxes, the point
// choice's of pending points against new faces) and the best point's scan
// of keys may use the processor's vector instructions, where it has them
// (the portable forms otherwise). Both give the same answers; always on but
// for tests that compare the two.
inline thread_local bool vectorLeafTestsEnabled = true;

// The part of a face that the point scans read, kept in one compact array
// indexed by stamp.
struct FacePlane {
    MgcVector3 normal;
    double frontLevel;
    MgcVector3 corner;  // position of the first corner
    bool alive;
};

// Static k-d tree over the pending points, with a count of the points still
// pending under each node, so that the points that may lie in front of a
// new face are found without visiting all of them. Node boxes are tested
// with a slack far above rounding, so no point in front of a plane is
// missed; the caller decides each point found with the exact test.
//
// A box sticks out of a curved surface: the box of a few points on a
// sphere reaches past the sphere, in front of every nearly tangent plane
// around. So each node also keeps the cone, seen from the centre of all the
// points, that its points lie in, and the largest distance of a point from
// that centre: with the cone's half-angle a, its axis at angle b from the
// plane's normal n, and that distance R, no point lies farther along n than
// R |n| cos(b - a) (R |n| when b <= a; never below zero).
class PendingPointTree {
public:
    // `cones`: whether the nodes bound their points by cones too (worth
    // their making for large sets). A tree without them tests the boxes of
    // all its leaves at once rather than walking down to them (see
    // reachOfLeaves).
    PendingPointTree(const MgcVector3* points, const std::vector<uint32_t>& indices, bool cones = true);

    // Numbers the pending points by their place in the tree, leaf by leaf
    // (points near each other in space get numbers near each other), and
    // returns the index each number stands for. From then on the tree
    // takes and reports the numbers. Only before any point is removed.
    std::vector<uint32_t> renumber();

    void remove(uint32_t index);

    // Calls visit(index) for every pending point that may lie in front of
    // one of the planes (p·normal > frontLevel), and for some that do not
    // (the form without masks, for callers that test every plane anyway).
    template <class Visit>
    void collectInFront(const std::vector<FacePlane>& planes, Visit&& visit)
    {
        collectInFrontOf(planes, [&](uint32_t index, uint64_t) { visit(index); });
    }

    // As collectInFront, calling visit(index, planes) with the planes that
    // may have the point in front of them (bit i: planes[i]); every other
    // plane has it behind. With more than kMaskedPlanes planes the mask is
    // all ones and every plane may.
    static constexpr size_t kMaskedPlanes = 64;
    template <class Visit>
    void collectInFrontOf(const std::vector<FacePlane>& planes, Visit&& visit)
    {
        collectLeavesInFrontOf(planes, [&](const LeafPoints& leaf, uint64_t reach) {
            for (uint32_t k = 0; k < leaf.count; ++k)
                visit(leaf.indices[k], reach);
        });
    }

    // A leaf's pending points: their indices and, side by side, their
    // coordinates (x[k], y[k], z[k] are those of point indices[k]). The
    // coordinate arrays can be read up to kLanePadding - 1 entries past the
    // count (values of no pending point of the leaf), so that they are
    // read a few points at a time.
    struct LeafPoints {
        const uint32_t* indices;
        const double* x;
        const double* y;
        const double* z;
        uint32_t count;
    };
    static constexpr uint32_t kLanePadding = 4;

    // As collectInFrontOf, a leaf at a time: calls visit(leaf, planes) with
    // the leaf's pending points (at most kLeafSize of them) and the planes
    // that may have them in front.
    template <class VisitLeaf>
    void collectLeavesInFrontOf(const std::vector<FacePlane>& planes, VisitLeaf&& visitLeaf)
    {
        if (nodes_.empty() || planes.empty())
            return;
        if (!cones_ && planes.size() <= kMaskedPlanes) {
            // Boxes alone: every leaf's box against every plane, four
            // leaves at a time, rather than a walk from the root. The walk
            // tested a node's planes one by one until one reached it and
            // passed on the rest untested; here each leaf gets exactly the
            // planes that reach its box, so fewer point tests too (512
            // points on a sphere: 3.8% fewer instructions for the hull,
            // 2,000 points 6.4%).
            reachOfLeaves(planes);
            for (uint32_t i : reachedLeaves_) {
                const Node& node = nodes_[leafNodes_[i]];
                if (node.alive == 0)
                    continue;
                const LeafPoints leaf{order_.data() + node.begin, xs_.data() + node.begin, ys_.data() + node.begin,
                                      zs_.data() + node.begin, node.alive};
                visitLeaf(leaf, leafReach_[i]);
            }
            return;
        }
        queries_.clear();
        for (const FacePlane& f : planes) {
            Query q{};
            q.normal = f.normal;
            q.magnitude = MgcVector3(std::fabs(f.normal.x), std::fabs(f.normal.y), std::fabs(f.normal.z));
            q.boxLevel = f.frontLevel - 1e-9 * (std::fabs(f.frontLevel) + levelFloor_);
            if (cones_) {
                // The cone test's terms, read only by coneMayReach.
                const double nLen = f.normal.Length();
                const double level = f.frontLevel - apex_.Dot(f.normal);
                const double slack = 1e-9 * ((rootRadius_ + apexNorm_) * nLen + std::fabs(f.frontLevel) + levelFloor_);
                // A plane without a length, or one so short that its squared
                // length was rounded as a subnormal number (its unit normal
                // would be off by far more than the slack), is never ruled
                // out by a cone. The builder's normals are of about unit
                // length or else shorter than that.
                const bool measured = nLen > kShortestConeNormal;
                q.unitNormal = measured ? f.normal / nLen : MgcVector3();
                q.normalLength = nLen;
                q.coneLevel = measured ? level - slack : -std::numeric_limits<double>::infinity();
            }
            queries_.push_back(q);
        }
        if (cones_)
            boundFan();
        // A plane that cannot reach a node reaches no point below it, so
        // the node's children are not tested against it again (a mask of
        // the planes left; larger queries test every plane at every node).
        const bool masked = queries_.size() <= kMaskedPlanes;
        const uint64_t all = masked ? (~uint64_t{0} >> (kMaskedPlanes - queries_.size())) : 0;
        // A node's children are pushed in place of the node, so the stack
        // holds at most one node per level plus one: a local array, its
        // top kept in a register (a vector's ends were reloaded around
        // every call out of the walk).
        // Compiled apart for trees with and without cones: with the cone
        // tests inlined into one walk for both, the box-only walk of small
        // sets ran slower.
        auto walk = [&]<bool kCones>() {
            // Only nodes with points still pending are pushed (the root
            // has some: the caller checked).
            NodeVisit stack[kMostDepth + 1];
            uint32_t depth = 0;
            stack[depth++] = {0, all};
            while (depth != 0) {
                const NodeVisit at = stack[--depth];
                const Node& node = nodes_[at.node];
                uint64_t reach = ~uint64_t{0};
                if (masked) {
                    reach = reachMask<kCones>(node, at.planes);
                    if (reach == 0)
                        continue;
                } else if (!mayReach(node)) {
                    continue;
                }
                if (node.left < 0) {
                    // A leaf's pending points come first in its range.
                    const LeafPoints leaf{order_.data() + node.begin, xs_.data() + node.begin, ys_.data() + node.begin,
                                          zs_.data() + node.begin, node.alive};
                    visitLeaf(leaf, reach);
                    continue;
                }
                assert(depth + 2 <= kMostDepth + 1);
                if (nodes_[node.left].alive != 0)
                    stack[depth++] = {node.left, reach};
                if (nodes_[node.right].alive != 0)
                    stack[depth++] = {node.right, reach};
            }
        };
        if (nodes_[0].alive == 0)
            return;
        if (cones_)
            walk.template operator()<true>();
        else
            walk.template operator()<false>();
    }

    // Points per leaf at most. The points a leaf reports are tested
    // against the new planes a few at a time, a few instructions each, so
    // larger leaves, with fewer nodes to test, pay (from 8 to 24: 100,000
    // points on a sphere 4% fewer instructions, 20,000 6%, 512 1%). Median
    // splits leave between half this and this many points in a leaf: from
    // 24 to 64, leaves of 32 to 64 points rather than 12 to 24, 512 points
    // on a sphere take 2.1% fewer instructions, 20,000 1.6%, 100,000 2.1%;
    // leaves of 64 to 128 took more again (512 points: 2.8% more than
    // leaves of 12 to 24).
    static constexpr uint32_t kLeafSize = 64;
    static_assert(kLeafSize <= 64, "a leaf's points are reported as the bits of one 64-bit mask");

private:
    // What a walk reads first (the counts and links, then the cone, which
    // rules out most nodes of a large curved set) fills the first cache
    // line of a node, the box and what only the build and the removals
    // read the second.
    struct alignas(64) Node {
        uint32_t alive = 0;
        int32_t left = -1, right = -1;
        uint32_t begin;
        // The cone about apex_ (unit axis, cosine and sine of the
        // half-angle, widened for rounding); coneCos is -2 when the node
        // has no useful cone.
        MgcVector3 axis;
        double coneCos = -2.0, coneSin = 0.0;
        // The radius the cone test reads: infinite when the node has no
        // cone, so that the test lets every plane through.
        double coneRadius = std::numeric_limits<double>::infinity();
        // The points' box: its centre and half its extent per axis, the
        // half widened by the box test's slack (1e-9 of the largest
        // |coordinate| sum over the box corners, on each axis).
        MgcVector3 centre, half;
        double radius = 0.0;  // the largest distance of a point from apex_
        uint32_t end;
        int32_t parent = -1;
    };
    // A plane of the current query, with what the box and cone tests need.
    struct Query {
        MgcVector3 normal;
        MgcVector3 magnitude;  // |normal| per axis
        double boxLevel;       // frontLevel less the slack's part of the plane's own size
        MgcVector3 unitNormal;
        double normalLength;
        double coneLevel;  // frontLevel - apex·normal, less the slack; -infinity for a zero normal
    };

    bool mayReach(const Node& node) const;
    // Zero when none of the planes in `planes` (bit i: query i) can reach
    // the node's points; else those planes less some that cannot. Planes
    // are tested in turn until one reaches the node: those before it are
    // dropped for the node's children, those after it stay untested, at a
    // leaf too (the builder tests four points at a time against each plane
    // left, and narrowing a leaf's planes further with a cone and box test
    // each saved less than those tests cost: 20,000 points on a sphere,
    // 1.3% more instructions).
    // Inlined into the walk over the nodes, which calls it at every node.
    template <bool kCones>
    [[gnu::always_inline]] uint64_t reachMask(const Node& node, uint64_t planes) const
    {
        if constexpr (kCones)
            return reachMaskWithCones(node, planes);
        for (uint64_t left = planes; left != 0; left &= left - 1)
            if (boxMayReach(node, queries_[std::countr_zero(left)]))
                return left;
        return 0;
    }
    // Its form for nodes bounded by cones too (defined below the class).
    [[gnu::always_inline]] uint64_t reachMaskWithCones(const Node& node, uint64_t planes) const;
    // A node still to be looked at, with the planes that may reach it.
    struct NodeVisit {
        int32_t node;
        uint64_t planes;
    };
    static bool boxMayReach(const Node& node, const Query& q)
    {
        // The largest n·x over the box, n·centre + |n|·half, with a slack
        // far above the rounding of it and of the points' own products:
        // the widening of the half, which adds 1e-9 of the box's reach
        // times |n| summed over the axes, and the level's, 1e-9 of
        // |frontLevel| + 1.
        const double support = q.normal.Dot(node.centre) + q.magnitude.Dot(node.half);
        // A box with infinite or undefined coordinates is always reached.
        return !(support <= q.boxLevel);
    }
    // Inlined into the node tests: it runs for most nodes a query reaches.
    [[gnu::always_inline]] static bool coneMayReach(const Node& node, const Query& q);
    // The planes of a query are the faces made by one new point, whose
    // unit normals lie close together: one cone of directions about
    // fanAxis_ holds all of them, and no point of a node lies farther from
    // apex_ along any of their unit normals than R cos(b - a - d), with d
    // the fan's half-angle (b, a, R as in the cone test). When that is not
    // above the lowest of the planes' levels per unit of normal, no plane
    // reaches the node, which one test then rules out rather than one test
    // per plane.
    void boundFan();
    [[gnu::always_inline]] bool fanMayReach(const Node& node) const;
    void boundCone(Node& node) const;

    int32_t buildNode(uint32_t begin, uint32_t end, int32_t parent);

    // The leaves of a tree without cones, for tests of all of them at once:
    // their nodes, and their boxes side by side (centres and half extents
    // per axis), padded to a multiple of kLeafLanes entries. Leaves whose
    // points have all left are dropped from time to time.
    static constexpr size_t kLeafLanes = 4;
    std::vector<int32_t> leafNodes_;
    std::vector<double> leafBoxes_;  // per kLeafLanes leaves: 6 rows of kLeafLanes values
    uint32_t emptiedLeaves_ = 0;     // listed leaves emptied since the list was last made
    void listLeaves();
    // leafReach_[i]: the planes (bit i: planes[i]) that may reach a point
    // of the box of leaf leafNodes_[i], a box test as boxMayReach's; the
    // leaves some plane may reach, in list order, in reachedLeaves_.
    void reachOfLeaves(const std::vector<FacePlane>& planes);
    std::vector<uint64_t> leafReach_;
    std::vector<uint32_t> reachedLeaves_;

    const MgcVector3* points_;  // read while the nodes are made; null once renumbered
    // The points by node: each node's points lie in [begin, end), and
    // within a leaf the points still pending come first.
    std::vector<uint32_t> order_;
    // The coordinates of the point at each place of order_ (kLanePadding
    // entries more), kept in step with it.
    std::vector<double> xs_, ys_, zs_;
    std::vector<int32_t> leafOf_;  // leaf node of each pending point; -1 once it left
    std::vector<uint32_t> atOf_;   // place of each pending point in order_
    std::vector<Node> nodes_;
    // Levels of the tree at most: median splits halve a node's points, so
    // 2^32 points make fewer than 33 levels.
    static constexpr uint32_t kMostDepth = 40;
    std::vector<Query> queries_;
    bool cones_;
    struct Direction {
        MgcVector3 unit;  // zero for a point at the apex
        double length;
    };
    std::vector<Direction> toApex_;  // by point index
    // The build's scratch: a node's points with their coordinate along its
    // split axis.
    struct Keyed {
        double key;
        uint32_t index;
    };
    std::vector<Keyed> keyed_;
    MgcVector3 apex_;          // centre of the points' box
    double apexNorm_ = 0.0;    // |apex_|
    double rootRadius_ = 0.0;  // largest distance of a point from apex_
    // The current query's fan: its unit axis, the cosine and sine of its
    // half-angle (widened for rounding), and the lowest level per unit of
    // normal, lowered for rounding. fanUsed_ is false when the fan is too
    // wide to rule out anything or a plane has no measured length.
    bool fanUsed_ = false;
    MgcVector3 fanAxis_;
    double fanCos_ = 0.0, fanSin_ = 0.0, fanLevel_ = 0.0;

    // The absolute part of the level slack of both tests: 1 for a set whose
    // coordinates reach 1 or more (its sum of largest |coordinate| per
    // axis), that sum for a smaller set, and never below kLevelFloor. An
    // absolute 1 at every scale let every node of a set a few 1e-12 across
    // or smaller through, so that each query visited the whole tree.
    //
    // Why the tests stay conservative without it. Every rounding error of
    // the point tests and of the bounds is either relative, at most a few
    // units of 2^-53 of |coordinate| |normal| summed over the axes (the box
    // half, widened by 1e-9 of the node's reach, and the cone's slack,
    // 1e-9 of (radius + |apex|) |normal|, cover it by far), or the error of
    // a result that falls among the subnormal numbers: at most 2^-1075 per
    // product, a few dozen of them in all, below 1e-321. The floor's share
    // of the slack, 1e-9 of at least kLevelFloor, is 1e-309 or more; the
    // slack also holds 1e-9 |frontLevel|, far above the rounding of the
    // subtraction from frontLevel, so the floor's share is not lost there.
    double levelFloor_ = 1.0;
    static constexpr double kLevelFloor = 1e-300;
    // Cones are bounded only for sets whose coordinates reach this far (the
    // root's reach): a point's direction from the apex is then unitized by a
    // length whose square is a normal number (longer than about 1.5e-154),
    // or else the point lies so close to the apex that the cone slack, 1e-9
    // of radius + |apex| (at least a third of the reach), covers how far it
    // can lie along any normal.
    static constexpr double kLeastConeReach = 1e-100;
    static constexpr double kShortestConeNormal = 1e-150;
    // The fan is tested only when its half-angle is below 60 degrees.
    static constexpr double kLeastFanCos = 0.5;
};

// Live faces filed by the direction of their normal (a cube map of
// side x side cells on each of the six faces of the unit cube), so
// that the faces a new point may see are found without passing over all of
// them. A cell's faces have unit normals n within `chord` of its centre
// direction c; its anchor q (the first corner of a face filed there) lies
// at most h above any of their planes, (q - V0)·n <= h, so
//   (p - V0)·n = (p - q)·n + (q - V0)·n <= (p - q)·c + |p - q| chord + h,
// which passes over every cell of faces turned away from p. On a hull q
// lies behind its neighbours' planes, so h is about zero and the bound
// is tight. The same bound over square regions of cells
// passes over most cells without looking at them. Faces whose normal is
// not of unit length are kept apart and always looked at.
class FaceNormalGrid {
public:
    // Cells along a cube face's side, by the number of points: few points
    // make few faces, which a coarse grid sorts well enough. Sets of
    // 50,000 points and more make so many faces that a grid of 32 cells a
    // side, with four times as many regions to pass over as one of 16,
    // looks at so many fewer faces that it pays (100,000 sphere points:
    // 3.8% fewer instructions).
    static constexpr uint32_t kFinePoints = 2048;
    static constexpr uint32_t kFinerPoints = 50000;
    static constexpr int kCoarseSide = 4;
    static constexpr int kFineSide = 16;
    static constexpr int kFinerSide = 32;
    static int sideFor(uint32_t points)
    {
        return points < kFinePoints ? kCoarseSide : (points < kFinerPoints ? kFineSide : kFinerSide);
    }

    explicit FaceNormalGrid(int side);

    int side() const { return side_; }
    // Forgets every face; keeps the memory.
    void clear();

    // Makes room for faces stamped below `stamps`.
    void reserve(size_t stamps) { where_.reserve(stamps); }

    // Files a face by its plane, kept here as given: the scans read it
    // beside the other faces of the cell rather than from wherever the
    // face lives.
    void insert(uint32_t stamp, const FacePlane& plane);

    void erase(uint32_t stamp);

    // Calls visit(stamp, plane) for every filed face that p may see (see
    // HullBuilder::seesFace), and for some that it does not.
    template <class Visit>
    void collectVisible(const MgcVector3& p, double pNorm, Visit&& visit) const
    {
        visitAll(loose_, visit);
        // The regions first: a region that p cannot see into passes over
        // cells at once.
        const int regions = static_cast<int>(regions_.size());
        for (int r = 0; r < regions; ++r) {
            const Bound& region = regions_[r];
            if (region.filed == 0 || !maySee(region, p, pNorm))
                continue;
            forEachCell(r, [&](const Cell& cell) {
                if (!cell.faces.stamps.empty() && maySee(cell, p, pNorm))
                    visitAll(cell.faces, visit);
            });
        }
    }

private:
    static constexpr uint32_t kNowhere = 0xffffffffu;
    static constexpr double kSeenFloor = 1e-150;
    static constexpr double kSizeFloor = 1e-300;
    // Entries the face places grow by at once.
    static constexpr size_t kWhereGrowth = 4096;
    // Cells along a region's side: a coarse grid's regions are small
    // enough to pass over a few of its cells at once.
    static int regionSideFor(int side) { return side <= kCoarseSide ? 2 : 4; }

    // What the visibility bound needs of a set of directions and of the
    // faces filed under them.
    struct Bound {
        MgcVector3 centre;
        double chord = 0.0;
        bool used = false;
        // Over every face filed here since the bounds were last made anew
        // (a superset of the faces filed here now):
        MgcVector3 anchor;           // first corner of the first face
        double anchorNorm = 0.0;     // |anchor|
        double height = 0.0;         // largest (anchor - V0)·n
        double maxCornerNorm = 0.0;  // largest |V0|
        uint32_t filed = 0;          // faces filed here now
        uint32_t erased = 0;         // faces erased since the bounds were made anew
    };
    // Faces side by side: their stamps and their planes.
    struct FaceList {
        std::vector<uint32_t> stamps;
        std::vector<FacePlane> planes;
    };
    struct Cell : Bound {
        FaceList faces;
    };
    template <class Visit>
    static void visitAll(const FaceList& list, Visit& visit)
    {
        for (size_t i = 0; i < list.stamps.size(); ++i)
            visit(list.stamps[i], list.planes[i]);
    }

    // False only when p sees no face filed under the bound.
    static bool maySee(const Bound& b, const MgcVector3& p, double pNorm)
    {
        const MgcVector3 d = p - b.anchor;
        // A face is seen only when (p - V0)·n > -1e-5 |p - V0| times at most
        // the square root of 2 (the factor by which the length that unitizes
        // p - V0 can exceed its own, when its square is rounded among the
        // subnormal numbers), or when p - V0 is too short for its square to
        // be told from zero (shorter than 1.7e-162 on each axis: (p - V0)·n
        // is then above -3e-162). kSeenFloor holds the latter, with room to
        // spare for the rounding of the squared lengths below.
        const double reach = pNorm + b.maxCornerNorm;
        const double limit = std::max(kSeenFloor, 2.0 * zyk::kTolerance * reach);
        const double level = d.Dot(b.centre) + b.height;
        // The slack's absolute part, as in the tree's tests: 1 for a reach
        // of 1 or more, shrinking with smaller ones (an absolute 1 let a set
        // a few 1e-12 across see every face), never below what covers
        // results rounded among the subnormal numbers by far.
        const double sized = pNorm + b.anchorNorm + std::fabs(b.height) + b.maxCornerNorm;
        const double size = sized + std::min(1.0, sized) + kSizeFloor;
        // The terms left out below are not negative: a cell this close to
        // facing p is looked into without the square root.
        if (!(level + 1e-9 * size < -limit))
            return true;
        // Unseen when level + |d| chord + 1e-9 (size + |d|) < -limit, that
        // is (with room = -limit - level - 1e-9 size, positive here but for
        // rounding) when |d| (chord + 1e-9) < room: compared squared,
        // without the square root.
        const double room = -limit - level - 1e-9 * size;
        const double perReach = b.chord + 1e-9;
        return !(room > 0.0 && d.SquaredLength() * (perReach * perReach) * (1.0 + 1e-12) < room * room);
    }
    static void file(Bound& b, const FacePlane& plane, double cornerNorm);
    // Forgets the faces filed under the bound.
    static void restart(Bound& b);
    // Makes the bounds of cell c (and of its region) anew from the faces
    // filed there now once as many have left since they were last made:
    // bounds kept over long-gone faces pass over less and less.
    void tighten(int c);
    // Centre direction and chord of the patch [a0, a1] x [b0, b1] of cube
    // face `face` (coordinates in [-1, 1]).
    static void shape(Bound& b, int face, double a0, double a1, double b0, double b1);
    struct Place {
        int cell;  // -1: the loose list
        uint32_t position;
    };

    // Unit direction through the point (a, b) of cube face `face`, a and b
    // in [-1, 1].
    static MgcVector3 direction(int face, double a, double b);

    int cellOf(const MgcVector3& n) const;
    // Cells are numbered region by region, so that a region's cells are
    // consecutive: the cell at (iu, iv) of cube face `face`.
    int cellIndex(int face, int iu, int iv) const
    {
        const int mask = regionSide_ - 1;
        const int r = (face * regionsPerSide_ + (iu >> regionShift_)) * regionsPerSide_ + (iv >> regionShift_);
        return (r << (2 * regionShift_)) + ((iu & mask) << regionShift_) + (iv & mask);
    }
    int regionOf(int c) const { return c >> (2 * regionShift_); }

    // Calls visit(cell) for the cells of region r.
    template <class Visit>
    void forEachCell(int r, Visit&& visit) const
    {
        const int first = r << (2 * regionShift_), end = (r + 1) << (2 * regionShift_);
        for (int c = first; c < end; ++c)
            visit(cells_[c]);
    }

    int side_;
    int regionSide_;   // a power of two
    int regionShift_;  // its base-2 logarithm
    int regionsPerSide_;

    std::vector<Cell> cells_;
    std::vector<Bound> regions_;
    FaceList loose_;
    std::vector<Place> where_;
};

// The node tests of the walk, here so that they are inlined into it: called
// once per node tested, the call and its saved registers cost 20,000 points
// on a sphere 2% of the hull's instructions.

inline bool PendingPointTree::coneMayReach(const Node& node, const Query& q)
{
    // A node without a cone (an infinite radius; its cosine of -2 never
    // applies) and a plane without a length (a level of -infinity) always
    // pass: the bound is then infinite or undefined, or the level lies below
    // every bound.
    // cos b, then the largest (p - apex)·n over the cone.
    const double c = node.axis.Dot(q.unitNormal);
    double bound = node.coneRadius * q.normalLength;
    if (c < node.coneCos) {
        const double s = std::sqrt(std::max(0.0, 1.0 - c * c));
        bound *= std::max(0.0, c * node.coneCos + s * node.coneSin);
    }
    // The query's level carries the slack for rounding; a bound off by
    // rounding of its own is covered by the widened cone.
    return !(bound <= q.coneLevel);
}

inline bool PendingPointTree::fanMayReach(const Node& node) const
{
    // A node without a cone (its cosine of -2) is never ruled out here.
    if (!fanUsed_ || !(node.coneCos > 0.0))
        return true;
    // The cosine of an angle w wider than the node's half-angle and the
    // fan's together: cos(a + d) less 1e-9, far above the rounding of the
    // products (coneCos and fanCos are the cosines of the widened angles,
    // coneSin and fanSin above their sines). A fan and cone wider than a
    // right angle together are not tested.
    const double cosW = node.coneCos * fanCos_ - node.coneSin * fanSin_ - 1e-9;
    if (!(cosW > 0.0))
        return true;
    // With the fan's axis at angle b from the node's, every plane's unit
    // normal lies at least b - d from the axis, so farther than a + d of
    // it only when b > w; a point lies then no farther along any unit
    // normal than R cos(b - w), as in the cone test.
    const double c = node.axis.Dot(fanAxis_);
    double bound = node.coneRadius;
    if (c < cosW) {
        const double sinW = std::sqrt(1.0 - cosW * cosW) + 1e-9;
        const double s = std::sqrt(std::max(0.0, 1.0 - c * c));
        bound *= std::max(0.0, c * cosW + s * sinW);
    }
    return !(bound <= fanLevel_);
}

inline uint64_t PendingPointTree::reachMaskWithCones(const Node& node, uint64_t planes) const
{
    // The cone first: on a curved set it rules out most nodes the box lets
    // through, and it costs one product where the box costs two (100,000
    // points on a sphere: 5% fewer instructions for the whole hull).
    if (planes == 0)
        return 0;
    const Query& first = queries_[std::countr_zero(planes)];
    if (coneMayReach(node, first) && boxMayReach(node, first))
        return planes;
    // The first plane reaches most nodes that any plane reaches; of the
    // others, the fan rules out most at once (100,000 points on a sphere:
    // three node tests in four that found no plane).
    uint64_t left = planes & (planes - 1);
    if (left == 0 || !fanMayReach(node))
        return 0;
    for (; left != 0; left &= left - 1) {
        const Query& q = queries_[std::countr_zero(left)];
        if (coneMayReach(node, q) && boxMayReach(node, q))
            return left;
    }
    return 0;
}

}  // namespace convex_hull
