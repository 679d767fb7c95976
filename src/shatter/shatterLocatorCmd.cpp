#include "src/shatter/shatterLocatorCmd.h"

void* shatterLocatorCmd::creator() { return new shatterLocatorCmd; }

MSyntax shatterLocatorCmd::newSyntax() { return MSyntax(); }
