#pragma once
// The seed-point block that the preview locator and the shatter history node
// both carry, and that the shatter command makes on its stack for a mesh
// shattered without a preview. None of it is a node attribute: it is not
// saved with the scene.

#include <cstdint>

#include "host/MArrays.h"
#include "host/MMatrix.h"
#include "host/MString.h"

struct ShatterPointSet {
    // Seed points (w = 1). In the history node: every seed of the shatter in
    // world space, in the order of the shatter's seed table. In the preview
    // locator: the preview points in the locator's own space.
    MPointArray points;
    // Seeds of an earlier shatter of the same mesh given to this shatter
    // again (world space in the history node, the locator's own space in the
    // locator).
    MPointArray previousPoints;
    // World matrix of the transform above a preview locator, written by the
    // shatter command before it reads the locator's points; identity otherwise.
    MMatrix matrix;
    // Cut material of the shatter; empty when it made none.
    MString cutMaterialName;
    // Seed style as zyk_shatter_params numbers it ("-shatterStyle" minus 1).
    std::int16_t style = 0;
    std::int16_t radialAxis = 0;
    std::int32_t numRings = 0;  // ring count of the radial style
    double noise = 0.0;         // noise of the radial style
    double width = 0.0;         // used by the preview locator only
};

// Releases the name, the matrix, the previous points and the points, in that
// order (the release step of both locator nodes and of point sets made on the
// stack).
void destroyLocatorMembers(ShatterPointSet& set);
