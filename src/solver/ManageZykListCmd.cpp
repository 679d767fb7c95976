#include "src/solver/ManageZykListCmd.h"

void* ManageZykListCmd::creator() { return new ManageZykListCmd; }

MSyntax ManageZykListCmd::newSyntax() { return MSyntax(); }
