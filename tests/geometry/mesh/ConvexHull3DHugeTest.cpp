// Hulls of point sets so wide that the squared lengths of their face
// normals overflow (from about 1e77 across up to 2^511, some 6.7e153, the
// width up to which the squared distances between their points stay
// finite): they are built as the same set shrunk by a power of two is,
// grown back.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/mesh/ConvexHull3D.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "support/MeshFacts.h"
#include "support/ShardFacts.h"
#include "support/TestMeshes.h"

using Mgc::MgcVector3;

namespace {

// Points on a sphere of radius 2^106, about 1.6e32 across: a set over 100
// wide, whose distance tolerances grow with its extent, so that growing it
// by a power of two grows every length the build compares by that power,
// exactly; and over 1e19 wide, so that its third start point is, as in any
// wider set, the one farthest from the line through the first two (every
// projection on that line is above the largest float, from which the scan
// for the smallest starts). Nothing of its build overflows.
std::vector<MgcVector3> wideSphere(unsigned count, unsigned seed)
{
    std::vector<MgcVector3> points = support::randomSpherePoints(count, seed);
    for (MgcVector3& p : points)
        p = p * 0x1p106;
    return points;
}

std::vector<MgcVector3> grown(std::vector<MgcVector3> points, double factor)
{
    for (MgcVector3& p : points)
        p = p * factor;
    return points;
}

// The same corners grown by `factor`, the same faces (corners in the same
// order) and the same face normals.
template <class Mesh>
::testing::AssertionResult sameHullGrown(const Mesh& h, const Mesh& reference, double factor)
{
    if (h.numVertices != reference.numVertices || h.numFaces != reference.numFaces)
        return ::testing::AssertionFailure() << h.numVertices << " corners and " << h.numFaces << " faces, not "
                                             << reference.numVertices << " and " << reference.numFaces;
    for (uint32_t v = 0; v < h.numVertices; ++v)
        if (!(h.vertices[v] == reference.vertices[v] * factor))
            return ::testing::AssertionFailure() << "corner " << v;
    for (uint32_t f = 0; f < h.numFaces; ++f) {
        if (h.faces[f].numVertices != reference.faces[f].numVertices || !(h.faceNormals[f] == reference.faceNormals[f]))
            return ::testing::AssertionFailure() << "face " << f;
        for (uint32_t k = 0; k < h.faces[f].numVertices; ++k)
            if (h.faces[f].vertexIndices[k] != reference.faces[f].vertexIndices[k])
                return ::testing::AssertionFailure() << "corner " << k << " of face " << f;
    }
    return ::testing::AssertionSuccess();
}

std::vector<MgcVector3> cornersOf(const ZYKmesh& h)
{
    return std::vector<MgcVector3>(h.vertices, h.vertices + h.numVertices);
}

}  // namespace

// The sphere grown by 2^150 (some 2e77 across, where the squared lengths
// of its face normals start to overflow) up to 2^394 (some 6e150 across)
// has its hull, grown: closed, convex and holding every point within the
// tolerance grown likewise. Before, most such sets had no hull.
TEST(ConvexHull3DHuge, SphereGrownByAPowerOfTwoGivesTheSameHullGrown)
{
    const unsigned count = support::kSlowTestBuild ? 500 : 2000;
    const std::vector<MgcVector3> points = wideSphere(count, 53);
    support::MeshPtr reference(convexHull3D(points.data(), count));
    ASSERT_NE(reference.get(), nullptr);
    const support::HullFacts facts = support::hullFacts(reference.get());
    EXPECT_TRUE(facts.closed);
    EXPECT_TRUE(facts.consistentWinding);
    EXPECT_TRUE(facts.counterClockwise);
    EXPECT_EQ(facts.euler, 2);
    // All but a few points too close to others to be told apart are corners.
    EXPECT_GT(reference->numVertices, count - count / 50);
    const double tolerance = 1e-5 * 0x1p107;
    EXPECT_LE(support::worstHeightAbove(reference.get(), points), tolerance);
    for (int exponent : {150, 154, 200, 278, 350, 394}) {
        const double factor = std::ldexp(1.0, exponent);
        const std::vector<MgcVector3> wide = grown(points, factor);
        support::MeshPtr h(convexHull3D(wide.data(), count));
        ASSERT_NE(h.get(), nullptr) << exponent;
        EXPECT_TRUE(sameHullGrown(*h, *reference, factor)) << exponent;
        // Its own heights, measured at its own size.
        EXPECT_LE(support::worstHeightAbove(h.get(), wide), tolerance * factor) << exponent;
        EXPECT_LE(support::worstHeightAbove(h.get(), cornersOf(*h)), tolerance * factor) << exponent << " (convex)";
    }
}

TEST(ConvexHull3DHuge, CuttableFormOfAGrownSphereIsTheSameGrown)
{
    const unsigned count = support::kSlowTestBuild ? 200 : 600;
    const std::vector<MgcVector3> points = wideSphere(count, 59);
    support::DFMeshPtr reference(convexHull3DDF(points.data(), count));
    ASSERT_NE(reference.get(), nullptr);
    const support::ShardFacts facts = support::shardFacts(*reference);
    EXPECT_TRUE(facts.closed);
    EXPECT_TRUE(facts.euler2);
    for (int exponent : {152, 300, 403}) {
        const double factor = std::ldexp(1.0, exponent);
        const std::vector<MgcVector3> wide = grown(points, factor);
        support::DFMeshPtr h(convexHull3DDF(wide.data(), count));
        ASSERT_NE(h.get(), nullptr) << exponent;
        EXPECT_TRUE(sameHullGrown(*h, *reference, factor)) << exponent;
    }
}

// Boxes (corners and a lattice inside) of sides that are not powers of two,
// up to the widest set with a hull: eight corners, six square faces about their outward axes, counter-
// clockwise, every lattice point dropped.
TEST(ConvexHull3DHuge, WideBoxHasItsEightCornersAndSixFaces)
{
    for (double side : {1e80, 3e120, 1e150, std::nextafter(0x1p511, 0.0)}) {
        std::vector<MgcVector3> points;
        for (int i = 0; i <= 4; ++i)
            for (int j = 0; j <= 4; ++j)
                for (int k = 0; k <= 4; ++k)
                    points.emplace_back(side * (i / 4.0 - 0.5), side * (j / 4.0 - 0.5), side * (k / 4.0 - 0.5));
        support::MeshPtr h(convexHull3D(points.data(), static_cast<uint32_t>(points.size())));
        ASSERT_NE(h.get(), nullptr) << side;
        EXPECT_EQ(h->numVertices, 8u) << side;
        ASSERT_EQ(h->numFaces, 6u) << side;
        for (uint32_t v = 0; v < h->numVertices; ++v) {
            EXPECT_EQ(std::fabs(h->vertices[v].x), 0.5 * side) << side;
            EXPECT_EQ(std::fabs(h->vertices[v].y), 0.5 * side) << side;
            EXPECT_EQ(std::fabs(h->vertices[v].z), 0.5 * side) << side;
        }
        const support::HullFacts facts = support::hullFacts(h.get());
        EXPECT_TRUE(facts.closed) << side;
        EXPECT_TRUE(facts.counterClockwise) << side;
        EXPECT_EQ(facts.euler, 2) << side;
        for (uint32_t f = 0; f < h->numFaces; ++f) {
            // One coordinate of the normal is 1 (within the rounding of the
            // unitizing), the others exactly 0.
            const MgcVector3& n = h->faceNormals[f];
            const int zeros = (n.x == 0.0) + (n.y == 0.0) + (n.z == 0.0);
            EXPECT_EQ(zeros, 2) << side;
            EXPECT_NEAR(std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 1.0, 1e-15) << side;
            EXPECT_EQ(h->faces[f].numVertices, 4u) << side;
            // Outward: the face's corners lie half a side along its normal.
            EXPECT_NEAR(h->vertices[h->faces[f].vertexIndices[0]].Dot(n) / side, 0.5, 1e-15) << side;
        }
    }
}

// Three points: the one triangle's normal is a unit vector also when the
// squared length of the product of its sides overflows.
TEST(ConvexHull3DHuge, WideTriangleHasAUnitNormal)
{
    const double side = std::ldexp(1.0, 400);
    const std::vector<MgcVector3> points = {MgcVector3(0.0, 0.0, 0.0), MgcVector3(side, 0.0, 0.0),
                                            MgcVector3(0.0, side, 0.0)};
    support::MeshPtr h(convexHull3D(points.data(), 3));
    ASSERT_NE(h.get(), nullptr);
    ASSERT_EQ(h->numFaces, 1u);
    EXPECT_EQ(h->faceNormals[0], MgcVector3(0.0, 0.0, 1.0));
    EXPECT_EQ(h->worldFaceNormals[0], MgcVector3(0.0, 0.0, 1.0));
}

// Points spanning 2^511 or more along an axis get no hull: a box lattice
// and three points (whose triangle's normal would not be a number).
TEST(ConvexHull3DHuge, SetsSpanningTheWidestExtentOrMoreHaveNoHull)
{
    const double side = 0x1p511;
    std::vector<MgcVector3> lattice;
    for (int i = 0; i <= 2; ++i)
        for (int j = 0; j <= 2; ++j)
            for (int k = 0; k <= 2; ++k)
                lattice.emplace_back(side * (i / 2.0 - 0.5), side * (j / 2.0 - 0.5), side * (k / 2.0 - 0.5));
    EXPECT_EQ(support::MeshPtr(convexHull3D(lattice.data(), static_cast<uint32_t>(lattice.size()))).get(), nullptr);
    for (double wide : {side, 0x1p512, 1e300}) {
        const std::vector<MgcVector3> triangle = {MgcVector3(0.0, 0.0, 0.0), MgcVector3(wide, 0.0, 0.0),
                                                  MgcVector3(0.0, wide, 0.0)};
        EXPECT_EQ(support::MeshPtr(convexHull3D(triangle.data(), 3)).get(), nullptr) << wide;
    }
}
