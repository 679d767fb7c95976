#include "src/fracture/FBodyStressesCmd.h"

void* FBodyStressesCmd::creator() { return new FBodyStressesCmd; }

MSyntax FBodyStressesCmd::newSyntax() { return MSyntax(); }
