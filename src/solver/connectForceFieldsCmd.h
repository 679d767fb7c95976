#pragma once
// "zykConnectForceFields": connects dynamics fields to rigid bodies and fracture bodies, or disconnects them.
// The command is registered under its final name; its work is not part of
// this build yet (see UnbuiltCommand).

#include "host/MSyntax.h"
#include "src/plugin/UnbuiltCommand.h"

class connectForceFieldsCmd : public UnbuiltCommand {
public:
    connectForceFieldsCmd() : UnbuiltCommand("zykConnectForceFields") {}
    static void* creator();
    static MSyntax newSyntax();
};
