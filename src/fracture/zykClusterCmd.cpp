#include "src/fracture/zykClusterCmd.h"

void* zykClusterCmd::creator() { return new zykClusterCmd; }

MSyntax zykClusterCmd::newSyntax() { return MSyntax(); }
