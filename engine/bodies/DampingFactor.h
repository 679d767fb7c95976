#pragma once
// Air damping of a body's motion over one step.

// The factor (1 - c)^(100 dt): the share of the motion left after dt seconds
// when a coefficient c takes 1 - c of it away per 0.01 s. A coefficient above
// 1 would give a negative base and a NaN factor; it stops the motion like 1
// does.
//
// Every body of a world is damped with the same coefficients over the same
// step, so the power is nearly always one already taken: each thread keeps
// its last two (one per coefficient a step applies) and hands such a one back
// when base and exponent match it bit for bit. The power is a function of its
// two arguments alone, so the factor is the same value either way.
double dampingFactor(double coefficient, double dt);
