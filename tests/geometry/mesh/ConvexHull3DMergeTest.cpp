// The hull's coplanar faces are merged into whole polygons, however many
// triangles each one is first built from.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/mesh/ConvexHull3D.h"
#include "support/MeshFacts.h"
#include "support/TestMath.h"
#include "support/TestMeshes.h"

using Mgc::MgcVector3;

namespace {

// Points of a triangle a, b, c on a grid of `steps` steps a side.
void fillTriangle(std::vector<MgcVector3>& points, const MgcVector3& a, const MgcVector3& b, const MgcVector3& c,
                  int steps)
{
    for (int i = 0; i <= steps; ++i)
        for (int j = 0; i + j <= steps; ++j)
            points.push_back(a + (b - a) * (static_cast<double>(i) / steps) +
                             (c - a) * (static_cast<double>(j) / steps));
}

// Points of the parallelogram at `corner` spanned by u and v, on a grid of
// `steps` steps a side.
void fillQuad(std::vector<MgcVector3>& points, const MgcVector3& corner, const MgcVector3& u, const MgcVector3& v,
              int steps)
{
    for (int i = 0; i <= steps; ++i)
        for (int j = 0; j <= steps; ++j)
            points.push_back(corner + u * (static_cast<double>(i) / steps) + v * (static_cast<double>(j) / steps));
}

std::vector<MgcVector3> boxGrid(const MgcVector3& size, int steps)
{
    std::vector<MgcVector3> points;
    const MgcVector3 x(size.x, 0, 0), y(0, size.y, 0), z(0, 0, size.z);
    fillQuad(points, MgcVector3(), x, y, steps);
    fillQuad(points, z, x, y, steps);
    fillQuad(points, MgcVector3(), x, z, steps);
    fillQuad(points, y, x, z, steps);
    fillQuad(points, MgcVector3(), y, z, steps);
    fillQuad(points, x, y, z, steps);
    return points;
}

std::vector<MgcVector3> octahedronGrid(int steps)
{
    std::vector<MgcVector3> points;
    for (double sx : {-1.0, 1.0})
        for (double sy : {-1.0, 1.0})
            for (double sz : {-1.0, 1.0})
                fillTriangle(points, MgcVector3(sx, 0, 0), MgcVector3(0, sy, 0), MgcVector3(0, 0, sz), steps);
    return points;
}

// A prism over a regular polygon of `sides` sides (radius 1, height 2), its
// caps and sides filled with grids.
std::vector<MgcVector3> prismGrid(int sides, int steps)
{
    std::vector<MgcVector3> points;
    const double turn = 2.0 * M_PI / sides;
    for (int k = 0; k < sides; ++k) {
        const MgcVector3 p(std::cos(k * turn), std::sin(k * turn), -1.0);
        const MgcVector3 q(std::cos((k + 1) * turn), std::sin((k + 1) * turn), -1.0);
        const MgcVector3 up(0, 0, 2.0);
        fillQuad(points, p, q - p, up, steps);
        fillTriangle(points, MgcVector3(0, 0, -1.0), p, q, steps);
        fillTriangle(points, MgcVector3(0, 0, 1.0), p + up, q + up, steps);
    }
    return points;
}

// A lattice of side x side x side points filling the cube [0, 2]^3.
std::vector<MgcVector3> cubeLattice(int side)
{
    std::vector<MgcVector3> points;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            for (int k = 0; k < side; ++k)
                points.emplace_back(2.0 * i / (side - 1), 2.0 * j / (side - 1), 2.0 * k / (side - 1));
    return points;
}

}  // namespace

// Dense grids on the faces of a box, an octahedron and a triangular prism,
// and a whole cube lattice, shuffled, through both hull forms: one face per flat side, closed, wound
// counter-clockwise about outward normals, of the solid's volume, with no
// point in front of a face.
TEST(ConvexHull3DMerge, GridsOnFlatSidesGiveOneFacePerSide)
{
    struct Case {
        std::string name;
        std::vector<MgcVector3> points;
        uint32_t faces;
        double volume;
    };
    const double triangleArea = 0.75 * std::sqrt(3.0);
    std::vector<Case> cases = {
        {"box 2 x 3 x 4", boxGrid(MgcVector3(2, 3, 4), 12), 6, 24.0},
        {"octahedron", octahedronGrid(10), 8, 4.0 / 3.0},
        {"triangular prism", prismGrid(3, 6), 5, 2.0 * triangleArea},
        {"cube lattice", cubeLattice(9), 6, 8.0},
    };
    for (Case& c : cases) {
        support::Random random(5);
        for (size_t i = c.points.size(); i > 1; --i)
            std::swap(c.points[i - 1], c.points[random.integer(0, static_cast<int>(i) - 1)]);
        const uint32_t n = static_cast<uint32_t>(c.points.size());
        support::MeshPtr hull(convexHull3D(c.points.data(), n));
        ASSERT_NE(hull, nullptr) << c.name;
        EXPECT_EQ(hull->numFaces, c.faces) << c.name;
        const support::HullFacts facts = support::hullFacts(hull.get());
        EXPECT_TRUE(facts.closed) << c.name;
        EXPECT_TRUE(facts.counterClockwise) << c.name;
        EXPECT_EQ(facts.euler, 2) << c.name;
        EXPECT_NEAR(facts.volume, c.volume, 1e-9 * c.volume) << c.name;
        EXPECT_LE(support::worstHeightAbove(hull.get(), c.points), 1e-9) << c.name;
        support::DFMeshPtr cuttable(convexHull3DDF(c.points.data(), n));
        ASSERT_NE(cuttable, nullptr) << c.name;
        EXPECT_EQ(cuttable->numFaces, c.faces) << c.name;
    }
}
