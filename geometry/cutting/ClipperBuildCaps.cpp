// The cap of a cut: every chord loop becomes one cap face when it turns one
// way only and is triangulated when it turns both ways. The older line has
// its own form in the file of the same name.

#include <list>

#include "geometry/cutting/Clipper.h"

void Clipper::buildCaps(const Mgc::MgcVector3& n)
{
    CapLoopList loops;
    gatherCapLoops(loops, n);

    for (CapLoop& loop : loops) {
        if (loop.edges.size() > 2) {
            simplifyLoop(loop);
            if (turnsBothWays(loop, n)) {
                capConcaveLoop(loop, capLoopNormal(loop, n));
            } else {
                capLoopIndices(loop);
            }
        } else {
            capLoopIndices(loop);
        }
    }
    capsClosed_ = mendCaps(n, firstCapFace);
}
