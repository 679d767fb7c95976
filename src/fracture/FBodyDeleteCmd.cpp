#include "src/fracture/FBodyDeleteCmd.h"

void* FBodyDeleteCmd::creator() { return new FBodyDeleteCmd; }

MSyntax FBodyDeleteCmd::newSyntax() { return MSyntax(); }
