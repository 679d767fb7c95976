#include "src/solver/dResumeCmd.h"

void* dResumeCmd::creator() { return new dResumeCmd; }

MSyntax dResumeCmd::newSyntax() { return MSyntax(); }
