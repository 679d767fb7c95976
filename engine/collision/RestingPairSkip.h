#pragma once

class HardBody;

// The detection's rule for two resting candidates (static or sleeping bodies)
// of which at least one has moved: true when their pair is not tested.
bool skipsRestingPair(const HardBody* x, const HardBody* y);
