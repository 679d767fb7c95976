#include "host/core/PolySubdivide.h"

#include "host/core/PolyPrimitives.h"

#include <gtest/gtest.h>

using zykhost::MeshGeometry;
using zykhost::subdivideFaces;
using zykhost::SubdivisionResult;

namespace {

// One unit square (z = 0) with UVs equal to its x and y and a colour per vertex.
std::shared_ptr<MeshGeometry> square()
{
    auto g = std::make_shared<MeshGeometry>();
    g->setTopology({MPoint(0, 0, 0), MPoint(1, 0, 0), MPoint(1, 1, 0), MPoint(0, 1, 0)}, {4}, {0, 1, 2, 3});
    g->uvSets[0].u = {0.0f, 1.0f, 1.0f, 0.0f};
    g->uvSets[0].v = {0.0f, 0.0f, 1.0f, 1.0f};
    g->uvSets[0].ids[0] = {0, 1, 2, 3};
    zykhost::ColorSet c;
    c.name = "colorSet1";
    c.colors = {MColor(0, 0, 0), MColor(1, 0, 0), MColor(1, 1, 0), MColor(0, 1, 0)};
    c.assigned = {true, true, true, false};
    g->colorSets.push_back(c);
    return g;
}

}  // namespace

TEST(PolySubdivideTest, QuadsCoverTheFaceAndCarryUVsAndColours)
{
    auto g = square();
    SubdivisionResult made;
    ASSERT_TRUE(subdivideFaces(*g, {0}, 1, &made));
    ASSERT_EQ(g->numPolygons(), 4);
    ASSERT_EQ(made.faces.size(), 1u);
    EXPECT_EQ(made.faces[0], (std::vector<int>{0, 1, 2, 3}));
    double area = 0.0;
    for (int f = 0; f < 4; ++f) {
        area += g->faceArea(f);
        EXPECT_NEAR(g->faceNormal(f).z, 1.0, 1e-12) << "the winding is kept";
        // Each corner's UV equals its position (the UVs were x and y).
        const auto& ids = g->uvSets[0].ids[f];
        for (size_t c = 0; c < 4; ++c) {
            const MPoint& p = g->points[g->faces[f].verts[c]];
            EXPECT_FLOAT_EQ(g->uvSets[0].u[ids[c]], static_cast<float>(p.x));
            EXPECT_FLOAT_EQ(g->uvSets[0].v[ids[c]], static_cast<float>(p.y));
        }
    }
    EXPECT_NEAR(area, 1.0, 1e-12);
    const auto& colors = g->colorSets[0];
    ASSERT_EQ(colors.assigned.size(), g->points.size());
    // Midpoint of vertices 0 and 1 has a colour; the centre (vertex 3 unset) has none.
    EXPECT_TRUE(colors.assigned[4]);
    EXPECT_FLOAT_EQ(colors.colors[4].r, 0.5f);
    EXPECT_FALSE(colors.assigned.back());
}

TEST(PolySubdivideTest, RefusalsLeaveTheMeshAlone)
{
    auto g = zykhost::PolyPrimitives::box(1, 1, 1, 1, 1, 1);
    const auto before = g->clone();
    EXPECT_FALSE(subdivideFaces(*g, {6}, 1));
    EXPECT_FALSE(subdivideFaces(*g, {-1}, 1));
    EXPECT_FALSE(subdivideFaces(*g, {0}, zykhost::kMaxDivisions + 1));
    EXPECT_FALSE(subdivideFaces(*g, {0}, -1));
    ASSERT_TRUE(g->addHole(0, {0, 1, 2}));
    EXPECT_FALSE(subdivideFaces(*g, {0}, 1)) << "holed faces are refused";
    EXPECT_EQ(g->numPolygons(), before->numPolygons());
    EXPECT_EQ(g->numVertices(), before->numVertices());
    EXPECT_TRUE(subdivideFaces(*g, {1}, 0));
    EXPECT_EQ(g->numPolygons(), before->numPolygons()) << "no division changes nothing";
}

TEST(PolySubdivideTest, NeighboursTakeTheMidpointsOfSplitSides)
{
    auto g = zykhost::PolyPrimitives::box(1, 1, 1, 1, 1, 1);
    ASSERT_TRUE(subdivideFaces(*g, {0, 1}, 2));  // the -x and +x sides
    EXPECT_EQ(g->numPolygons(), 4 + 2 * 16);
    size_t corners = 0;
    for (int f = 2; f < 6; ++f)
        corners += g->faces[f].verts.size();
    // Each of the 8 split sides of the two faces carries 3 new points on its
    // neighbour after two divisions.
    EXPECT_EQ(corners, 4 * 4 + 8 * 3);
}
