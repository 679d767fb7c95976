#pragma once
// "update_dFBody": rebuilds fracture bodies after their fragments changed.
// The command is registered under its final name; its work is not part of
// this build yet (see UnbuiltCommand).

#include "host/MSyntax.h"
#include "src/plugin/UnbuiltCommand.h"

class FBodyUpdateCmd : public UnbuiltCommand {
public:
    FBodyUpdateCmd() : UnbuiltCommand("update_dFBody") {}
    static void* creator();
    static MSyntax newSyntax();
};
