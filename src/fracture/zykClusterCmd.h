#pragma once
// "zykCluster": groups fragments of a fracture body into a cluster.
// The command is registered under its final name; its work is not part of
// this build yet (see UnbuiltCommand).

#include "host/MSyntax.h"
#include "src/plugin/UnbuiltCommand.h"

class zykClusterCmd : public UnbuiltCommand {
public:
    zykClusterCmd() : UnbuiltCommand("zykCluster") {}
    static void* creator();
    static MSyntax newSyntax();
};
