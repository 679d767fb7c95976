#pragma once
// The rules that give a fracture body's stress joints their strength
// (forceStrenght) from the body's stress threshold T, the fragments' shatter
// groups and box-tree subtrees, and their masses.
//
// A joint whose end is static never breaks by force: strength 0. Otherwise
// a joint inside one shatter group holds the whole threshold and a joint
// between shatter groups a tenth of it; after a random-threshold pass, a joint
// that crosses a box-tree subtree boundary holds nothing.

// After a new stress threshold.
double strengthForThreshold(double threshold, bool staticEnd, bool sameShatterGroup);
// After a random-threshold pass (the tenth is the single-precision 0.1).
double strengthForTreeGroups(double threshold, bool staticEnd, bool sameSubtree, bool sameShatterGroup);

// The randomThreshold value in whole tens, clamped to 0 .. 100 (the division
// truncates towards zero: 39 gives 30, -5 gives 0).
int randomPercentOf(int randomThreshold);
// The box-tree level of the random-threshold pass: depth * percent / 100,
// truncated.
unsigned treeGroupLevel(unsigned treeDepth, int randomPercent);

// The factor a joint's strength is scaled by for the mean mass of its ends
// against the average over the fracture body's joints: the fourth root of
// their ratio, 0 below 0.3, at most 1.
double massStrengthFactor(double meanEndMass, double averageMass);
