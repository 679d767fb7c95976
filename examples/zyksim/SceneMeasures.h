#pragma once
// Figures a user checks on a run: how far boxes sink into each other and
// into the ground, how many bodies sleep, and the kinetic energy. They read
// the bodies' poses and velocities and change nothing of the simulation.
//
// Units: metres, kilograms, joules; y is up and the ground's top face is the
// plane y = 0.

#include <vector>

class HardBody;
class PublicWorld;

struct OverlapFigures {
    double largestOverlap = 0.0;  // deepest overlap of two bodies, m (0 when none overlap)
    double deepestGround = 0.0;   // deepest vertex below y = 0, m (0 when none is below)
};

// Overlaps of the bodies' convex meshes at their present poses: the
// penetration depth of two hulls is the smallest overlap of their
// projections over the separating axes (face normals and edge cross
// products). Fragments still glued in one fracture body are not compared
// with each other; static bodies and bodies without a mesh are skipped.
OverlapFigures measureOverlaps(const std::vector<HardBody*>& bodies);

// Kinetic energy m |v|^2 / 2 + L.w / 2 of the non-static bodies, J; a
// fragment inside a fracture body moves with its body and counts on its own.
double kineticEnergy(const std::vector<HardBody*>& bodies);

// Dynamic bodies the world has put to sleep.
int sleepingBodyCount(PublicWorld& world);
