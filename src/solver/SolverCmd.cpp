#include "src/solver/SolverCmd.h"

void* SolverCmd::creator() { return new SolverCmd; }

MSyntax SolverCmd::newSyntax() { return MSyntax(); }
