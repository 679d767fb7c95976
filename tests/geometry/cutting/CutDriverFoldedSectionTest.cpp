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

// The pebble scaled and turned about `axis`.
support::DFMeshPtr placedPebble(const PlacedPebble& placed)
{
    const organic::PolygonSoup soup = organic::pebble(placed.slices, placed.stacks);
    MgcVector3 axis = placed.axis;
    axis.Unitize();
    // The angle is read at run time, so that the turn's sine and cosine come
    // from the maths library in every build rather than folded by the
    // compiler in optimised ones: the pinned cells below depend on every bit.
    const volatile double angle = placed.angle;
    MgcMatrix3 turn;
    turn.FromAxisAngle(axis, angle);
    support::Solid solid;
    for (const auto& p : soup.points)
        solid.points.push_back(turn * (MgcVector3(p[0], p[1], p[2]) * placed.scale));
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

// Some of these sections are capped twice (the first cap leaves a boundary
// pair open): every cell is pinned bit for bit, positions, UVs and faces
// with their corners, UV indices, flags and alive bits.
TEST(CutDriverFoldedSection, CellsOfThePebbleAreAsRecorded)
{
    hull_checksums::Checksum all;
    for (const PlacedPebble& placed : kPlacements) {
        support::DFMeshPtr pebble = placedPebble(placed);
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
    EXPECT_EQ(all.value(), 0x608c8cf8fad0f626ULL) << std::hex << "0x" << all.value();
}

}  // namespace
