#pragma once
// The frame shared by the seed-point generators: hull H of the mesh, the
// oriented box fitted to H, and the steps every generator takes in it. Used
// only by the generators.

#include <cstdint>

#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/ShapeRecords.h"

class ZYKmesh;
class ZYK_DFmesh;

// Meshes with more vertices than this are hulled from an even sample.
inline constexpr unsigned kSeedHullSampleSize = 256;
// A box with e0 * e1 * e2 below this is flat and gets no seeds. The volume
// is absolute; the live generators measure a box whose largest half extent
// is below 1 in units of that extent instead (isFlatForItsSize), so that a
// small solid is not taken for a flat one.
inline constexpr double kSeedFlatVolume = 1e-5;
// Neighbours after sorting closer than this (squared) are separated. The
// distance is absolute; when it makes seeds of a box whose largest half
// extent is below 1 coincide, the separation is made again with the distance
// scaled by that extent (SeedPointFrame::finish).
inline constexpr double kSeedSeparation = 0.001;
// Seeds closer than this share of the box's largest half extent are one
// point: they cannot bound two cells.
inline constexpr double kSeedCoincidence = 1e-6;
// Most separation steps for one pair in the repeated form.
inline constexpr unsigned kSeedSeparationSteps = 64;
// Share of the summed half extents: the step length of the path generators
// and the spread of the Gaussian cloud (0.33 in single precision).
inline constexpr double kSeedPathShare = static_cast<double>(0.33f);
inline constexpr float kSeedGaussianSpreadShare = 0.33f;

class SeedPointFrame {
public:
    SeedPointFrame() = default;
    ~SeedPointFrame();
    SeedPointFrame(const SeedPointFrame&) = delete;
    SeedPointFrame& operator=(const SeedPointFrame&) = delete;

    // Hull H of the mesh's local vertices (all of them up to 256, otherwise a
    // 256-vertex sample). False when there is no hull.
    bool buildHull(const ZYK_DFmesh* mesh);
    bool buildHull(const ZYKmesh* mesh);
    // Oriented box of H's vertices: centre c, axes A (columns; axis 0 of
    // least spread), half extents e.
    void fitBox();
    bool isFlat() const;  // (e1 * e0) * e2 < 1e-5
    // isFlat, and, when the largest half extent E is below 1, also
    // (e1 / E) * (e0 / E) * (e2 / E) < 1e-5: a box of E >= 1 is judged by the
    // absolute test alone, a smaller one by its shape. The live generators'
    // test; the older line and the forms without a caller keep isFlat.
    bool isFlatForItsSize() const;
    // The three steps most generators open with (ZYK_DFmesh or ZYKmesh):
    // buildHull, fitBox and the flatness test. False when there is no hull
    // or the box is flat (no seeds are then made).
    template <class Mesh>
    bool fitTo(const Mesh* mesh)
    {
        if (!buildHull(mesh))
            return false;
        fitBox();
        return !isFlat();
    }
    // fitTo with the flatness test isFlatForItsSize.
    template <class Mesh>
    bool fitToItsSize(const Mesh* mesh)
    {
        if (!buildHull(mesh))
            return false;
        fitBox();
        return !isFlatForItsSize();
    }

    // c + A (r0 e0, r1 e1, r2 e2) from three SymmetricRandom draws in order.
    Mgc::MgcVector3 uniformBoxPoint() const;
    // The pivot of the styles that have one, kept when it lies in the box
    // and brought into the mesh otherwise (the older line has its own rule:
    // SeedPointPivot.cpp).
    Mgc::MgcVector3 placePivot(const Mgc::MgcVector3& pivot) const;
    // Moves p into H (one random draw).
    void push(Mgc::MgcVector3& p, bool snap) const;
    // The last steps of the generators that order their points: ordering,
    // separation (once per pair, or repeated) and every point moved back
    // into H that separation took out of it (no random draw). When the box's
    // largest half extent E is below 1 and two of the points so finished
    // coincide (closer than kSeedCoincidence * E), the separation is made
    // again from the ordered points with its distance and nudge scaled by E.
    void finish(Mgc::MgcVector3* points, unsigned count, const Mgc::MgcVector3& delta, bool repeat) const;
    // The largest half extent of the box.
    double largestExtent() const;

    const ZYKmesh* hull() const { return hull_; }
    const Mgc::MgcVector3& boxCenter() const { return box_.center; }
    const Mgc::MgcMatrix3& axes() const { return box_.axes; }
    double e(int i) const { return box_.extents[i]; }

private:
    ZYKmesh* hull_ = nullptr;
    ZYKbox box_;
};

// Reseeds the shared random sequence when seed is not 0.
void seedSequence(unsigned seed);

// qsort comparator on two MgcVector3 elements: 1 when |a|^2 > |b|^2, -1 when
// |a|^2 < |b|^2, 0 otherwise (also exported with the request record).
int compareSquaredLength(const void* a, const void* b);

// Increasing distance from the origin (qsort with compareSquaredLength).
void orderByDistance(Mgc::MgcVector3* points, unsigned count);

// The vector from p to the nearest point of the polyline through `count`
// points (closestPointOnSegment per segment; the earlier segment wins a tie
// and a segment of no length never wins); (0, 0, 0) when no segment is taken.
Mgc::MgcVector3 offsetToPolyline(const Mgc::MgcVector3& p, const Mgc::MgcVector3* polyline, unsigned count);

// For i = 0 .. count-2: when points i and i+1 are closer than the threshold
// (squared distance below `separation`), points[i] += 10 (points[i] -
// points[i+1]) + delta; once per pair, or repeated while the pair stays close
// (at most kSeedSeparationSteps times).
void separateNeighbours(Mgc::MgcVector3* points, unsigned count, const Mgc::MgcVector3& delta, bool repeat,
                        double separation = kSeedSeparation);

// True when two of the points are closer than `distance` (not NaN).
bool hasCoincidentPoints(const Mgc::MgcVector3* points, unsigned count, double distance);
