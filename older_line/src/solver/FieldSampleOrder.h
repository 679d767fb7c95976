#pragma once
// Which bodies of a fracture body take a field sample, and in what order, in
// the older plug-in line: the fracture body itself, always, each body of its
// joint-body list, then each child fracture body the same way, depth first.

#include "engine/fracture/FractureBody.h"

template <class Visit>
void forEachFieldSamplePart(FractureBody& body, Visit&& visit)
{
    visit(static_cast<HardBody&>(body));
    for (HardBody* part = body.getFirstBody(); part; part = body.getNextBody())
        visit(*part);
    for (HardBody* child = body.getFirstFBody(); child; child = body.getNextFBody())
        forEachFieldSamplePart(static_cast<FractureBody&>(*child), visit);
}
