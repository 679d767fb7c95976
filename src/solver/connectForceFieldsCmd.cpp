#include "src/solver/connectForceFieldsCmd.h"

void* connectForceFieldsCmd::creator() { return new connectForceFieldsCmd; }

MSyntax connectForceFieldsCmd::newSyntax() { return MSyntax(); }
