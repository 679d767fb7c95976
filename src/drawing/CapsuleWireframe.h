#pragma once
// The wireframe of a capsule body, drawn by the rigid-body and cracker
// locators in their own space.

#include "geometry/mesh/ShapeRecords.h"
#include "host/MMatrix.h"

// Draws the capsule given in its body's frame (its unit axis, segment length
// and radius; its own centre is not used) through `bodyToLocator`, the
// matrix that takes the body's frame into the locator's space (the inverse of
// the node's offset matrix, row vectors). With P1 and P2 the segment's ends
// there: four lines from P1 to P2 offset by the radius along the locator's Y
// and X axes (+Y, -Y, +X, -X), then at P1 a full circle in the YZ plane and
// the first halves in the XZ and XY planes, at P2 a full circle in the YZ
// plane and the second halves in the XZ and XY planes; each end inside a
// matrix push and pop translating to it. Coordinates are computed in double
// precision and drawn in single.
void drawCapsuleWireframe(const ZYKcapsule& capsule, const MMatrix& bodyToLocator);
