// The older cap of a cut: every chord loop becomes one cap face, concave or
// not; no cap is triangulated here. (A face of more than 32 corners is split
// when the result is written into an engine mesh.)
//
// As in the newer line, the cap is then checked against the open boundary
// the cut left in the plane; only when the loops fail to close it (a plane
// through vertices or along edges of the mesh) is the section capped afresh
// from that boundary, which splits a region that turns both ways. Without
// that check such a cut leaves the mesh open.

#include <list>

#include "geometry/cutting/Clipper.h"

void Clipper::buildCaps(const Mgc::MgcVector3& n)
{
    CapLoopList loops;
    gatherCapLoops(loops, n);

    for (CapLoop& loop : loops) {
        if (loop.edges.size() > 2)
            simplifyLoop(loop);
        capLoopIndices(loop);
    }
    capsClosed_ = mendCaps(n, firstCapFace);
}
