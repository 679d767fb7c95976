#include "src/fracture/FBodyUpdateCmd.h"

void* FBodyUpdateCmd::creator() { return new FBodyUpdateCmd; }

MSyntax FBodyUpdateCmd::newSyntax() { return MSyntax(); }
