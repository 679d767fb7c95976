#include "src/solver/queryZykBodyCmd.h"

void* queryZykBodyCmd::creator() { return new queryZykBodyCmd; }

MSyntax queryZykBodyCmd::newSyntax() { return MSyntax(); }
