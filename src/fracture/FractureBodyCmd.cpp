#include "src/fracture/FractureBodyCmd.h"

void* FractureBodyCmd::creator() { return new FractureBodyCmd; }

MSyntax FractureBodyCmd::newSyntax() { return MSyntax(); }
