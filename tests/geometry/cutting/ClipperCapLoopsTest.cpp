// Cap loops built from hand-made chords in the plane z = 0 (working units).

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "geometry/cutting/CapLoop.h"
#include "geometry/cutting/Clipper.h"
#include "support/CutSupport.h"
#include "support/TestMeshes.h"

using Mgc::MgcVector3;

namespace {

// A Clipper holding only positions and chords, as the cap stage sees it.
struct LoopRig {
    Clipper c;

    LoopRig(const std::vector<MgcVector3>& points, const std::vector<std::pair<unsigned, unsigned>>& chords)
    {
        cap(points, chords);
    }

    // Loads the positions and chords into the Clipper and caps them.
    void cap(const std::vector<MgcVector3>& points, const std::vector<std::pair<unsigned, unsigned>>& chords)
    {
        const unsigned n = static_cast<unsigned>(points.size());
        c.vertices = points;
        c.numVertices = n;
        c.vertexCapacity = n;
        c.vertexUse.assign(n, 0);
        c.distances.assign(n, 0.0);
        c.vertexKept.assign(n, 1);
        c.edges.assign(chords.size(), connect_edge{});
        for (size_t i = 0; i < chords.size(); ++i) {
            c.edges[i].vertex0 = chords[i].first;
            c.edges[i].vertex1 = chords[i].second;
            c.edges[i].face1 = kNoFace;
            c.edges[i].edgeAlive = 1;
        }
        c.numBaseEdges = 0;
        c.numEdges = static_cast<uint32_t>(chords.size());
        c.edgeCapacity = c.numEdges;
        c.buildCaps(MgcVector3(0, 0, 1));
    }

    // Faces that the write-back would keep (three corners or more).
    std::vector<std::vector<unsigned>> faces() const
    {
        std::vector<std::vector<unsigned>> out;
        for (unsigned f = 0; f < c.numFaces; ++f) {
            if (c.faces[f].numVertices >= 3) {
                out.emplace_back(c.faces[f].vertexIndices, c.faces[f].vertexIndices + c.faces[f].numVertices);
            }
        }
        return out;
    }

    // Signed area about +z of all cap faces (overlaps would not cancel
    // against the loop's own sense).
    double area() const
    {
        double a = 0;
        for (const auto& face : faces()) {
            std::vector<MgcVector3> p;
            for (unsigned v : face) {
                p.push_back(c.vertices[v]);
            }
            a += 0.5 * support::newellVector(p).z;
        }
        return a;
    }
};

// A star of `tips` points (radii alternating 100 and `inner`), turned by
// `turn` radians, counter-clockwise, as a chain of chords.
std::pair<std::vector<MgcVector3>, std::vector<std::pair<unsigned, unsigned>>> starLoop(unsigned tips, double inner,
                                                                                        double turn)
{
    std::vector<MgcVector3> points;
    std::vector<std::pair<unsigned, unsigned>> chords;
    const unsigned n = 2 * tips;
    for (unsigned k = 0; k < n; ++k) {
        const double angle = turn + 2.0 * M_PI * k / n;
        const double radius = k % 2 == 0 ? 100.0 : inner;
        points.emplace_back(radius * std::cos(angle), radius * std::sin(angle), 0.0);
        chords.emplace_back(k, (k + 1) % n);
    }
    return {points, chords};
}

}  // namespace

TEST(ClipperCapLoops, LoopFixtures)
{
    struct Case {
        const char* name;
        std::vector<MgcVector3> points;
        std::vector<std::pair<unsigned, unsigned>> chords;
        size_t faces;
        size_t cornersOfFirst;
        double area;
    };
    const std::vector<MgcVector3> square = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}};
    std::vector<MgcVector3> withSpike = square;
    withSpike.push_back({150, 50, 0});
    std::vector<MgcVector3> withMiddle = square;
    withMiddle.push_back({100, 50, 0});
    std::vector<MgcVector3> withGap = square;
    withGap.push_back({0.001, 0, 0});
    const std::vector<MgcVector3> eight = {{0, 0, 0}, {100, 50, 0}, {100, -50, 0}, {-100, -50, 0}, {-100, 50, 0}};
    const Case cases[] = {
        {"square, chords in mixed directions", square, {{0, 1}, {2, 1}, {2, 3}, {0, 3}}, 1, 4, 10000.0},
        {"spike 1 -> 4 -> 1 removed", withSpike, {{0, 1}, {1, 4}, {4, 1}, {1, 2}, {2, 3}, {3, 0}}, 0, 3, 10000.0},
        {"collinear corner kept", withMiddle, {{0, 1}, {1, 4}, {4, 2}, {2, 3}, {3, 0}}, 1, 5, 10000.0},
        {"gap of 0.001 closed", withGap, {{4, 1}, {1, 2}, {2, 3}, {3, 0}}, 1, 4, 10000.0},
        {"figure eight split in two", eight, {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {3, 4}, {4, 0}}, 2, 3, 10000.0},
    };
    for (const Case& k : cases) {
        LoopRig rig(k.points, k.chords);
        const auto faces = rig.faces();
        if (k.faces > 0) {
            ASSERT_EQ(faces.size(), k.faces) << k.name;
            EXPECT_GE(faces[0].size(), k.cornersOfFirst) << k.name;
        }
        EXPECT_NEAR(std::abs(rig.area()), k.area, 0.2) << k.name;
        for (unsigned f = 0; f < rig.c.numFaces; ++f) {
            EXPECT_EQ(rig.c.faces[f].flags, kFaceFlagCap) << k.name;
        }
    }
}

TEST(ClipperCapLoops, TurnTestSignsAndFoldBack)
{
    LoopRig rig({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {200, 0, 0}, {50, 0, 0}}, {});
    auto edge = [](unsigned a, unsigned b) {
        connect_edge e{};
        e.vertex0 = a;
        e.vertex1 = b;
        return e;
    };
    const MgcVector3 up(0, 0, 1);
    // Counter-clockwise about +z: a convex corner gives -1.
    EXPECT_EQ(rig.c.turnTest(edge(0, 1), edge(1, 2), up), -1);
    EXPECT_EQ(rig.c.turnTest(edge(0, 1), edge(1, 2), -up), 1);
    EXPECT_EQ(rig.c.turnTest(edge(0, 1), edge(1, 3), up), 0);   // straight on
    EXPECT_EQ(rig.c.turnTest(edge(0, 1), edge(1, 4), up), -1);  // back along the line
    EXPECT_FALSE(rig.c.isFoldBack(edge(0, 1), edge(1, 3)));
    EXPECT_TRUE(rig.c.isFoldBack(edge(0, 1), edge(1, 4)));
    EXPECT_FALSE(rig.c.isFoldBack(edge(0, 1), edge(1, 2)));
}

TEST(ClipperCapLoops, SquareWithSquareHoleIsBridgedAndCoversTheRing)
{
    // Outer square 0..3 and inner square 4..7, both counter-clockwise.
    const std::vector<MgcVector3> p = {{-200, -200, 0}, {200, -200, 0}, {200, 200, 0}, {-200, 200, 0},
                                       {-100, -100, 0}, {100, -100, 0}, {100, 100, 0}, {-100, 100, 0}};
    LoopRig rig(p, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}});
    EXPECT_NEAR(std::abs(rig.area()), 400.0 * 400.0 - 200.0 * 200.0, 1e-6);
    EXPECT_EQ(rig.c.numDiagonals % 2, 0u);
    for (const auto& face : rig.faces()) {
        EXPECT_LE(face.size(), 16u);
    }
}

TEST(ClipperCapLoops, HoleInsideNonConvexOuterLoopIsCappedOnce)
{
    // An L-shaped outer loop whose centroid side test fails for a hole in
    // its long arm; the hole must still be bridged, not capped on top.
    const std::vector<MgcVector3> p = {{0, 0, 0},   {600, 0, 0},  {600, 100, 0}, {100, 100, 0}, {100, 600, 0},
                                       {0, 600, 0}, {20, 450, 0}, {20, 500, 0},  {70, 500, 0},  {70, 450, 0}};
    LoopRig rig(p, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {6, 9}, {9, 8}, {8, 7}, {7, 6}});
    const double lArea = 600.0 * 100.0 + 100.0 * 500.0;
    EXPECT_NEAR(std::abs(rig.area()), lArea - 50.0 * 50.0, 1e-6);
}

TEST(ClipperCapLoops, LoopWithoutDiagonalIsStillCappedAlongEveryEdge)
{
    // A self-crossing four-edge loop: the deepest-corner triangulation finds
    // no diagonal; the cap falls back to ear clipping instead of leaving the
    // loop open.
    const std::vector<std::pair<unsigned, unsigned>> chords = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
    LoopRig rig({{0, 0, 0}, {100, 100, 0}, {100, 0, 0}, {0, 100, 0}}, chords);
    const auto faces = rig.faces();
    ASSERT_FALSE(faces.empty());
    for (const auto& [a, b] : chords) {
        bool used = false;
        for (const auto& face : faces) {
            for (size_t k = 0; k < face.size() && !used; ++k) {
                const unsigned u = face[k];
                const unsigned v = face[(k + 1) % face.size()];
                used = (u == a && v == b) || (u == b && v == a);
            }
        }
        EXPECT_TRUE(used) << a << "-" << b;
    }
}

TEST(ClipperCapLoops, ReusedClipperCapsLikeAFreshOne)
{
    // The diagonal records of a concave cap stay with the Clipper after a
    // recycle and serve the next load's caps: the caps must equal those a
    // new Clipper makes, whether the earlier loop needed more records or
    // fewer.
    const auto big = starLoop(40, 30.0, 0.1);
    const auto small = starLoop(12, 45.0, 0.7);
    const auto mid = starLoop(25, 20.0, 0.3);
    LoopRig reused(big.first, big.second);
    const unsigned bigDiagonals = reused.c.numDiagonals;
    ASSERT_GT(bigDiagonals, 0u);
    for (const auto* loop : {&small, &mid, &big}) {
        reused.c.recycle();
        reused.cap(loop->first, loop->second);
        const LoopRig fresh(loop->first, loop->second);
        EXPECT_EQ(reused.faces(), fresh.faces());
        EXPECT_EQ(reused.c.numDiagonals, fresh.c.numDiagonals);
        EXPECT_GT(fresh.c.numDiagonals, 0u);
    }
    EXPECT_EQ(reused.c.numDiagonals, bigDiagonals);
}

TEST(ClipperCapLoops, SimplifiedLoopTurnsBothWays)
{
    // Loops of edges (pairs of point indices) in the plane z = 0: each is
    // cleared of zero-length edges (points 8 and 9 lie 0.001 from 1 and 0)
    // and fold-backs, leaving the edges given with the ends given, and asked
    // whether what is left turns both ways. The older line's clean-up
    // without that question leaves the same edges.
    const std::vector<MgcVector3> p = {{0, 0, 0},    {100, 0, 0}, {100, 100, 0}, {0, 100, 0},     {150, 50, 0},
                                       {100, 50, 0}, {50, 50, 0}, {50, 100, 0},  {100, 0.001, 0}, {0, 0.001, 0}};
    using Edges = std::vector<std::pair<unsigned, unsigned>>;
    struct Case {
        const char* name;
        Edges edges;
        Edges left;
        bool bothWays;
    };
    const Edges square = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
    const Case cases[] = {
        {"square", square, square, false},
        {"square with a straight-through corner",
         {{0, 1}, {1, 5}, {5, 2}, {2, 3}, {3, 0}},
         {{0, 1}, {1, 5}, {5, 2}, {2, 3}, {3, 0}},
         false},
        // The edge back from the spike's tip goes; the next edge then starts
        // at the tip.
        {"spike out and back",
         {{0, 1}, {1, 4}, {4, 1}, {1, 2}, {2, 3}, {3, 0}},
         {{0, 1}, {1, 4}, {4, 2}, {2, 3}, {3, 0}},
         false},
        // The fold-back is at the corner from the last edge to the first:
        // the first edge goes and the second starts at the tip.
        {"spike folding back across the wrap-around",
         {{4, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 1}, {1, 4}},
         {{4, 2}, {2, 3}, {3, 0}, {0, 1}, {1, 4}},
         false},
        {"zero-length edge first", {{0, 9}, {9, 1}, {1, 2}, {2, 3}, {3, 0}}, square, false},
        {"zero-length edge inside", {{0, 1}, {1, 8}, {8, 2}, {2, 3}, {3, 0}}, square, false},
        {"zero-length edge before the last",
         {{1, 2}, {2, 3}, {3, 9}, {9, 0}, {0, 1}},
         {{1, 2}, {2, 3}, {3, 9}, {9, 1}},
         false},
        // The first edge then starts where the one before the zero-length
        // edge ends.
        {"zero-length edge last", {{9, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 9}}, square, false},
        {"L shape",
         {{0, 1}, {1, 5}, {5, 6}, {6, 7}, {7, 3}, {3, 0}},
         {{0, 1}, {1, 5}, {5, 6}, {6, 7}, {7, 3}, {3, 0}},
         true},
        {"back and forth", {{0, 1}, {1, 0}, {0, 1}}, {}, false},
        {"one edge", {{0, 1}}, {}, false},
    };
    for (const Case& k : cases) {
        for (const bool askTurns : {true, false}) {
            LoopRig rig(p, {});
            std::vector<connect_edge> records(k.edges.size());
            CapLoop loop;
            for (std::size_t i = 0; i < k.edges.size(); ++i) {
                records[i].vertex0 = k.edges[i].first;
                records[i].vertex1 = k.edges[i].second;
                loop.edges.push_back(&records[i]);
            }
            loop.numEdges = static_cast<std::uint32_t>(k.edges.size());
            if (askTurns) {
                EXPECT_EQ(rig.c.simplifiedLoopTurnsBothWays(loop, MgcVector3(0, 0, 1)), k.bothWays) << k.name;
            } else {
                rig.c.simplifyLoop(loop);
            }
            EXPECT_EQ(loop.numEdges, loop.edges.size()) << k.name;
            Edges left;
            for (const connect_edge* e : loop.edges) {
                left.emplace_back(e->vertex0, e->vertex1);
            }
            EXPECT_EQ(left, k.left) << k.name << (askTurns ? "" : " (without the turns)");
        }
    }
}
