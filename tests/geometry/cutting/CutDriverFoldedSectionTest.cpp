// Cells of the demo pebble where a cutting plane passes just beside a vertex
// that earlier cuts left on a cap: the split points of the vertex's edges lie
// on one line, and merged split points fold the section back along it, so
// its boundary reaches one vertex twice with a lobe of no area between. The
// side face whose edge runs past the lobe's vertices takes them as corners,
// and the cell comes out closed. Also a section along such a line whose
// triangulation could end in a long triangle too thin to keep as a cap face.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "examples/zyksim/OrganicMesh.h"
#include "geometry/math/MgcMatrix3.h"
#include "geometry/mesh/MeshConnectedParts.h"
#include "support/HullChecksumTable.h"
#include "support/MeshFacts.h"
#include "support/SeedRequests.h"
#include "support/ShardFacts.h"
#include "support/TestMeshes.h"
#include "support/VoronoiCells.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {

struct PlacedPebble {
    int slices;
    int stacks;
    double scale;
    MgcVector3 axis;
    double angle;
    unsigned seed;
};

// The point with each coordinate rounded to a multiple of 1/128 of the
// scale. The pebble's points come from sines and cosines whose last bits
// differ between builds (most of its points move by one single-precision
// step from the optimised to the unoptimised build), and the pinned cells
// below depend on every bit of their input: the grid is far coarser than
// those steps, so every build rounds to the same points.
MgcVector3 onGrid(const MgcVector3& p, double scale)
{
    MgcVector3 q;
    for (int i = 0; i < 3; ++i)
        q[i] = std::nearbyint(p[i] / scale * 128.0) / 128.0 * scale;
    return q;
}

// The pebble scaled and turned about `axis`, its points on the grid when
// asked.
support::DFMeshPtr placedPebble(const PlacedPebble& placed, bool pointsOnGrid = false)
{
    const organic::PolygonSoup soup = organic::pebble(placed.slices, placed.stacks);
    MgcVector3 axis = placed.axis;
    axis.Unitize();
    MgcMatrix3 turn;
    turn.FromAxisAngle(axis, placed.angle);
    support::Solid solid;
    for (const auto& p : soup.points) {
        const MgcVector3 q = turn * (MgcVector3(p[0], p[1], p[2]) * placed.scale);
        solid.points.push_back(pointsOnGrid ? onGrid(q, placed.scale) : q);
    }
    for (const auto& f : soup.faces)
        solid.faces.push_back(std::vector<uint32_t>(f.begin(), f.end()));
    return support::dfMeshOf(solid, 1);
}

// The 16 uniform seeds of the placed pebble's cells.
std::vector<MgcVector3> seedsOf(ZYK_DFmesh* pebble, unsigned seed)
{
    MgcVector3 centre;
    for (uint32_t i = 0; i < pebble->numVertices; ++i)
        centre += pebble->vertices[i];
    centre = centre / static_cast<double>(pebble->numVertices);
    support::SeedPlaces places;
    places.pivot = centre;
    places.centres = {centre, centre + MgcVector3(0.1, 0.0, 0.0)};
    places.path = {pebble->vertices[0], centre, pebble->vertices[pebble->numVertices - 1]};
    places.seed = seed;
    return support::seedsOfStyle(pebble, 0, 16, places);
}

// The first placement folds the section of cell 11 at its fifth cut; the
// last one's cell 5 has the thin triangle at its sixth.
const PlacedPebble kPlacements[] = {
    {14, 9, 0.1, MgcVector3(0.3, -0.7, 0.5), 0.7, 5},   {14, 9, 0.1, MgcVector3(0.3, -0.7, 0.5), 0.7, 7},
    {14, 9, 1.0, MgcVector3(0.3, -0.7, 0.5), 0.7, 5},   {14, 9, 10.0, MgcVector3(0.0, 0.0, 1.0), 0.0, 5},
    {24, 16, 0.37, MgcVector3(-0.2, 0.4, 0.9), 2.1, 1},
};

TEST(CutDriverFoldedSection, EveryCellOfThePebbleIsClosedAndTheCellsFillIt)
{
    for (const PlacedPebble& placed : kPlacements) {
        support::DFMeshPtr pebble = placedPebble(placed);
        const std::vector<MgcVector3> seeds = seedsOf(pebble.get(), placed.seed);
        ASSERT_EQ(seeds.size(), 16u);
        const bool byPieces = meshHasPieces(pebble.get());
        const double solid = support::volume(*pebble);
        double cells = 0.0;
        for (size_t k = 0; k < seeds.size(); ++k) {
            support::DFMeshPtr cell = support::voronoiCell(*pebble, seeds, k, byPieces);
            ASSERT_NE(cell, nullptr) << placed.slices << "x" << placed.stacks << ", scale " << placed.scale << ", seed "
                                     << placed.seed << ", cell " << k;
            const support::ShardFacts facts = support::shardFacts(*cell);
            EXPECT_TRUE(facts.closed) << placed.slices << "x" << placed.stacks << ", scale " << placed.scale
                                      << ", seed " << placed.seed << ", cell " << k;
            EXPECT_EQ(facts.zeroAreaFaces, 0) << placed.slices << "x" << placed.stacks << ", scale " << placed.scale
                                              << ", seed " << placed.seed << ", cell " << k;
            EXPECT_GT(facts.volume, 0.0) << placed.slices << "x" << placed.stacks << ", scale " << placed.scale
                                         << ", seed " << placed.seed << ", cell " << k;
            cells += support::volume(*cell);
        }
        EXPECT_NEAR(cells / solid, 1.0, 1e-7)
            << placed.slices << "x" << placed.stacks << ", scale " << placed.scale << ", seed " << placed.seed;
    }
}

// Every cell of the placed pebbles, their points on the grid, pinned bit for
// bit: positions, UVs and faces with their corners, UV indices, flags and
// alive bits.
TEST(CutDriverFoldedSection, CellsOfThePebbleAreAsRecorded)
{
    hull_checksums::Checksum all;
    for (const PlacedPebble& placed : kPlacements) {
        support::DFMeshPtr pebble = placedPebble(placed, true);
        const std::vector<MgcVector3> seeds = seedsOf(pebble.get(), placed.seed);
        ASSERT_EQ(seeds.size(), 16u);
        const bool byPieces = meshHasPieces(pebble.get());
        for (size_t k = 0; k < seeds.size(); ++k) {
            support::DFMeshPtr cell = support::voronoiCell(*pebble, seeds, k, byPieces);
            ASSERT_NE(cell, nullptr);
            all.add(cell->numVertices);
            for (uint32_t i = 0; i < cell->numVertices; ++i) {
                all.add(cell->vertices[i]);
                all.add(cell->worldVertices[i]);
            }
            all.add(cell->numUVs);
            for (uint32_t i = 0; cell->uvs != nullptr && i < cell->numUVs; ++i)
                all.add(cell->uvs[i]);
            all.add(cell->numFaces);
            for (uint32_t f = 0; f < cell->numFaces; ++f) {
                const DFmeshFace& face = cell->faces[f];
                all.add(face.numVertices);
                for (uint32_t c = 0; c < face.numVertices; ++c) {
                    all.add(face.vertexIndices[c]);
                    all.add(face.uvIndices != nullptr ? face.uvIndices[c] : 0xFFFFFFFFu);
                }
                all.add(static_cast<uint32_t>(face.flags));
                all.add(static_cast<uint32_t>(face.alive));
                all.add(cell->worldFaceNormals[f]);
            }
        }
    }
    EXPECT_EQ(all.value(), 0xb7459a5d29108b3dULL) << std::hex << "0x" << all.value();
}

}  // namespace
