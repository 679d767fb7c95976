#pragma once
// The edges of a cap loop in loop order (the ring a diagonal is checked
// against), cut into blocks of neighbouring edges, each with a ball that
// holds the ends of its edges. A diagonal far from a block's ball on one
// side of its line crosses none of the block's edges, so the block is
// passed over whole (SegmentCrossingScreen::ballClearlyApart).
//
// The blocks follow the ring as diagonals cut sub-polygons off it: a run of
// edges gives way to one diagonal, so a block loses the edges of the run and
// the block of the edge before the run takes the diagonal, its box grown by
// the diagonal's far end (the near end is already in it). A box only ever
// holds more than its edges need, never less; the same goes for the bound on
// the length of its edges and for the bundle of its edges' directions (the
// diagonal's direction and far end widen it). A coordinate that is not a
// number makes its block's ball not a number, and such a block is never
// passed over.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/math/MgcVector3.h"
#include "geometry/queries/SegmentCrossingScreen.h"

// The two vertex numbers of a loop edge.
struct EdgeEnds {
    std::uint32_t from;
    std::uint32_t to;
};

class CapRingBlocks {
public:
    // Edges of a block when the ring is first cut.
    static constexpr std::size_t kBlockEdges = 16;

    struct Block {
        std::uint32_t begin;     // first edge (ring index)
        std::uint32_t end;       // one past the last
        Mgc::MgcVector3 center;  // ball holding the box
        double radius;
        double clearanceSq;  // SegmentCrossingScreen::lineClearanceSq(radius)
        double longest;      // no edge of the block is longer
        Mgc::MgcVector3 lo;  // box of the edges' ends
        Mgc::MgcVector3 hi;
        // The edges' directions about their mean and their ends about the
        // line through the first ball's centre along it.
        SegmentCrossingScreen::Bundle bundle;
    };

    // Blocks of kBlockEdges edges (the last may hold fewer) over the ring.
    void build(const Mgc::MgcVector3* positions, const std::vector<EdgeEnds>& ring);

    // The ring of `n` edges had the run of `removed` edges after its s-th
    // (cyclically) replaced by one diagonal from `diagonalStart` (where edge
    // s ends) to `diagonalEnd`, in the
    // way of the ring's own update: in place after s when the run stays
    // inside the ring, else with the ring starting after the run and the
    // diagonal last. False, the blocks left as they were, for a run that
    // takes the whole ring (the ring is then given up).
    bool follow(std::size_t n, std::size_t s, std::size_t removed, const Mgc::MgcVector3& diagonalStart,
                const Mgc::MgcVector3& diagonalEnd);

    const std::vector<Block>& blocks() const { return blocks_; }

    // Gives back room past `keep` blocks.
    void forget(std::size_t keep);

private:
    std::vector<Block> blocks_;
};
