#include "src/fracture/queryZykFBodyCmd.h"

void* queryZykFBodyCmd::creator() { return new queryZykFBodyCmd; }

MSyntax queryZykFBodyCmd::newSyntax() { return MSyntax(); }
