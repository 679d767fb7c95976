#pragma once
// "Detach_FBody": detaches fragments from their fracture body.
// The command is registered under its final name; its work is not part of
// this build yet (see UnbuiltCommand).

#include "host/MSyntax.h"
#include "src/plugin/UnbuiltCommand.h"

class FBodyDetachCmd : public UnbuiltCommand {
public:
    FBodyDetachCmd() : UnbuiltCommand("Detach_FBody") {}
    static void* creator();
    static MSyntax newSyntax();
};
