#pragma once
// One body as a sample of the host's field query, and a sampled force
// applied back to it. Samples are in engine units: the position and linear
// velocity of the body's current state, and its mass as 1 / inverse mass.

#include "host/MArrays.h"

class HardBody;

// Appends the body's position, linear velocity and mass.
void appendFieldSample(const HardBody& body, MVectorArray& positions, MVectorArray& velocities, MDoubleArray& masses);

// Adds forces[index] to the body's external force, through its centre of
// mass, when the field gave that many forces.
void applyFieldForce(HardBody& body, const MVectorArray& forces, unsigned index);
