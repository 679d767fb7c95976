#include "src/fracture/zykCrackerCmd.h"

void* zykCrackerCmd::creator() { return new zykCrackerCmd; }

MSyntax zykCrackerCmd::newSyntax() { return MSyntax(); }
