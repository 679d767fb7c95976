#pragma once
// "zykTrans": accepted and ignored by the plug-in.
// The command is registered under its final name; its work is not part of
// this build yet (see UnbuiltCommand).

#include "host/MSyntax.h"
#include "src/plugin/UnbuiltCommand.h"

class dResumeCmd : public UnbuiltCommand {
public:
    dResumeCmd() : UnbuiltCommand("zykTrans") {}
    static void* creator();
    static MSyntax newSyntax();
};
