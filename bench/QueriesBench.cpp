// Throughput of the geometric query kernels on fixed random inputs.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "geometry/math/MgcMatrix3.h"
#include "geometry/queries/ContactPrimitives.h"
#include "geometry/queries/Distance.h"
#include "geometry/queries/Overlap.h"
#include "geometry/queries/PolygonClipping.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {

// Number of prepared inputs each benchmark cycles through.
constexpr int SAMPLES = 1024;

// Points are uniform in the cube from -1 to 1 on each axis, and the same seed repeats the same
// set. Each benchmark passes its own seed.
std::vector<MgcVector3> randomPoints(int count, unsigned seed)
{
    std::mt19937_64 engine(seed);
    std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
    std::vector<MgcVector3> points(count);
    for (MgcVector3& p : points)
        p = MgcVector3(coordinate(engine), coordinate(engine), coordinate(engine));
    return points;
}

// The normal follows the right-hand rule: it points to the side from which the corners run
// counter-clockwise.
MgcVector3 unitNormal(const MgcVector3* tri)
{
    MgcVector3 n = (tri[1] - tri[0]).Cross(tri[2] - tri[0]);
    n.Unitize();
    return n;
}

void BM_SegmentSegmentDistance(benchmark::State& state)
{
    // Each sample owns four consecutive points, the two ends of one segment and then of the other.
    // Drawing them here keeps random generation out of the timing.
    std::vector<MgcVector3> p = randomPoints(4 * SAMPLES, 1);
    int i = 0;
    for (auto _ : state) {
        const MgcVector3* q = &p[4 * i];
        double s, t;
        benchmark::DoNotOptimize(distanceSq_seg2seg(q[0], q[1], q[2], q[3], s, t));
        // The index wraps to 0 after sample 1023, so q stays within the point array however many
        // iterations the library chooses.
        i = (i + 1) % SAMPLES;
    }
    state.counters["pairs"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SegmentSegmentDistance);

void BM_TriangleTriangleDistance(benchmark::State& state)
{
    std::vector<MgcVector3> p = randomPoints(6 * SAMPLES, 2);
    int i = 0;
    for (auto _ : state) {
        // Corners 0 to 2 are the first triangle and 3 to 5 the second, hence the stride of 6.
        const MgcVector3* q = &p[6 * i];
        MgcVector3 a, b;
        benchmark::DoNotOptimize(distanceSq_tri2tri(q, MgcVector3(), q + 3, MgcVector3(), a, b));
        i = (i + 1) % SAMPLES;
    }
    state.counters["pairs"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TriangleTriangleDistance);

void BM_BoxBoxOverlap(benchmark::State& state)
{
    std::vector<MgcVector3> p = randomPoints(8 * SAMPLES, 3);
    std::vector<ZYKbox> boxes(2 * SAMPLES);
    for (int k = 0; k < 2 * SAMPLES; ++k) {
        // Box k takes four points: p[4k] for its centre and the next three as raw axes, which must
        // be orthonormalized before they form the box's frame.
        MgcVector3 v[3] = {p[4 * k + 1], p[4 * k + 2], p[4 * k + 3]};
        MgcVector3::Orthonormalize(v);
        // Doubling spreads the centres over -2 to 2 on each axis.
        boxes[k].center = p[4 * k] * 2.0;
        boxes[k].axes = MgcMatrix3(v[0], v[1], v[2]);
        // The extents come out as 0.3, 0.5 and 0.7, the same for each box, so pairs differ only in
        // position and orientation.
        for (int e = 0; e < 3; ++e)
            boxes[k].extents[e] = 0.3 + 0.2 * e;
    }
    int i = 0;
    long overlaps = 0;
    for (auto _ : state) {
        overlaps += testBoxBox(boxes[2 * i], boxes[2 * i + 1]);
        i = (i + 1) % SAMPLES;
    }
    state.counters["pairs"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // The average test result per call; 0.25 would mean one pair in four overlapped.
    state.counters["overlapping"] = static_cast<double>(overlaps) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BoxBoxOverlap);

void BM_TriangleContact(benchmark::State& state)
{
    std::vector<MgcVector3> p = randomPoints(6 * SAMPLES, 4);
    std::vector<MgcVector3> normals(2 * SAMPLES);
    // One normal per triangle, computed before timing starts. Triangle k begins at p[3k], so
    // sample i pairs normals 2i and 2i+1 with the corners at 6i and 6i+3.
    for (int k = 0; k < 2 * SAMPLES; ++k)
        normals[k] = unitNormal(&p[3 * k]);
    int i = 0;
    long contacts = 0;
    for (auto _ : state) {
        MgcVector3 points[6], normal;
        unsigned count = 0;
        double depth;
        // The count is added only when the call reports a contact, so a miss adds nothing to the
        // average below.
        if (triTriContact(&p[6 * i], normals[2 * i], &p[6 * i + 3], normals[2 * i + 1], points, normal, count, depth))
            contacts += count;
        i = (i + 1) % SAMPLES;
    }
    state.counters["pairs"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["contacts"] = static_cast<double>(contacts) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TriangleContact);

void BM_CapsuleTriangleContact(benchmark::State& state)
{
    std::vector<MgcVector3> p = randomPoints(5 * SAMPLES, 5);
    int i = 0;
    for (auto _ : state) {
        // Five points per sample: the triangle's three corners, the capsule's position and a
        // direction that is unitized into its axis.
        const MgcVector3* q = &p[5 * i];
        MgcVector3 axis = q[4];
        axis.Unitize();
        ZYKcapsule capsule{q[3], axis, 0.8, 0.3};
        MgcVector3 points[2], normal;
        unsigned count;
        double depth;
        // The triangle's normal is computed inside the loop here, so its cross product and
        // normalization are part of the measured time, as is unitizing the axis.
        capsuleTriangleContact(capsule, q, unitNormal(q), points, normal, count, depth);
        benchmark::DoNotOptimize(depth);
        i = (i + 1) % SAMPLES;
    }
    state.counters["pairs"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CapsuleTriangleContact);

}  // namespace
