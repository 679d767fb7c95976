#pragma once
// The movable centres of a preview locator: the elements of its "shatter_pos"
// array (three doubles each), and the marker both lines' locators draw and
// bound themselves with.

#include "geometry/math/MgcVector3.h"
#include "host/MArrays.h"
#include "host/MBoundingBox.h"
#include "host/MPlug.h"

// Element `index` (logical index) of the centre array, through its three
// children as doubles.
void writeShatterCentre(const MPlug& centres, unsigned int index, const Mgc::MgcVector3& p);
Mgc::MgcVector3 readShatterCentre(const MPlug& centres, unsigned int index);

// The value read through the children of the array plug itself (components
// that give nothing stay 0), then the unit triangle in the XZ plane with its
// first corner repeated: the corners (cos a, 0, sin a) for a = 0, 2 pi / 3,
// 4 pi / 3 and 2 pi.
void shatterMarkerPoints(const MPlug& centres, MPointArray& points);

// The box around the points (empty for none).
MBoundingBox boundingBoxOf(const MPointArray& points);
