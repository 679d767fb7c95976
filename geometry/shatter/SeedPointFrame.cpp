#include "geometry/shatter/SeedPointFrame.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "geometry/math/MgcMath.h"
#include "geometry/mesh/ConvexHull3D.h"
#include "geometry/mesh/PointInMesh.h"
#include "geometry/mesh/VertexSample.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"
#include "geometry/queries/Containment.h"
#include "geometry/queries/Overlap.h"

using Mgc::MgcVector3;

SeedPointFrame::~SeedPointFrame()
{
    destroyMesh(&hull_);
}

namespace {

template <class Mesh>
ZYKmesh* hullOf(const Mesh* mesh)
{
    if (mesh == nullptr || mesh->vertices == nullptr)
        return nullptr;
    if (mesh->numVertices <= kSeedHullSampleSize)
        return convexHull3D(mesh->vertices, mesh->numVertices);
    std::vector<MgcVector3> sample(kSeedHullSampleSize);
    const unsigned n = sampleMeshVertices(mesh, kSeedHullSampleSize, sample.data());
    return convexHull3D(sample.data(), n);
}

}  // namespace

bool SeedPointFrame::buildHull(const ZYKmesh* mesh)
{
    destroyMesh(&hull_);
    hull_ = hullOf(mesh);
    if (hull_ != nullptr && (hull_->numFaces == 0 || hull_->numVertices == 0))
        destroyMesh(&hull_);
    return hull_ != nullptr;
}

bool SeedPointFrame::buildHull(const ZYK_DFmesh* mesh)
{
    destroyMesh(&hull_);
    hull_ = hullOf(mesh);
    // A hull without faces cannot take pushes.
    if (hull_ != nullptr && (hull_->numFaces == 0 || hull_->numVertices == 0))
        destroyMesh(&hull_);
    return hull_ != nullptr;
}

void SeedPointFrame::fitBox()
{
    box_ = containOrientedBox(hull_->numVertices, hull_->vertices);
}

double SeedPointFrame::largestExtent() const
{
    return std::max(std::max(box_.extents[0], box_.extents[1]), box_.extents[2]);
}

bool SeedPointFrame::isFlat() const
{
    // Written as a negated comparison so that a NaN extent counts as flat.
    return !((box_.extents[1] * box_.extents[0]) * box_.extents[2] >= kSeedFlatVolume);
}

bool SeedPointFrame::isFlatForItsSize() const
{
    // Written as negated comparisons so that a NaN extent counts as flat.
    if (!isFlat())
        return false;
    const double e0 = box_.extents[0], e1 = box_.extents[1], e2 = box_.extents[2];
    // The absolute volume takes every solid a few centimetres wide for a
    // flat one; below a largest half extent of 1 the box is measured in
    // units of that extent. This only lets through boxes the absolute test
    // refuses, so the boxes it accepts keep their seeds.
    const double largest = largestExtent();
    if (!(largest < 1.0) || !(largest > 0.0))
        return true;
    return !(((e1 / largest) * (e0 / largest)) * (e2 / largest) >= kSeedFlatVolume);
}

MgcVector3 SeedPointFrame::uniformBoxPoint() const
{
    const double r0 = Mgc::Math::SymmetricRandom(0.0);
    const double r1 = Mgc::Math::SymmetricRandom(0.0);
    const double r2 = Mgc::Math::SymmetricRandom(0.0);
    const MgcVector3 local(r0 * box_.extents[0], r1 * box_.extents[1], r2 * box_.extents[2]);
    return box_.center + box_.axes * local;
}

void SeedPointFrame::push(MgcVector3& p, bool snap) const
{
    pushPointIntoMesh(hull_, p, snap);
}

void seedSequence(unsigned seed)
{
    if (seed != 0)
        Mgc::Math::SeedRandom(seed);
}

int compareSquaredLength(const void* a, const void* b)
{
    const double la = static_cast<const MgcVector3*>(a)->SquaredLength();
    const double lb = static_cast<const MgcVector3*>(b)->SquaredLength();
    if (la > lb)
        return 1;
    if (la < lb)
        return -1;
    return 0;
}

void orderByDistance(MgcVector3* points, unsigned count)
{
    if (count > 1)
        std::qsort(points, count, sizeof(MgcVector3), compareSquaredLength);
}

void separateNeighbours(MgcVector3* points, unsigned count, const MgcVector3& delta, bool repeat, double separation)
{
    for (unsigned i = 0; i + 1 < count; ++i) {
        MgcVector3 d = points[i] - points[i + 1];
        // The separated distance grows about elevenfold per step, so the
        // repeated form ends after a few steps (and at once on NaN). Two
        // equal points far from the origin never part: the nudge is lost to
        // rounding there. The steps are bounded for them.
        for (unsigned step = 0; d.SquaredLength() < separation && step < kSeedSeparationSteps; ++step) {
            points[i] += d * 10.0 + delta;
            if (!repeat)
                break;
            d = points[i] - points[i + 1];
        }
    }
}

bool hasCoincidentPoints(const MgcVector3* points, unsigned count, double distance)
{
    // Two points closer than `distance` differ in length by less than it:
    // only neighbours in order of length within it need comparing.
    std::vector<std::pair<double, unsigned>> byLength(count);
    for (unsigned i = 0; i < count; ++i)
        byLength[i] = {points[i].Length(), i};
    std::sort(byLength.begin(), byLength.end());
    const double squared = distance * distance;
    for (unsigned i = 0; i < count; ++i)
        for (unsigned j = i + 1; j < count && byLength[j].first - byLength[i].first < distance; ++j)
            if ((points[byLength[i].second] - points[byLength[j].second]).SquaredLength() < squared)
                return true;
    return false;
}

void SeedPointFrame::finish(MgcVector3* points, unsigned count, const MgcVector3& delta, bool repeat) const
{
    orderByDistance(points, count);
    const double largest = largestExtent();
    const bool small = largest < 1.0 && largest > 0.0;
    std::vector<MgcVector3> ordered;
    if (small)
        ordered.assign(points, points + count);
    separateNeighbours(points, count, delta, repeat);
    // A separated point can leave the hull (by up to ten times the
    // threshold distance, which on a small or thin mesh is all of it); it
    // is moved back to the nearest point inside.
    for (unsigned i = 0; i < count; ++i)
        movePointIntoConvexMesh(hull_, points[i]);
    if (!small || !hasCoincidentPoints(points, count, kSeedCoincidence * largest))
        return;
    // On a box much smaller than the absolute separation distance the moves
    // back into H pile separated points onto the same places of its surface.
    // The separation is made again at the box's own scale: distance and
    // nudge shrink with the largest half extent (the absolute ones are those
    // of a box whose largest half extent is 1).
    std::copy(ordered.begin(), ordered.end(), points);
    separateNeighbours(points, count, delta * largest, repeat, kSeedSeparation * (largest * largest));
    for (unsigned i = 0; i < count; ++i)
        movePointIntoConvexMesh(hull_, points[i]);
}
