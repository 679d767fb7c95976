// Faces whose corners do not lie in one plane are cut as the fan triangles
// they stand for: the shards of a solid with folded or twisted quads are
// closed and share out exactly the volume the solid's faces enclose.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "geometry/cutting/CutDriver.h"
#include "geometry/math/Constants.h"
#include "geometry/mesh/MeshConnectedParts.h"
#include "support/MeshFacts.h"
#include "support/ShardFacts.h"
#include "support/TestMeshes.h"
#include "support/VoronoiCells.h"

using Mgc::MgcVector3;

namespace {

struct NonPlanarCase {
    std::string name;
    support::Solid solid;
};

// The cube of side 2 about the origin (corner 7 is (1, 1, 1), corner 3 is
// (1, 1, -1)).
support::Solid cubeOfSide2()
{
    return {support::boxPoints(1.0, 1.0, 1.0), support::boxFaces()};
}

std::vector<NonPlanarCase> nonPlanarCases()
{
    std::vector<NonPlanarCase> cases;
    // Corner 7 moved onto corner 3: the top face becomes a quad folded
    // along its diagonal, the two side faces at the corner quads with a
    // repeated corner. Once with corner 7 kept as a vertex of its own at
    // the same place, once with its corners renamed to 3.
    {
        support::Solid s = cubeOfSide2();
        s.points[7] = s.points[3];
        cases.push_back({"folded, moved vertex", s});
    }
    {
        support::Solid s = cubeOfSide2();
        for (auto& face : s.faces)
            for (auto& i : face)
                if (i == 7)
                    i = 3;
        cases.push_back({"folded, repeated corner", s});
    }
    // One corner raised by 1% and 10% of the side: three twisted quads.
    for (double share : {0.01, 0.1}) {
        support::Solid s = cubeOfSide2();
        s.points[7].z += 2.0 * share;
        cases.push_back({"corner raised " + std::to_string(share), s});
    }
    // The top face turned about the vertical axis so that its corners move
    // by 1% and 10% of the side: the four side quads are twisted.
    for (double share : {0.01, 0.1}) {
        support::Solid s = cubeOfSide2();
        const double a = 2.0 * share / std::sqrt(2.0);
        for (int i = 4; i < 8; ++i) {
            const MgcVector3 p = s.points[i];
            s.points[i] = MgcVector3(std::cos(a) * p.x - std::sin(a) * p.y, std::sin(a) * p.x + std::cos(a) * p.y, p.z);
        }
        cases.push_back({"top turned " + std::to_string(share), s});
    }
    // A hexagonal prism whose top corners rise and fall by 2.5% of its
    // height in turn: a zigzag hexagon, cut as four triangles.
    {
        std::vector<MgcVector3> outline;
        for (int i = 0; i < 6; ++i)
            outline.emplace_back(std::cos(zyk::kPi * i / 3.0), std::sin(zyk::kPi * i / 3.0), 0.0);
        support::Solid s = support::prism(outline, -1.0, 1.0);
        int corner = 0;
        for (MgcVector3& p : s.points)
            if (p.z > 0.0)
                p.z += corner++ % 2 == 0 ? -0.05 : 0.05;
        cases.push_back({"zigzag hexagon", s});
    }
    return cases;
}

}  // namespace

TEST(ClipperFanning, ShardsOfNonPlanarQuadsAreClosedAndKeepTheVolume)
{
    for (const NonPlanarCase& c : nonPlanarCases()) {
        for (unsigned uvSets : {1u, 3u}) {
            support::DFMeshPtr source = support::dfMeshOf(c.solid, uvSets);
            const double solid = support::volume(*source);
            const support::FanSolid reference = support::FanSolid::of(*source);
            const bool byPieces = meshHasPieces(source.get());
            for (unsigned seed : {1u, 7u, 4242u}) {
                const std::vector<MgcVector3> seeds = support::uniformSeeds(source.get(), 20, seed);
                ASSERT_EQ(seeds.size(), 20u) << c.name;
                double total = 0.0;
                for (size_t k = 0; k < seeds.size(); ++k) {
                    std::vector<std::pair<MgcVector3, MgcVector3>> planes;
                    for (size_t p = 0; p < seeds.size(); ++p)
                        if (p != k)
                            planes.emplace_back(seeds[k] - seeds[p], (seeds[k] + seeds[p]) * 0.5);
                    const double exact = reference.volumeWithin(planes);
                    support::DFMeshPtr cell = support::voronoiCell(*source, seeds, k, byPieces);
                    const std::string where = c.name + ", seed " + std::to_string(seed) + ", cell " + std::to_string(k);
                    if (cell == nullptr) {
                        EXPECT_NEAR(exact, 0.0, 1e-9 * solid) << where;
                        continue;
                    }
                    EXPECT_TRUE(support::isClosed(*cell)) << where;
                    EXPECT_NEAR(support::volume(*cell), exact, 1e-9 * solid) << where;
                    total += support::volume(*cell);
                }
                EXPECT_NEAR(total / solid, 1.0, 1e-9) << c.name << ", seed " << seed;
            }
        }
    }
}

TEST(ClipperFanning, OneCutAcrossAFoldKeepsTheFoldedSolidInBothMeshRecords)
{
    // Planes across the folded top face: across the fold, beside it, across
    // the other diagonal near its middle and slanting through the top, each
    // side kept in turn. The engine mesh is cut by the same cutter.
    const support::Solid folded = nonPlanarCases()[0].solid;
    const std::vector<std::pair<MgcVector3, MgcVector3>> planes = {
        {MgcVector3(1.0, 0.0, 0.0), MgcVector3(0.1, 0.0, 0.0)},
        {MgcVector3(1.0, -1.0, 0.0), MgcVector3(0.05, 0.0, 0.0)},
        {MgcVector3(1.0, 1.0, 0.0), MgcVector3(0.05, 0.0, 0.0)},
        {MgcVector3(0.2, 0.3, 1.0), MgcVector3(0.0, 0.0, 0.4)},
    };
    for (const auto& [normal, point] : planes) {
        for (double side : {1.0, -1.0}) {
            const MgcVector3 n = normal * side;
            SCOPED_TRACE(testing::Message() << "normal " << n.x << " " << n.y << " " << n.z);
            support::DFMeshPtr cuttable = support::dfMeshOf(folded);
            const double solid = support::volume(*cuttable);
            const double exact = support::FanSolid::of(*cuttable).volumeWithin({{n, point}});
            ASSERT_EQ(cutMeshByPlane(cuttable.get(), n, point, false), kCutMade);
            EXPECT_TRUE(support::isClosed(*cuttable));
            EXPECT_NEAR(support::volume(*cuttable), exact, 1e-12 * solid);

            support::MeshPtr engine = support::meshOf(folded, support::MeshFill{.placed = true});
            ASSERT_EQ(cutMeshByPlane(engine.get(), n, point, false), kCutMade);
            EXPECT_TRUE(support::isClosed(*engine));
            EXPECT_NEAR(support::volume(*engine), exact, 1e-12 * solid);
        }
    }
}
