#include "src/solver/deleteUserNodeCmd.h"

void* deleteUserNodeCmd::creator() { return new deleteUserNodeCmd; }
