#pragma once
// What the solver node of this plug-in line (zykplug3) has its own way:
// whether the node has a "crackers" output, and the table of rigid-body
// nodes it fills each frame. The older line has a header of the same name in
// its own folder.

#include "src/solver/RigidBodyTable.h"

namespace solverline {

// The node has the "crackers" message output, and the frame driver moves
// the crackers connected to it.
inline constexpr bool kHasCrackers = true;

// The rigid-body nodes of the last simulated frame, by connection index.
using BodyTable = RigidBodyTable;

}  // namespace solverline
