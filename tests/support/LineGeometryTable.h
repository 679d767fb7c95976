/*
 * Reduces results of point containment, convex hulls and plane cuts to single doubles, so that one
 * loop can compare them all. Small helpers build the input shapes and measure the outcome, and
 * cases() wraps them in closures beside an older and a newer expected value.
 * LINE_GEOMETRY_TABLE_TEST expands to a gtest test that calls each closure and names the case on a
 * mismatch; EXPECT_NEAR does not stop the loop, so later cases still run. ZYK_OLDER_LINE selects
 * both the form of the containment calls and the column compared, so it has to be settled before
 * this header is included.
 */
#pragma once
// Where the two lines' geometry differs: one table of cases with the value
// each line must give, run by the geometry tests of both lines (the older
// line's test program is built with ZYK_OLDER_LINE and its own headers).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "geometry/cutting/CutDriver.h"
#include "geometry/math/MgcMatrix3.h"
#include "geometry/mesh/ConvexHull3D.h"
#include "geometry/mesh/PointInConvexMesh.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"
#include "geometry/queries/PointInBox.h"
#include "support/MeshFacts.h"
#include "support/TestMeshes.h"

namespace line_geometry {

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

// The two lines' containment tests, called the way each line offers them.
inline bool insideBox(const MgcVector3& p, const ZYKbox& box)
{
#ifdef ZYK_OLDER_LINE
    return pointInBox(p, box);
#else
    // With 0.0 here the table expects a corner exactly on the bounds to be inside and a point 1e-9
    // beyond a face to be outside, the same as in the older line.
    return pointInBox(p, box, 0.0);
#endif
}

inline bool insideConvexMesh(const MgcVector3& p, const ZYKmesh* mesh)
{
#ifdef ZYK_OLDER_LINE
    return pointInConvexMesh(p, mesh);
#else
    // The cases probe both sides of this 1e-5: 0.9e-5 outside a face is still held, 1.1e-5 is
    // refused. Changing it means moving those points too.
    return pointInConvexMesh(p, mesh, 1e-5);
#endif
}

// At 0 degrees the box spans x -1..3, y 1..3 and z 2.5..3.5. At 90 degrees the first two extents
// swap world axes, giving x 0..2 and y 0..4. The unequal extents make a mix-up of axes visible.
inline ZYKbox boxTurnedAboutZ(double degrees)
{
    ZYKbox box;
    box.center = MgcVector3(1.0, 2.0, 3.0);
    box.axes.FromAxisAngle(MgcVector3(0.0, 0.0, 1.0), degrees * 3.14159265358979323846 / 180.0);
    box.extents[0] = 2.0;
    box.extents[1] = 1.0;
    box.extents[2] = 0.5;
    return box;
}

// A cube's corners, its centre and points scattered inside it.
inline std::vector<MgcVector3> cubeWithInteriorPoints()
{
    std::vector<MgcVector3> points = support::boxPoints(MgcVector3(-1, -1, -1), MgcVector3(1, 1, 1));
    std::mt19937 rng(7);
    // Stopping at 0.9 keeps the scattered points strictly inside the faces at 1, so whatever is
    // drawn, the hull's corners are the cube's 8.
    std::uniform_real_distribution<double> u(-0.9, 0.9);
    for (int i = 0; i < 200; ++i)
        points.emplace_back(u(rng), u(rng), u(rng));
    points.emplace_back(0.0, 0.0, 0.0);
    return points;
}

// Points on and inside a sphere of radius 3 (most of them inside).
inline std::vector<MgcVector3> ballWithInteriorPoints()
{
    std::mt19937 rng(11);
    std::normal_distribution<double> g(0.0, 1.0);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<MgcVector3> points;
    for (int i = 0; i < 400; ++i) {
        // Three normal deviates scaled to unit length give a direction with no preferred axis.
        MgcVector3 d(g(rng), g(rng), g(rng));
        d.Unitize();
        // Every fourth point, 100 of the 400, lies on the sphere; the other 300 get a random
        // radius below 3.
        points.push_back(d * (i % 4 == 0 ? 3.0 : 3.0 * u(rng)));
    }
    return points;
}

// 1 when the hull exists and no input point lies more than 1e-5 above any
// of its faces.
inline double hullHoldsAllPoints(const std::vector<MgcVector3>& points)
{
    support::MeshPtr hull(convexHull3D(points.data(), static_cast<uint32_t>(points.size())));
    // -1 tells a missing hull apart from 0, a hull that leaves a point outside.
    if (hull == nullptr)
        return -1.0;
    return support::worstHeightAbove(hull.get(), points) <= 1e-5 ? 1.0 : 0.0;
}

// Counts the vertices stored in the hull mesh, so an interior point left among them would raise
// the cube's count above 8.
inline double hullVertexCount(const std::vector<MgcVector3>& points)
{
    support::MeshPtr hull(convexHull3D(points.data(), static_cast<uint32_t>(points.size())));
    return hull == nullptr ? -1.0 : static_cast<double>(hull->numVertices);
}

// The prism over a U (the 3 x 3 square without the middle of its top row
// strip, volume 7) over z in [0, 1], cut at z = 0.5 keeping the top.
inline support::DFMeshPtr cutUPrism(int& result)
{
    support::DFMeshPtr mesh = support::dfMeshOf(support::prism(
        {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {2, 3, 0}, {2, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}}, 0.0, 1.0));
    // The point only fixes the plane's height: (1.5, 1.5) falls in the notch of the U, outside the
    // solid. Half the height remains, hence the expected volume 7 * 0.5 = 3.5.
    result = cutMeshByPlane(mesh.get(), MgcVector3(0, 0, 1), MgcVector3(1.5, 1.5, 0.5), false);
    return mesh;
}

enum class CapFact { Faces, LargestCorners, NonConvex, Closed, Volume };

// Whether the face's corners turn both ways about its own normal.
inline bool turnsBothWays(const ZYK_DFmesh& mesh, uint32_t f)
{
    const std::vector<MgcVector3> corners = support::facePoints(mesh, f);
    const MgcVector3 normal = support::newellVector(corners);
    bool left = false, right = false;
    for (size_t k = 0; k < corners.size(); ++k) {
        const MgcVector3& a = corners[k];
        const MgcVector3& b = corners[(k + 1) % corners.size()];
        const MgcVector3& c = corners[(k + 2) % corners.size()];
        // The sign is taken against the face's own normal, so reversing the corner order changes
        // nothing. On the U, (3,3) to (2,3) to (2,1) gives cross +2 and (2,3) to (2,1) to (1,1)
        // gives -2, so it turns both ways. Corners in a straight line stay within 1e-9 and count
        // as neither.
        const double turn = (b - a).Cross(c - b).Dot(normal);
        left = left || turn > 1e-9;
        right = right || turn < -1e-9;
    }
    return left && right;
}

inline double uPrismCapFact(CapFact fact)
{
    // Preset so that a cut that leaves the result unwritten reports -199 instead of reading an
    // indeterminate value.
    int result = 99;
    support::DFMeshPtr mesh = cutUPrism(result);
    // A failed cut must not reach the counts: with no cap faces the non-convex count would be 0,
    // which is the value the newer line expects. -100 - result stays far from the table's values
    // and still shows the code.
    if (result != kCutMade)
        return -100.0 - result;
    uint32_t caps = 0, largest = 0, nonConvex = 0;
    for (uint32_t f = 0; f < mesh->numFaces; ++f)
        if ((mesh->faces[f].flags & kFaceFlagCap) != 0) {
            ++caps;
            largest = std::max(largest, mesh->faces[f].numVertices);
            nonConvex += turnsBothWays(*mesh, f) ? 1 : 0;
        }
    switch (fact) {
    case CapFact::Faces: return caps;
    case CapFact::LargestCorners: return largest;
    case CapFact::NonConvex: return nonConvex;
    case CapFact::Closed: return support::isClosed(*mesh) ? 1.0 : 0.0;
    case CapFact::Volume: return support::volume(*mesh);
    }
    // Reached only for a value outside the enumerators; no cap case expects -1.
    return -1.0;
}

// An engine mesh (a unit cube) cut by a plane that misses it.
inline double cutEngineCubeAt(double planeZ)
{
    // Returns the cut's result code itself. The cube spans z 0..1, so a plane at -1 leaves it
    // wholly above and one at 2 wholly below.
    support::MeshPtr cube(support::makeBox(MgcVector3(0, 0, 0), MgcVector3(1, 1, 1), support::kPlacedWithUVs));
    return cutMeshByPlane(cube.get(), MgcVector3(0, 0, 1), MgcVector3(0.5, 0.5, planeZ), false);
}

// Rows are filled by position, older before newer; both are doubles, so swapped columns would
// still compile. A tolerance left out is 0, which demands exact equality.
struct Case {
    std::string name;
    std::function<double()> value;
    double older;
    double newer;
    double tolerance = 0.0;
};

inline std::vector<Case> cases()
{
    const ZYKbox turned = boxTurnedAboutZ(90.0);
    const ZYKbox straight = boxTurnedAboutZ(0.0);
    auto in = [](const MgcVector3& p, const ZYKbox& box) { return insideBox(p, box) ? 1.0 : 0.0; };
    auto inCube = [](const MgcVector3& p) {
        support::MeshPtr cube(support::makeBox(MgcVector3(0, 0, 0), MgcVector3(1, 1, 1)));
        return insideConvexMesh(p, cube.get()) ? 1.0 : 0.0;
    };
    // The closures run after this function has returned, so they capture the boxes and helper
    // lambdas by value; capturing by reference would leave them dangling.
    return {
        {"hull of a cube with interior points holds them all",
         [] { return hullHoldsAllPoints(cubeWithInteriorPoints()); }, 1, 1},
        {"hull of a cube with interior points has its 8 corners",
         [] { return hullVertexCount(cubeWithInteriorPoints()); }, 8, 8},
        {"hull of a ball with interior points holds them all",
         [] { return hullHoldsAllPoints(ballWithInteriorPoints()); }, 1, 1},
        {"box turned 90 degrees about z holds its centre", [=] { return in(turned.center, turned); }, 0, 1},
        {"box turned 90 degrees about z holds a point beside its centre",
         [=] { return in(turned.center + MgcVector3(0.5, 0.5, 0.0), turned); }, 0, 1},
        {"axis-aligned box holds its centre", [=] { return in(straight.center, straight); }, 1, 1},
        {"axis-aligned box holds a corner (bounds included)",
         [=] { return in(straight.center + MgcVector3(2.0, -1.0, 0.5), straight); }, 1, 1},
        {"axis-aligned box holds a point on a face",
         [=] { return in(straight.center + MgcVector3(0.0, 1.0, 0.0), straight); }, 1, 1},
        {"axis-aligned box refuses a point just beyond a face",
         [=] { return in(straight.center + MgcVector3(2.0 + 1e-9, 0.0, 0.0), straight); }, 0, 0},
        {"axis-aligned box refuses a point beyond its depth",
         [=] { return in(straight.center + MgcVector3(0.0, 0.0, -0.6), straight); }, 0, 0},
        {"convex mesh holds a point 0.9e-5 outside a face", [=] { return inCube(MgcVector3(1 + 0.9e-5, 0.5, 0.5)); }, 1,
         1},
        {"convex mesh refuses a point 1.1e-5 outside a face", [=] { return inCube(MgcVector3(1 + 1.1e-5, 0.5, 0.5)); },
         0, 0},
        {"convex mesh holds its centre", [=] { return inCube(MgcVector3(0.5, 0.5, 0.5)); }, 1, 1},
        // One U-shaped face in the older line; convex polygons in the newer.
        {"cut of a U-shaped prism: cap faces", [] { return uPrismCapFact(CapFact::Faces); }, 1, 5},
        {"cut of a U-shaped prism: corners of the largest cap face",
         [] { return uPrismCapFact(CapFact::LargestCorners); }, 8, 4},
        {"cut of a U-shaped prism: cap faces that turn both ways", [] { return uPrismCapFact(CapFact::NonConvex); }, 1,
         0},
        {"cut of a U-shaped prism: closed", [] { return uPrismCapFact(CapFact::Closed); }, 1, 1},
        {"cut of a U-shaped prism: volume kept", [] { return uPrismCapFact(CapFact::Volume); }, 3.5, 3.5, 1e-9},
        {"engine mesh wholly above the plane is kept", [] { return cutEngineCubeAt(-1.0); }, 1, 1},
        {"engine mesh wholly below the plane is removed", [] { return cutEngineCubeAt(2.0); }, -1, -1},
    };
}

}  // namespace line_geometry

// The test body both programs run; each takes its own line's column.
#define LINE_GEOMETRY_TABLE_TEST(Suite, Name)                                                                          \
    TEST(Suite, Name)                                                                                                  \
    {                                                                                                                  \
        for (const line_geometry::Case& c : line_geometry::cases()) {                                                  \
            const double expected = LINE_GEOMETRY_OLDER ? c.older : c.newer;                                           \
            EXPECT_NEAR(c.value(), expected, c.tolerance) << c.name;                                                   \
        }                                                                                                              \
    }

#ifdef ZYK_OLDER_LINE
// The test macro above may use this name before its definition, since it is looked up only where
// the macro is expanded. Being defined is what counts, not the value of ZYK_OLDER_LINE.
#define LINE_GEOMETRY_OLDER true
#else
#define LINE_GEOMETRY_OLDER false
#endif
