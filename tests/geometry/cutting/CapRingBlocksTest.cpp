#include "geometry/cutting/CapRingBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "geometry/queries/SegmentCrossingScreen.h"
#include "support/TestMath.h"

using Mgc::MgcVector3;

namespace {

// The ring after a diagonal from the end of edge s to the start of the edge
// after the run of `removed` edges following s (cyclically) took the run's
// place: in place after s when the run stays inside the ring, else with the
// ring starting after the run and the diagonal last.
std::vector<EdgeEnds> ringAfter(const std::vector<EdgeEnds>& ring, std::size_t s, std::size_t removed)
{
    const std::size_t n = ring.size();
    const EdgeEnds diagonal{ring[s].to, ring[(s + removed + 1) % n].from};
    std::vector<EdgeEnds> out;
    if (s + removed < n) {
        out.assign(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(s + 1));
        out.push_back(diagonal);
        out.insert(out.end(), ring.begin() + static_cast<std::ptrdiff_t>(s + removed + 1), ring.end());
    } else {
        out.assign(ring.begin() + static_cast<std::ptrdiff_t>(s + removed + 1 - n),
                   ring.begin() + static_cast<std::ptrdiff_t>(s + 1));
        out.push_back(diagonal);
    }
    return out;
}

// The blocks cover the ring's edges in order, each once, and each block's
// ball, length bound and bundle hold every edge of it.
void expectBlocksHoldRing(const CapRingBlocks& blocks, const std::vector<EdgeEnds>& ring,
                          const std::vector<MgcVector3>& positions)
{
    std::size_t next = 0;
    for (const CapRingBlocks::Block& block : blocks.blocks()) {
        ASSERT_EQ(block.begin, next);
        ASSERT_LT(block.begin, block.end);
        EXPECT_EQ(block.clearanceSq, SegmentCrossingScreen::lineClearanceSq(block.radius));
        for (std::size_t i = block.begin; i < block.end; ++i) {
            const MgcVector3& from = positions[ring[i].from];
            const MgcVector3& to = positions[ring[i].to];
            EXPECT_LE((from - block.center).Length(), block.radius);
            EXPECT_LE((to - block.center).Length(), block.radius);
            EXPECT_LE((to - from).Length(), block.longest);
            // The bundle holds the edge's direction and its ends.
            const SegmentCrossingScreen::Bundle& bundle = block.bundle;
            if ((to - from).Length() > 0.0) {
                EXPECT_LE(((to - from) * (1.0 / (to - from).Length()) - bundle.axis).Length(), bundle.spread);
            }
            EXPECT_LE((from - bundle.anchor).Cross(bundle.axis).Length(), bundle.thickness);
            EXPECT_LE((to - bundle.anchor).Cross(bundle.axis).Length(), bundle.thickness);
        }
        next = block.end;
    }
    EXPECT_EQ(next, ring.size());
}

}  // namespace

// Rings of a wavy loop, and of a square with many corners on each straight
// side, cut down diagonal by diagonal, with runs inside the ring and past
// its last edge, down to three edges: the blocks followed along keep
// holding the ring.
TEST(CapRingBlocks, BlocksFollowTheRingAsDiagonalsCutItDown)
{
    support::Random rng(20261218);
    for (int loop = 0; loop < 60; ++loop) {
        const std::size_t n = static_cast<std::size_t>(rng.integer(3, 200));
        const double scale = loop % 3 == 0 ? 1e-3 : (loop % 3 == 1 ? 1.0 : 1e3);
        std::vector<MgcVector3> positions;
        std::vector<EdgeEnds> ring;
        const bool square = loop % 2 == 1;
        for (std::size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / static_cast<double>(n);
            if (square) {
                // Around the square's four sides, corners at even steps.
                const double along = 4.0 * t;
                const int side = static_cast<int>(along);
                const double f = along - side;
                const MgcVector3 corners[] = {MgcVector3(f, 0, 0), MgcVector3(1, f, 0), MgcVector3(1 - f, 1, 0),
                                              MgcVector3(0, 1 - f, 0)};
                positions.push_back(corners[side] * scale);
            } else {
                const double angle = 6.283185307179586 * t;
                const double radius = 1.0 + 0.3 * rng.uniform(-1.0, 1.0);
                positions.push_back(MgcVector3(std::cos(angle), std::sin(angle), 0.0) * (radius * scale));
            }
            ring.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>((i + 1) % n)});
        }
        CapRingBlocks blocks;
        blocks.build(positions.data(), ring);
        expectBlocksHoldRing(blocks, ring, positions);
        while (ring.size() > 3) {
            const std::size_t size = ring.size();
            const std::size_t s = static_cast<std::size_t>(rng.integer(0, static_cast<int>(size) - 1));
            const std::size_t removed =
                static_cast<std::size_t>(rng.integer(2, std::min(static_cast<int>(size) - 2, 12)));
            const std::vector<EdgeEnds> after = ringAfter(ring, s, removed);
            const EdgeEnds diagonal = after[s + removed < size ? s + 1 : after.size() - 1];
            ASSERT_TRUE(blocks.follow(size, s, removed, positions[diagonal.from], positions[diagonal.to]));
            ring = after;
            expectBlocksHoldRing(blocks, ring, positions);
        }
    }
}

TEST(CapRingBlocks, ARunOfTheWholeRingLeavesTheBlocks)
{
    const std::vector<MgcVector3> positions = {MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(0, 1, 0)};
    const std::vector<EdgeEnds> ring = {{0, 1}, {1, 2}, {2, 0}};
    CapRingBlocks blocks;
    blocks.build(positions.data(), ring);
    EXPECT_FALSE(blocks.follow(ring.size(), 0, 3, positions[1], positions[0]));
    expectBlocksHoldRing(blocks, ring, positions);
}

// A vertex that is not a number, wherever it sits in its block, makes the
// block's ball not a number, so the block is never passed over: the edge
// through it is left to the edge-by-edge check, which may call it crossing.
TEST(CapRingBlocks, ABlockHoldingAVertexThatIsNotANumberIsNeverPassedOver)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const std::size_t bad : {std::size_t{0}, std::size_t{7}, std::size_t{15}, std::size_t{40}}) {
        for (int axis = 0; axis < 3; ++axis) {
            SCOPED_TRACE(testing::Message() << "vertex " << bad << ", axis " << axis);
            // A square ring of 64 edges, 16 to a side.
            std::vector<MgcVector3> positions;
            for (int side = 0; side < 4; ++side)
                for (int k = 0; k < 16; ++k) {
                    const double t = k / 16.0;
                    const MgcVector3 corners[] = {MgcVector3(t, 0, 0), MgcVector3(1, t, 0), MgcVector3(1 - t, 1, 0),
                                                  MgcVector3(0, 1 - t, 0)};
                    positions.push_back(corners[side]);
                }
            (&positions[bad].x)[axis] = nan;
            std::vector<EdgeEnds> ring;
            for (std::uint32_t i = 0; i < 64; ++i)
                ring.push_back({i, (i + 1) % 64});
            CapRingBlocks blocks;
            blocks.build(positions.data(), ring);
            // A diagonal far from every finite block.
            const SegmentCrossingScreen screen(MgcVector3(0.5, 5.0, 0), MgcVector3(0.6, 5.0, 0));
            for (const CapRingBlocks::Block& block : blocks.blocks()) {
                const bool holdsBad = std::any_of(ring.begin() + block.begin, ring.begin() + block.end,
                                                  [&](const EdgeEnds& e) { return e.from == bad || e.to == bad; });
                EXPECT_EQ(screen.ballClearlyApart(block.center, block.radius, block.clearanceSq, block.longest),
                          !holdsBad)
                    << "block " << block.begin << "-" << block.end;
                EXPECT_EQ(screen.ballClearlyApart(block.center, block.radius, block.clearanceSq, block.longest,
                                                  block.bundle),
                          !holdsBad)
                    << "block " << block.begin << "-" << block.end << " with its bundle";
            }
        }
    }
}
