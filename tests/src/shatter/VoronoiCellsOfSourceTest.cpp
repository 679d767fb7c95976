// Cells cut straight from a read-only source (cutVoronoiCellOf) equal, in
// every field, the cells cut from fresh copies of it (cutVoronoiCell), with
// the same cut counts: seeds inside and around the solids, through their
// vertices and edges, repeated seeds, several UV sets, a placed source, and
// a source of two parts cut as one and part by part.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "examples/zyksim/OrganicMesh.h"
#include "geometry/mesh/MeshConnectedParts.h"
#include "src/shatter/VoronoiCells.h"
#include "support/DFmeshFields.h"
#include "support/SoupSolid.h"
#include "support/TestMeshes.h"

using Mgc::MgcVector3;

namespace {

// Seeds spread over [lo, hi] in each axis, a few of them repeated.
std::vector<MgcVector3> randomSeeds(unsigned count, double lo, double hi, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> along(lo, hi);
    std::vector<MgcVector3> seeds;
    for (unsigned i = 0; i < count; ++i) {
        const double x = along(random), y = along(random), z = along(random);
        seeds.push_back(MgcVector3(x, y, z));
    }
    seeds.push_back(seeds[1]);
    seeds.push_back(seeds[4]);
    return seeds;
}

// Seeds on a grid whose bisecting planes pass the unit cube's vertices and
// edges.
std::vector<MgcVector3> gridSeeds()
{
    std::vector<MgcVector3> seeds;
    for (double x : {0.25, 0.75})
        for (double y : {0.25, 0.75})
            for (double z : {0.25, 0.75, 1.25})
                seeds.push_back(MgcVector3(x, y, z));
    return seeds;
}

struct CellCase {
    std::string name;
    support::DFMeshPtr source;
    std::vector<MgcVector3> seeds;
};

void expectSameCells(CellCase& c)
{
    SCOPED_TRACE(c.name);
    ZYK_DFmesh* source = c.source.get();
    ASSERT_NE(source, nullptr);
    const bool byPieces = meshHasPieces(source);
    const unsigned count = static_cast<unsigned>(c.seeds.size());
    sortByDistanceTo(c.seeds.data(), count, c.seeds[0]);
    std::vector<MgcVector3> order = c.seeds;
    for (bool shared : {true, false}) {
        VoronoiCellCounts fromCopies, fromSource;
        SourceCopyReach copiesA, copiesB;
        unsigned made = 0;
        for (unsigned k = 0; k < count; ++k) {
            sortByDistanceTo(order.data(), count, c.seeds[k]);
            support::DFMeshPtr a(copyDFMesh(source));
            const bool madeA =
                cutVoronoiCell(a.get(), order.data(), count, byPieces, &fromCopies, shared ? &copiesA : nullptr);
            support::DFMeshPtr b(
                cutVoronoiCellOf(source, order.data(), count, byPieces, &fromSource, shared ? &copiesB : nullptr));
            ASSERT_EQ(madeA, b != nullptr) << "cell " << k;
            if (madeA) {
                ++made;
                ASSERT_EQ(support::meshFieldDifference(*b, *a), "") << "cell " << k;
            }
        }
        EXPECT_GT(made, 1u);
        EXPECT_EQ(fromSource.cuts, fromCopies.cuts);
        EXPECT_EQ(fromSource.unchanged, fromCopies.unchanged);
        EXPECT_EQ(fromSource.skipped, fromCopies.skipped);
        EXPECT_EQ(fromSource.unreached, fromCopies.unreached);
    }
}

}  // namespace

TEST(VoronoiCellsOfSource, EqualTheCellsOfFreshCopies)
{
    std::vector<CellCase> cases;
    cases.push_back({"pebble", support::dfMeshOf(support::solidOf(organic::pebble(16, 12)), 1, true),
                     randomSeeds(14, -1.0, 1.0, 5)});
    cases.push_back({"cube, three UV sets, grid seeds", support::dfMeshOf(support::unitCube(), 3), gridSeeds()});
    // Seeds well outside: first planes that miss the solid or keep it whole.
    cases.push_back(
        {"L prism, seeds around it", support::dfMeshOf(support::lPrism(), 2, true), randomSeeds(20, -3.0, 4.0, 9)});
    cases.push_back({"sphere", support::dfMeshOf(support::icosphere(2, 1.0, MgcVector3(0.1, 0.2, 0.3)), 1),
                     randomSeeds(16, -0.9, 1.1, 13)});
    support::DFMeshPtr placed = support::dfMeshOf(support::lPrism(), 1, true);
    placed->rotation.FromAxisAngle(MgcVector3(0.6, 0.0, 0.8), 1.1);
    placed->translation = MgcVector3(4.0, -2.0, 0.5);
    placed->scale = MgcVector3(0.5, 3.0, 1.5);
    cases.push_back({"placed L prism", std::move(placed), randomSeeds(16, -0.5, 2.5, 17)});
    const support::Solid pair =
        support::join({support::box({0, 0, 0}, {1, 1, 1}), support::box({1.5, 0, 0}, {2.5, 1, 1})});
    cases.push_back({"two boxes, cut as one", support::dfMeshOf(pair, 1), randomSeeds(12, 0.0, 2.5, 21)});
    support::DFMeshPtr labelled = support::dfMeshOf(pair, 1);
    // Labelled parts: the cells are cut part by part.
    cutMeshByPlane(labelled.get(), MgcVector3(1, 0, 0), MgcVector3(-100, 0, 0), true);
    cases.push_back({"two boxes, part by part", std::move(labelled), randomSeeds(12, 0.0, 2.5, 21)});
    // A source that is itself a capped cell (as the radial style's sectors
    // are, cut again ring by ring).
    support::DFMeshPtr sector = support::dfMeshOf(support::icosphere(2, 1.0, MgcVector3(0, 0, 0)), 1);
    cutMeshByPlane(sector.get(), MgcVector3(1, 0.3, 0), MgcVector3(0.1, 0, 0), false);
    cutMeshByPlane(sector.get(), MgcVector3(-0.2, 1, 0.1), MgcVector3(0, -0.2, 0), false);
    cases.push_back({"capped sector of a sphere", std::move(sector), randomSeeds(12, -0.9, 0.9, 25)});
    for (CellCase& c : cases)
        expectSameCells(c);
}

TEST(VoronoiCellsOfSource, NoCellOfAnEmptySource)
{
    const MgcVector3 order[2] = {MgcVector3(0, 0, 0), MgcVector3(1, 0, 0)};
    EXPECT_EQ(cutVoronoiCellOf(nullptr, order, 2, false), nullptr);
    support::DFMeshPtr empty(new ZYK_DFmesh());
    EXPECT_EQ(cutVoronoiCellOf(empty.get(), order, 2, false), nullptr);
    // One seed: the cell is the whole source, as a copy.
    support::DFMeshPtr cube = support::dfMeshOf(support::unitCube(), 1);
    support::DFMeshPtr whole(cutVoronoiCellOf(cube.get(), order, 1, false));
    ASSERT_NE(whole, nullptr);
    support::DFMeshPtr copy(copyDFMesh(cube.get()));
    EXPECT_EQ(support::meshFieldDifference(*whole, *copy), "");
}
