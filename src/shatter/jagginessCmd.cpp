#include "src/shatter/jagginessCmd.h"

void* jagginessCmd::creator() { return new jagginessCmd; }

MSyntax jagginessCmd::newSyntax() { return MSyntax(); }
