#include "src/fracture/FBodyDetachCmd.h"

void* FBodyDetachCmd::creator() { return new FBodyDetachCmd; }

MSyntax FBodyDetachCmd::newSyntax() { return MSyntax(); }
