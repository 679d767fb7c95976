#pragma once
// One body as a sample of the host's field query, and a sampled force
// applied back to it. The solver's gatherFieldSamples and
// applyFieldForcesToParts (FieldSamples.cpp) walk a fracture body's parts in
// the order of FieldSampleOrder.h. Samples are in engine units: the position and linear
// velocity of the body's current state, and its mass as 1 / inverse mass.

#include "host/MArrays.h"

class HardBody;

// Appends the body's position, linear velocity and mass.
void appendFieldSample(const HardBody& body, MVectorArray& positions, MVectorArray& velocities, MDoubleArray& masses);

// Adds forces[index] to the body's external force, through its centre of
// mass, when the field gave that many forces.
void applyFieldForce(HardBody& body, const MVectorArray& forces, unsigned index);
