#pragma once
// "deleteZykFBody": deletes fracture bodies.
// The command is registered under its final name; its work is not part of
// this build yet (see UnbuiltCommand).

#include "host/MSyntax.h"
#include "src/plugin/UnbuiltCommand.h"

class FBodyDeleteCmd : public UnbuiltCommand {
public:
    FBodyDeleteCmd() : UnbuiltCommand("deleteZykFBody") {}
    static void* creator();
    static MSyntax newSyntax();
};
