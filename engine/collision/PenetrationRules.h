#pragma once

class HardBody;

// Rules of the penetration correction (CollisionManager::correctPenetration)
// that the two libraries apply differently.
namespace penetration {
// True when a pair whose second body is `second` is never corrected.
bool skipsCorrection(const HardBody* second);
// The body whose pose the correction of `body` moves.
HardBody* movedBody(HardBody* body);
// Mass with which the correction moves `body` when it lies above the other
// body of its pair; 0 when it must stay.
double correctionWeight(HardBody* body);
// Factor on the linear term of the correction matrix and on the linear
// displacement.
double linearFactor();
}  // namespace penetration
