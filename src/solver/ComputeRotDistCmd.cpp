#include "src/solver/ComputeRotDistCmd.h"

void* ComputeRotDistCmd::creator() { return new ComputeRotDistCmd; }

MSyntax ComputeRotDistCmd::newSyntax() { return MSyntax(); }
