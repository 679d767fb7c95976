#include "src/bodies/RigidBodyCmd.h"

void* RigidBodyCmd::creator() { return new RigidBodyCmd; }

MSyntax RigidBodyCmd::newSyntax() { return MSyntax(); }
