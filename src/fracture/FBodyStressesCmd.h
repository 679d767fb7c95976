#pragma once
// "fBody_selStresses": selects the stress nodes of fracture bodies.
// The command is registered under its final name; its work is not part of
// this build yet (see UnbuiltCommand).

#include "host/MSyntax.h"
#include "src/plugin/UnbuiltCommand.h"

class FBodyStressesCmd : public UnbuiltCommand {
public:
    FBodyStressesCmd() : UnbuiltCommand("fBody_selStresses") {}
    static void* creator();
    static MSyntax newSyntax();
};
