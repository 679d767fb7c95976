#pragma once
// "zykJagginess": roughens the cut faces of shards.
// The command is registered under its final name; its work is not part of
// this build yet (see UnbuiltCommand).

#include "host/MSyntax.h"
#include "src/plugin/UnbuiltCommand.h"

class jagginessCmd : public UnbuiltCommand {
public:
    jagginessCmd() : UnbuiltCommand("zykJagginess") {}
    static void* creator();
    static MSyntax newSyntax();
};
