#pragma once
// "new_ZYKBody": turns the selected polygon meshes into rigid bodies with collision shapes.
// The command is registered under its final name; its work is not part of
// this build yet (see UnbuiltCommand).

#include "host/MSyntax.h"
#include "src/plugin/UnbuiltCommand.h"

class RigidBodyCmd : public UnbuiltCommand {
public:
    RigidBodyCmd() : UnbuiltCommand("new_ZYKBody") {}
    static void* creator();
    static MSyntax newSyntax();
};
