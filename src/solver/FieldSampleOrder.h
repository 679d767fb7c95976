#pragma once
// Which bodies of a fracture body take a field sample, and in what order, in
// this plug-in line: the fracture body itself while it is active and not
// static, each of its loose (disconnected) bodies, then each split-off
// fracture body the same way, depth first. The older line has a header of
// the same name in its own folder.

#include "engine/fracture/FractureBody.h"

template <class Visit>
void forEachFieldSamplePart(FractureBody& body, Visit&& visit)
{
    if (body.isActive() && !body.isStatic())
        visit(static_cast<HardBody&>(body));
    for (HardBody* loose = body.getFirstDisconectBody(); loose; loose = body.getNextDisconectBody())
        visit(*loose);
    for (HardBody* child = body.getFirstFBody(); child; child = body.getNextFBody())
        forEachFieldSamplePart(static_cast<FractureBody&>(*child), visit);
}
