// Cap loops and cap faces.

#include "geometry/cutting/Clipper.h"

void Clipper::buildCaps(const Mgc::MgcVector3& n)
{
    (void)n;
}
