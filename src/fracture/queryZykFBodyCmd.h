#pragma once
// "queryZykFBody": answers queries about fracture bodies.
// The command is registered under its final name; its work is not part of
// this build yet (see UnbuiltCommand).

#include "host/MSyntax.h"
#include "src/plugin/UnbuiltCommand.h"

class queryZykFBodyCmd : public UnbuiltCommand {
public:
    queryZykFBodyCmd() : UnbuiltCommand("queryZykFBody") {}
    static void* creator();
    static MSyntax newSyntax();
};
