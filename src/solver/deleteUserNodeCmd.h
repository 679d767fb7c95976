#pragma once
// "deleteUserNode": deletes the named plug-in nodes (its syntax is the one of "Detach_FBody").
// The command is registered under its final name; its work is not part of
// this build yet (see UnbuiltCommand).

#include "host/MSyntax.h"
#include "src/plugin/UnbuiltCommand.h"

class deleteUserNodeCmd : public UnbuiltCommand {
public:
    deleteUserNodeCmd() : UnbuiltCommand("deleteUserNode") {}
    static void* creator();
};
