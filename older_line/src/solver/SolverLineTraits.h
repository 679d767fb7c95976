#pragma once
// What the solver node of the older plug-in line (zykplug2) has its own way:
// the node has no "crackers" output and keeps no table of rigid-body nodes,
// and it asks once per new world whether the host grid is to serve as
// ground. The line knows the node's class as dSolverNode; its members keep
// the names both lines share (zykSolverNode::compute, ...).

class zykSolverNode;
using dSolverNode = zykSolverNode;

namespace solverline {

// No "crackers" output: the older line has no crackers.
inline constexpr bool kHasCrackers = false;

// The older node keeps no table of rigid-body nodes.
struct BodyTable {};

}  // namespace solverline

// Set when a solver node creates the world; cleared by a reset that finds a
// static, non-keyed rigid body, by a reset that asked the ground question,
// and after a scene is opened. While it is set, a reset may ask whether the
// host grid is to serve as ground.
extern bool groundQuestionPending;
