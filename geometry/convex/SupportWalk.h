#pragma once
// The steepest-ascent support walk of Pk_jump::meshSupport, and a walker
// that holds one mesh's part of it for the many supports a convex query asks
// of that mesh: the vertex array, the neighbour table and the checks that
// decide how the walk runs are read once, when the query starts (the mesh
// does not change while a query runs), and the common walk over a table of
// three neighbours a vertex is laid in the caller.

#include <cstddef>
#include <cstdint>

#include "geometry/bounds/BVmesh.h"
#include "geometry/convex/Pk_jump.h"
#include "geometry/math/DoublePair.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/math/ProcessorFeatures.h"
#include "geometry/mesh/VertexNeighbours.h"
#include "geometry/mesh/ZYKmesh.h"

// Steepest ascent from `current` over the vertices' neighbours, as
// neighbours(v, visit) lists them: each step moves to the neighbour highest
// along d, the first of equals, when it is strictly higher. On a convex mesh
// the walk climbs strictly, so it visits each vertex at most once; `bound`
// steps only guard against malformed input.
//
// The vertex a step came from is not measured again: the step left it for a
// strictly higher value, and the best value only grows, so it could never
// win. Every other neighbour is measured and compared as before, in the same
// order, so the walk ends on the same vertex.
template <class Neighbours>
inline int32_t climbToSupport(const Mgc::MgcVector3* p, uint32_t bound, int32_t current, const Mgc::MgcVector3& d,
                              Neighbours neighbours)
{
    double bestValue = d.Dot(p[current]);
    int32_t previous = -1;
    for (uint32_t steps = 0; steps <= bound; ++steps) {
        int32_t best = current;
        neighbours(current, [&](int32_t other) {
            if (other == previous)
                return;
            const double value = d.Dot(p[other]);
            if (value > bestValue) {
                bestValue = value;
                best = other;
            }
        });
        if (best == current)
            return current;
        previous = current;
        current = best;
    }
    return current;
}

// One step of a climb over three neighbours a vertex: the highest of
// `current`'s three neighbours (ends[3 current] .. ends[3 current + 2])
// above `bestValue`, taken by selection, the first of equal values kept.
// False (nothing changed) when none is higher.
template <class ValueOf, class Index>
[[gnu::always_inline]] inline bool stepOverThree(ValueOf valueOf, const uint32_t* ends, Index& current,
                                                 double& bestValue)
{
    const uint32_t* own = ends + 3 * std::size_t(current);
    const Index n0 = static_cast<Index>(own[0]);
    const Index n1 = static_cast<Index>(own[1]);
    const Index n2 = static_cast<Index>(own[2]);
    const double v0 = valueOf(n0);
    const double v1 = valueOf(n1);
    const double v2 = valueOf(n2);
    Index best = current;
    double value = bestValue;
    best = v0 > value ? n0 : best;
    value = v0 > value ? v0 : value;
    best = v1 > value ? n1 : best;
    value = v1 > value ? v1 : value;
    best = v2 > value ? n2 : best;
    value = v2 > value ? v2 : value;
    if (best == current)
        return false;
    bestValue = value;
    current = best;
    return true;
}

// climbToSupport over a table of three neighbours a vertex (VertexNeighbours
// with threeEach), valueOf(v) giving vertex v's value along the direction:
// the neighbours of v are ends[3 v] .. ends[3 v + 2]. Each step
// measures all three neighbours, the one it came from included, and keeps
// the highest by selection rather than by a branch per neighbour, which
// the processor cannot guess. Measuring the vertex a step came from changes
// nothing: its value lies below the best value (climbToSupport's note), so
// it is never taken.
template <class ValueOf>
[[gnu::always_inline]] inline int32_t climbOverThree(ValueOf valueOf, uint32_t bound, int32_t current,
                                                     const uint32_t* ends)
{
    double bestValue = valueOf(current);
    for (uint32_t steps = 0; steps <= bound; ++steps) {
        if (!stepOverThree(valueOf, ends, current, bestValue))
            return current;
    }
    return current;
}

// climbOverThree with the values d . p[v].
inline int32_t climbOverThreeEach(const Mgc::MgcVector3* p, uint32_t bound, int32_t current, const Mgc::MgcVector3& d,
                                  const uint32_t* ends)
{
    return climbOverThree([p, &d](int32_t v) { return d.Dot(p[v]); }, bound, current, ends);
}

// climbOverThreeEach over a mesh of eight vertices with the values d . p of
// the vertices measured before the walk: values[v] holds the bits d.Dot(p[v])
// gives, and `current` is a vertex. The walk compares the same values in the
// same order, so it takes the same steps and ends on the same vertex.
//
// It counts no steps: every step is to a value strictly higher than all the
// walk has met (a NaN is never higher, and nothing is higher than a NaN), so
// no vertex is met twice, and the walk stops within eight steps, the last
// finding nothing higher, where the step bound of climbOverThree (the
// vertex count) would let it take nine.
[[gnu::always_inline]] inline int32_t climbOverEightMeasured(const double* values, int32_t start, const uint32_t* ends)
{
    std::size_t current = static_cast<uint32_t>(start);
    double bestValue = values[current];
    while (stepOverThree([values](std::size_t v) { return values[v]; }, ends, current, bestValue)) {
    }
    return static_cast<int32_t>(current);
}

// Whether walkers may measure a box's vertices with the processor's AVX
// instructions where it has them (two at a time otherwise). Both give the
// same values; always on but for tests that compare the two.
inline thread_local bool vectorSupportWalkEnabled = true;

#if defined(__x86_64__) || defined(__i386__)
// climbOverEightMeasured for a box whose eight vertices' coordinates are
// laid out by kind, the eight x, then the eight y, then the eight z: the
// values d . p four at a time, each lane summed x, y, z as MgcVector3::Dot
// sums it, written to values[0..7] (the caller's room, which spares the
// function a stack of its own). Built for AVX alone; run only where
// processorRunsAvx().
int32_t climbOverBoxWithAvx(const double* coordinates, double* values, const Mgc::MgcVector3& d, int32_t current,
                            const uint32_t* ends);
#endif

// query.meshSupport(mesh, table, start, d) for one mesh and its table
// (vertexNeighboursOf, or null), which must stay as they are while the
// walker is used. A mesh with vertex and edge records for each of its
// vertices and a table of three neighbours a vertex is walked here; any
// other goes to meshSupport.
//
// `described`, when not null, is the description its owner keeps of a mesh
// it placed (describeForCentreLine), made again at each placement: when it
// describes this mesh's present world vertex array, a box's coordinates laid
// out by kind are read from it rather than copied from the vertices (the
// description holds their very bits, laid out the same way).
class SupportWalk {
public:
    // Laid in the caller: a box described by its owner leaves the walker a
    // few checks to make, fewer than a call costs.
    [[gnu::always_inline]] SupportWalk(const Pk_jump& query, const BVmesh* mesh, const VertexNeighbours* table,
                                       const CentreLineHull* described = nullptr)
        : query_(query), mesh_(mesh), table_(table), points_(mesh->mesh->worldVertices), count_(mesh->mesh->numVertices)
    {
        // meshSupport returns a start it cannot walk from when the records
        // are missing or the start has no record; with a record for every
        // vertex a start it clamps to a vertex always has one.
        if (table && table->threeEach && mesh->vertexRecords && mesh->edges && count_ > 0 &&
            count_ <= mesh->numVertexRecords) {
            threeEnds_ = table->vertex.data();
            walk_ = Walk::ThreeEach;
        }
        if (threeEnds_ && count_ == kMeasuredVertices) {
            if (described && described->mesh == mesh->mesh && described->describes(points_, count_))
                coordinates_ = described->x;
            else
                layOutByKind();
            walk_ = Walk::MeasuredTwoWide;
#if defined(__x86_64__) || defined(__i386__)
            if (vectorSupportWalkEnabled && processorRunsAvx())
                walk_ = Walk::MeasuredFourWide;
#endif
        }
    }

    // The walk of a box four values at a time (a query's supports are
    // nearly all of boxes) is laid in the caller; any other goes out of line.
    [[gnu::always_inline]] int32_t operator()(int32_t start, const Mgc::MgcVector3& d) const
    {
#if defined(__x86_64__) || defined(__i386__)
        if (walk_ == Walk::MeasuredFourWide) [[likely]]
            return climbOverBoxWithAvx(coordinates_, values_, d, clampedBoxStart(start), threeEnds_);
#endif
        return walkOther(start, d);
    }

private:
    // Meshes of this many vertices (boxes) have every vertex measured along
    // each direction at once, from their coordinates laid out by kind when
    // the walker is made, and the walk reads the values: the walks of a box
    // take a few steps of three measures each, most of them more than the
    // eight values cost side by side.
    static constexpr uint32_t kMeasuredVertices = 8;
    static_assert(kMeasuredVertices == 8, "climbOverBoxWithAvx measures two fours");
    static_assert(CentreLineHull::kVertices == kMeasuredVertices &&
                      offsetof(CentreLineHull, y) == offsetof(CentreLineHull, x) + sizeof(CentreLineHull::x) &&
                      offsetof(CentreLineHull, z) == offsetof(CentreLineHull, y) + sizeof(CentreLineHull::y),
                  "a description lays the coordinates out as the walker does");

    // How the walker's mesh is walked: by meshSupport (no table of three
    // neighbours a vertex, or records missing), over the table measuring
    // three neighbours a step, or from every vertex's value measured at once,
    // two or four at a time.
    enum class Walk : uint8_t { Records, ThreeEach, MeasuredTwoWide, MeasuredFourWide };

    // The start as meshSupport takes it: one outside the mesh is vertex 0.
    int32_t clampedStart(int32_t start) const
    {
        return (start < 0 || static_cast<uint32_t>(start) >= count_) ? 0 : start;
    }
    // clampedStart for a measured box (count_ is kMeasuredVertices): a
    // negative start read as unsigned lies beyond the count too, so one
    // comparison decides.
    static int32_t clampedBoxStart(int32_t start)
    {
        return static_cast<uint32_t>(start) >= kMeasuredVertices ? 0 : start;
    }

    // The coordinates of the eight vertices into the walker's room, two
    // vertices at a time: the six doubles x0 y0 z0 x1 y1 z1 read as three
    // pairs and sorted into (x0, x1), (y0, y1) and (z0, z1). The coordinates
    // are copied, not worked on.
    void layOutByKind()
    {
        coordinates_ = laidOut_;
        const double* from = &points_[0].x;
        static_assert(sizeof(Mgc::MgcVector3) == 3 * sizeof(double), "vertices are three packed doubles");
#pragma GCC unroll 4
        for (uint32_t i = 0; i < kMeasuredVertices; i += 2) {
            const DoublePair p0 = loadPair(from + 3 * i);      // x0 y0
            const DoublePair p1 = loadPair(from + 3 * i + 2);  // z0 x1
            const DoublePair p2 = loadPair(from + 3 * i + 4);  // y1 z1
            storePair(laidOut_ + i, __builtin_shufflevector(p0, p1, 0, 3));
            storePair(laidOut_ + kMeasuredVertices + i, __builtin_shufflevector(p0, p2, 1, 2));
            storePair(laidOut_ + 2 * kMeasuredVertices + i, __builtin_shufflevector(p1, p2, 0, 3));
        }
    }

    // Any walk but the four-wide one of a box.
    [[gnu::noinline]] int32_t walkOther(int32_t start, const Mgc::MgcVector3& d) const
    {
        if (walk_ == Walk::Records)
            return query_.meshSupport(mesh_, table_, start, d);
        const int32_t current = clampedStart(start);
        if (walk_ == Walk::ThreeEach)
            return climbOverThreeEach(points_, count_, current, d, threeEnds_);
        // Every vertex's d . p two at a time, each lane summed x, y, z as
        // MgcVector3::Dot sums it.
        const double* x = coordinates_;
        const double* y = coordinates_ + kMeasuredVertices;
        const double* z = coordinates_ + 2 * kMeasuredVertices;
        const DoublePair dx = splatPair(d.x);
        const DoublePair dy = splatPair(d.y);
        const DoublePair dz = splatPair(d.z);
        double values[kMeasuredVertices];
#pragma GCC unroll 4
        for (uint32_t i = 0; i < kMeasuredVertices; i += 2)
            storePair(values + i, dx * loadPair(x + i) + dy * loadPair(y + i) + dz * loadPair(z + i));
        return climbOverEightMeasured(values, current, threeEnds_);
    }

    const Pk_jump& query_;
    const BVmesh* mesh_;
    const VertexNeighbours* table_;
    const Mgc::MgcVector3* points_;
    uint32_t count_;
    Walk walk_ = Walk::Records;
    const uint32_t* threeEnds_ = nullptr;
    // The x of the eight vertices, then their y, then their z: the walker's
    // room or the description's.
    const double* coordinates_ = nullptr;
    double laidOut_[3 * kMeasuredVertices];
    // The values of the eight vertices along the direction of the last
    // four-wide walk: scratch of that walk alone.
    mutable double values_[kMeasuredVertices];
};
