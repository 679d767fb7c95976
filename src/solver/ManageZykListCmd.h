#pragma once
// "ManageZykListCmd": puts bodies into the world or takes them out of it.
// The command is registered under its final name; its work is not part of
// this build yet (see UnbuiltCommand).

#include "host/MSyntax.h"
#include "src/plugin/UnbuiltCommand.h"

class ManageZykListCmd : public UnbuiltCommand {
public:
    ManageZykListCmd() : UnbuiltCommand("ManageZykListCmd") {}
    static void* creator();
    static MSyntax newSyntax();
};
