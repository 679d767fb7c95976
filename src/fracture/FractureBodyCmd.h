#pragma once
// "zykFractureBody": builds a fracture body from the selected fragments.
// The command is registered under its final name; its work is not part of
// this build yet (see UnbuiltCommand).

#include "host/MSyntax.h"
#include "src/plugin/UnbuiltCommand.h"

class FractureBodyCmd : public UnbuiltCommand {
public:
    FractureBodyCmd() : UnbuiltCommand("zykFractureBody") {}
    static void* creator();
    static MSyntax newSyntax();
};
