#pragma once
// "queryZykBody": answers collision and state queries about rigid bodies.
// The command is registered under its final name; its work is not part of
// this build yet (see UnbuiltCommand).

#include "host/MSyntax.h"
#include "src/plugin/UnbuiltCommand.h"

class queryZykBodyCmd : public UnbuiltCommand {
public:
    queryZykBodyCmd() : UnbuiltCommand("queryZykBody") {}
    static void* creator();
    static MSyntax newSyntax();
};
