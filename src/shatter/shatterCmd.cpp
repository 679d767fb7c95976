#include "src/shatter/shatterCmd.h"

void* shatterCmd::creator() { return new shatterCmd; }

MSyntax shatterCmd::newSyntax() { return MSyntax(); }
