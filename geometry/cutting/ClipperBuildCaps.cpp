// The cap of a cut: every chord loop becomes one cap face when it turns one
// way only and is triangulated when it turns both ways. The older line has
// its own form in the file of the same name.
//
// A cut with side faces checks its cap against the section boundary
// (mendCaps, ClipperSection.cpp) and makes the section's cap afresh when it
// does not close it. A cap that drops a flat triangle often cannot close
// it: when a corner v of the dropped triangle
//   - is where one loop edge ends and one starts, of all the loops' edges,
//     and no diagonal of the cap ends at v, and
//   - belongs to a vertex pair whose count in the boundary is not zero,
// then the edge ending at v and the one starting at v were both in the
// dropped triangle, so no cap face made before it had v as a corner (a
// face's corner is the end of an edge of its loop, and every edge is in one
// loop at a time until its face is made), and no face made after it can
// have v (no edge left in any loop has v for an end, and diagonals join
// corners of the loops). The check then finds that pair's count not zero
// and the cap open, whatever the other faces are. Only a triangulation
// whose sub-polygons hold the drop can take it back: when it finds no
// diagonal it caps its whole loop, v included, by ear clipping. So from such
// a drop on, nothing is made but those triangulations' own diagonals
// (they do not depend on what is made of the sub-polygons they cut off):
// when none fails the cap is lost and the section is capped afresh; when
// one fails the loop is capped again from the start as before, unwatched
// (its diagonals join corners of that loop only, and a corner that can lose
// the cap belongs to one loop, so they need no note). Should the fresh cap
// fail too, the first one is made in full from its lost loop on.

#include <list>

#include "geometry/cutting/Clipper.h"

void Clipper::buildCaps(const Mgc::MgcVector3& n)
{
    CapLoopList loops;
    gatherCapLoops(loops, n);

    // Each loop is simplified, and whether it turns both ways found, before
    // any is capped: capping a loop reads and changes nothing of another.
    // The watch is kept for sections with a loop that turns both ways, whose
    // triangulation is where the drops that lose caps come from; a section
    // left unwatched is only checked whole, as before.
    std::vector<std::uint8_t>& concave = capLoopConcave_;
    concave.clear();
    bool anyConcave = false;
    for (CapLoop& loop : loops) {
        bool turnsBoth = false;
        if (loop.edges.size() > 2) {
            turnsBoth = simplifiedLoopTurnsBothWays(loop, n);
        }
        concave.push_back(turnsBoth ? 1 : 0);
        anyConcave = anyConcave || turnsBoth;
    }

    // The watch ends with this call, however it ends.
    struct EndWatch {
        Clipper& clipper;
        ~EndWatch()
        {
            clipper.capWatch_ = CapWatch::Off;
            clipper.capLossTakenBack_ = false;
            clipper.capLoops_ = nullptr;
            clipper.firstCapLost_ = false;
            clipper.forgetPreparedSection();
        }
    } endWatch{*this};
    firstCapLost_ = false;
    capLossTakenBack_ = false;
    if (firstCapFace != 0 && anyConcave) {
        noteCapLoopEnds(loops);
        prepareSection();
        capWatch_ = CapWatch::Watching;
        capLoops_ = &loops;
    }

    std::size_t place = 0;
    for (auto it = loops.begin(); it != loops.end(); ++it, ++place) {
        const std::uint32_t facesBefore = numFaces;
        if (capWatch_ == CapWatch::Watching) {
            lostLoopEdges_.assign(it->edges.begin(), it->edges.end());
            lostLoopEdgeCount_ = it->numEdges;
        }
        capLoop(*it, n, concave[place] != 0);
        if (capWatch_ != CapWatch::Lost) {
            continue;
        }
        lostLoop_ = it;
        lostLoopPlace_ = place;
        facesBeforeLostLoop_ = facesBefore;
        if (!capLossTakenBack_) {
            firstCapLost_ = true;
            break;
        }
        // A triangulation holding the drop failed: the loop is capped again
        // from the start, unwatched, and the watch goes on with the next.
        dropFacesFrom(facesBefore);
        it->edges.assign(lostLoopEdges_.begin(), lostLoopEdges_.end());
        it->numEdges = lostLoopEdgeCount_;
        capWatch_ = CapWatch::Off;
        capLossTakenBack_ = false;
        capLoop(*it, n, concave[place] != 0);
        capWatch_ = CapWatch::Watching;
    }
    capWatch_ = CapWatch::Off;
    capsClosed_ = mendCaps(n, firstCapFace);
}
