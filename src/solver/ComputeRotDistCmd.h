#pragma once
// "dComputeRotDist": compares two Euler rotations.
// The command is registered under its final name; its work is not part of
// this build yet (see UnbuiltCommand).

#include "host/MSyntax.h"
#include "src/plugin/UnbuiltCommand.h"

class ComputeRotDistCmd : public UnbuiltCommand {
public:
    ComputeRotDistCmd() : UnbuiltCommand("dComputeRotDist") {}
    static void* creator();
    static MSyntax newSyntax();
};
