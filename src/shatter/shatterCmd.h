#pragma once
// "zykShatter": cuts the selected meshes into shards.
// The command is registered under its final name; its work is not part of
// this build yet (see UnbuiltCommand).

#include "host/MSyntax.h"
#include "src/plugin/UnbuiltCommand.h"

class shatterCmd : public UnbuiltCommand {
public:
    shatterCmd() : UnbuiltCommand("zykShatter") {}
    static void* creator();
    static MSyntax newSyntax();
};
