#pragma once
// Stress colours: while a fracture body shows its stresses, every vertex of a
// fragment mesh takes the colour of the fragment's nearest joint, in the
// per-vertex colour set "colorStresses". Blue for a joint exactly at the
// fracture body's stress threshold, fading towards white for weaker joints
// and darkening towards black for stronger ones (black for a joint that does
// not break by force); red for a joint carrying a break energy; a green tint
// for the selected fragment; black for a static fragment. The painting
// itself is FractureBodyNode::showStressColors and its neighbours
// (StressColouring.cpp).

#include "host/MColor.h"
#include "host/MObject.h"

// The colour set the stress colours are written to.
inline constexpr const char* kStressColourSet = "colorStresses";

// Hue, saturation and value (hue in turns, 1 = 360 degrees) to an opaque
// colour. Computed in single precision the way the colours are stored; a hue
// at or below -1/6 turn gives black.
MColor hsvToRgb(double h, double s, double v);

// The host mesh of a fragment (a rigid-body node): the mesh feeding the
// "inShape" of the collision-shape node that feeds the fragment's
// "inCollisionShape"; a null object when any link is missing or the shape
// node is of another type.
MObject stressColourMesh(const MObject& fragment);
