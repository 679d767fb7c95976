#pragma once
// "zykCracker": places cracker bodies under animated meshes.
// The command is registered under its final name; its work is not part of
// this build yet (see UnbuiltCommand).

#include "host/MSyntax.h"
#include "src/plugin/UnbuiltCommand.h"

class zykCrackerCmd : public UnbuiltCommand {
public:
    zykCrackerCmd() : UnbuiltCommand("zykCracker") {}
    static void* creator();
    static MSyntax newSyntax();
};
