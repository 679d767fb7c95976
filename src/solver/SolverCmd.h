#pragma once
// "zykSolver": finds the scene's solver node or creates one, and switches collision reporting.
// The command is registered under its final name; its work is not part of
// this build yet (see UnbuiltCommand).

#include "host/MSyntax.h"
#include "src/plugin/UnbuiltCommand.h"

class SolverCmd : public UnbuiltCommand {
public:
    SolverCmd() : UnbuiltCommand("zykSolver") {}
    static void* creator();
    static MSyntax newSyntax();
};
