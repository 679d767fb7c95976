#pragma once
// How the commands find the solver node, besides zykSolverNode::findFirst
// (the first solver of a walk over the scene's plug-in nodes).

#include "host/MObject.h"

// The name the first solver of a scene gets, by which some commands look it up.
inline constexpr char kFirstSolverName[] = "zykSolverNode1";

// The node named kFirstSolverName when it is a solver node, else a null
// object (no such node, or a node of another type under that name).
MObject solverNamedFirst();

// The last solver node met by a walk over the scene's plug-in nodes, or a
// null object.
MObject lastSolverInScene();

// Resets the simulation of every solver of the scene (with its bodies,
// crackers and fracture bodies); false when there is none.
bool resetEverySolver();
